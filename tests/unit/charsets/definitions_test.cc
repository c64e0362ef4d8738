// Character-set definition files: the XML reader, the loader and the registry reading them.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "charset_test_support.h"
#include "charsets/xml_reader.h"
#include "tests/support/test_paths.h"

using charset_test::collation;

namespace {

// Records the reader's events as "enter:PATH", "value:PATH=TEXT", "leave:PATH".
struct EventLog {
  std::vector<std::string> events;
  // Valid only for a reader whose user_data was set to an EventLog, as read_xml does through
  // xml_reader_init.
  static EventLog &of(XML_READER *r) { return *static_cast<EventLog *>(r->user_data); }
  static int enter(XML_READER *r, const char *text, size_t length) {
    of(r).events.push_back("enter:" + std::string(text, length));
    return 0;
  }
  static int value(XML_READER *r, const char *text, size_t length) {
    // The text argument holds just the value, so the path comes from the reader itself. In enter
    // and leave the text is already the full path. It is copied by length, not up to a terminator.
    of(r).events.push_back("value:" + std::string(r->path) + "=" + std::string(text, length));
    return 0;
  }
  static int leave(XML_READER *r, const char *text, size_t length) {
    of(r).events.push_back("leave:" + std::string(text, length));
    return 0;
  }
};

struct ReadResult {
  int result;
  std::string error;
  std::vector<std::string> events;
};

// Runs the reader with a log on the stack and returns copies, so nothing in the result refers to
// the reader or to doc. The error text is taken only when xml_read reports failure.
ReadResult read_xml(const std::string &doc, int flags = 0) {
  EventLog log;
  XML_READER reader;
  xml_reader_init(&reader, doc.data(), doc.size(), flags, &log, EventLog::enter, EventLog::value,
                  EventLog::leave);
  int result = xml_read(&reader);
  return {result, result ? reader.error_text : "", log.events};
}

// Collations the loader hands over, copied out of the template.
struct Collected {
  uint32_t number, primary, binary, state;
  std::string charset, collation, comment, tailoring;
  std::vector<unsigned char> ctype, sort;
};
// Shared between collect and load because the callback receives nothing but the template. load
// empties it first, so its calls must not overlap.
std::vector<Collected> collected;

// Copies strings and tables by value, so the records stay valid after parsing ends. A null string
// becomes "" and a null table an empty vector.
int collect(CHARSET_INFO *t) {
  Collected c{t->number,
              t->primary_number,
              t->binary_number,
              t->state,
              t->charset_name ? t->charset_name : "",
              t->collation_name ? t->collation_name : "",
              t->comment ? t->comment : "",
              t->tailoring ? t->tailoring : "",
              {},
              {}};
  // The class table is copied as 257 entries, one more than the 256 of the sort order.
  if (t->ctype_map) c.ctype.assign(t->ctype_map, t->ctype_map + 257);
  if (t->sort_order) c.sort.assign(t->sort_order, t->sort_order + 256);
  collected.push_back(c);
  // These resets touch the caller's object after the record was stored, so they do not alter what
  // was collected.
  t->collation_name = nullptr;  // as the registry does
  t->number = 0;
  t->state = 0;
  return 0;
}

// Returns a copy of the records, so a result stays intact when the next load clears the shared
// list. A failed parse still returns what was collected before the error.
std::vector<Collected> load(const std::string &doc, xo_bool *failed = nullptr) {
  collected.clear();
  xo_bool f = parse_charset_definitions(doc.data(), doc.size(), collect);
  if (failed) *failed = f;
  return collected;
}

// Writes count two-digit values, wrapping after FF: with start 1, the entry at index 254 is FF and
// the one at 255 is 00. The longest piece is six characters and a terminator, which fits in b.
std::string hex_map(int count, int start) {
  std::string s;
  for (int i = 0; i < count; i++) {
    char b[8];
    snprintf(b, sizeof b, "%02X%s", (start + i) & 0xFF, i % 16 == 15 ? "\n   " : " ");
    s += b;
  }
  return s;
}

// A complete single-byte set: ASCII-like tables, an upper-case-first order.
std::string testset_document(const char *set, uint32_t number, const char *extra = "") {
  // Borrowing the tables of latin1_general_cs gives the generated set a known order, in which 'A'
  // sorts before 'a'; the registry test relies on that.
  const CHARSET_INFO *latin1 = collation("latin1_general_cs");
  auto dump = [](const unsigned char *t, int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
      char b[8];
      snprintf(b, sizeof b, "%02X ", t[i]);
      s += b;
      if (i % 16 == 15) s += "\n      ";
    }
    return s;
  };
  std::string unicode;
  for (int b = 0; b < 256; b++) {
    char x[8];
    // Bytes from 128 up get 0000, so the set maps no byte outside ASCII. This agrees with the
    // CHARSET_PURE_ASCII state expected once the set is loaded.
    snprintf(x, sizeof x, "%04X ", b < 128 ? b : 0);
    unicode += x;
  }
  return std::string("<?xml version='1.0' encoding=\"us-ascii\"?>\n<charsets>\n<charset name=\"") +
         set + "\">\n  <ctype><map>\n      " + dump(latin1->ctype_map, 257) + "</map></ctype>\n" +
         "  <lower><map>" + dump(latin1->lower_map, 256) + "</map></lower>\n" + "  <upper><map>" +
         dump(latin1->upper_map, 256) + "</map></upper>\n" + "  <unicode><map>" + unicode +
         "</map></unicode>\n" + "  <collation name=\"" + set + "_test_cs\" id=\"" +
         std::to_string(number) + "\">\n    <map>" + dump(latin1->sort_order, 256) +
         "</map>\n  </collation>\n" + extra + "</charset>\n</charsets>\n";
}

std::filesystem::path scratch_dir(const char *name) {
  std::filesystem::path dir =
      std::filesystem::path(quarn_test::binary_dir()) / "charsets_test" / name;
  // Removes what an earlier run left behind, so a test sees only the files it writes itself. Each
  // test passes its own name to keep the directories apart.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path &path, const std::string &text) {
  // Binary mode keeps the byte count exact, which the size limit test needs. The temporary stream
  // is closed at the end of the statement, so the file is complete when the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(XmlReader, ReportsPathsOfElementsAttributesAndText) {
  ReadResult r = read_xml(
      "<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<a x='1' y=\"two words\">\n"
      " text <b/> <![CDATA[<raw>]]> <c z=v>more</c>\n</a>");
  ASSERT_EQ(r.result, 0) << r.error;
  // Attributes appear as children of their element, and the <? ?> instruction as an element too.
  // Text is trimmed, white space alone gives no event, the comment leaves no trace, and the tag
  // inside CDATA stays plain text.
  const std::vector<std::string> expected = {"enter:xml",
                                             "enter:xml/version",
                                             "value:xml/version=1.0",
                                             "leave:xml/version",
                                             "leave:xml",
                                             "enter:a",
                                             "enter:a/x",
                                             "value:a/x=1",
                                             "leave:a/x",
                                             "enter:a/y",
                                             "value:a/y=two words",
                                             "leave:a/y",
                                             "value:a=text",
                                             "enter:a/b",
                                             "leave:a/b",
                                             "value:a=<raw>",
                                             "enter:a/c",
                                             "enter:a/c/z",
                                             "value:a/c/z=v",
                                             "leave:a/c/z",
                                             "value:a/c=more",
                                             "leave:a/c",
                                             "leave:a"};
  EXPECT_EQ(r.events, expected);
}

TEST(XmlReader, SyntaxErrorsStopWithAMessage) {
  struct Case {
    const char *doc;
    const char *error;
  };
  // The message depends on where input stops: "<a>" is a finished tag with its element still open,
  // while "<a" ends inside the tag, where '>' is expected.
  const Case cases[] = {
      {"<a></b>", "'</b>' unexpected ('</a>' wanted)"},
      {"<ab></ba>", "'</ba>' unexpected ('</ab>' wanted)"},
      {"</a>", "'</a>' unexpected (END-OF-INPUT wanted)"},
      {"<a>", "unexpected END-OF-INPUT"},
      {"<a", "END-OF-INPUT unexpected ('>' wanted)"},
      {"<=a>", "'=' unexpected (ident or '/' wanted)"},
      {"<a x=>", "'>' unexpected (ident or string wanted)"},
      {"<a></'b'>", "STRING unexpected (ident wanted)"},
      {"<?xml version='1'>", "'>' unexpected ('?' wanted)"},
      {"<a #>", "unknown token unexpected ('>' wanted)"},
  };
  for (const Case &c : cases) {
    ReadResult r = read_xml(c.doc);
    EXPECT_EQ(r.result, 1) << c.doc;
    EXPECT_EQ(r.error, c.error) << c.doc;
  }
  // Seventy open elements make a path of 209 bytes: 140 for the names and 69 for the slashes.
  // Nothing is closed, yet the depth error is expected rather than the end-of-input one, so the
  // reader must stop before the end.
  std::string deep;
  for (int i = 0; i < 70; i++) deep += "<ab>";
  ReadResult r = read_xml(deep);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.error, "To deep XML");
}

TEST(XmlReader, NeverReadsPastTheEnd) {
  // every prefix of a document with all constructs ends cleanly
  std::string doc = "<?x a='b'?><!DOCTYPE d \"s\"><!-- c --><e f=\"g\"><![CDATA[h]]>i</e>";
  for (size_t n = 0; n <= doc.size(); n++) {
    // The copy holds exactly n bytes with no terminator after them, so a read past the end leaves
    // the buffer's contents and a memory checker can report it.
    std::vector<char> copy(doc.begin(), doc.begin() + static_cast<long>(n));
    XML_READER reader;
    // With no callbacks set, the reader has to parse without calling any.
    xml_reader_init(&reader, copy.data(), copy.size(), 0, nullptr, nullptr, nullptr, nullptr);
    int result = xml_read(&reader);
    // Most prefixes stop inside a construct, so an error is as acceptable as success. The complete
    // document is required to parse after the loop.
    EXPECT_TRUE(result == 0 || result == 1) << n;
  }
  EXPECT_EQ(read_xml(doc).result, 0);
}

TEST(CharsetDefinitions, AttributesAndChildElementsHaveTheSameEffect) {
  auto a = load(
      "<charsets><charset name='s1'><collation name='s1_bin' id='47' flag='binary'/>"
      "</charset></charsets>");
  auto b = load(
      "<charsets><charset><name>s1</name><collation><name>s1_bin</name><id>47</id>"
      "<flag>binary</flag></collation></charset></charsets>");
  // Stops the test before a[0] is read from an empty vector.
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  for (const auto &c : {a[0], b[0]}) {
    EXPECT_EQ(c.number, 47u);
    EXPECT_EQ(c.charset, "s1");
    EXPECT_EQ(c.collation, "s1_bin");
    // Compares the whole state, so a flag that the definition did not ask for would fail too.
    EXPECT_EQ(c.state, CHARSET_BINSORT);
  }
}

TEST(CharsetDefinitions, FlagsIdsNamesAndMaps) {
  auto c = load(
      "<charsets><charset name='averyveryveryveryverylongcharsetname' primary-id='7' "
      "binary-id='8'><description>d</description>"
      "<ctype><map>01 02\n\t 03</map></ctype>"
      "<collation name='x' id='99999999999' flag=''><flag>comp</flag><flag>bin</flag>"
      "<flag>nonsense</flag><map>" +
      hex_map(300, 1) +
      "</map></collation>"
      "</charset></charsets>");
  ASSERT_EQ(c.size(), 1u);
  // The name has 36 bytes and loses its last five, "tname".
  EXPECT_EQ(c[0].charset, "averyveryveryveryverylongcharse") << "31 bytes at most";
  EXPECT_EQ(c[0].comment, "d");
  EXPECT_EQ(c[0].primary, 7u);
  EXPECT_EQ(c[0].binary, 8u);
  EXPECT_EQ(c[0].number, 0xFFFFFFFFu) << "too large a number does not wrap";
  // "comp" and "bin" are accepted as shortened flag names, several flag elements add up, and
  // "nonsense" contributes no bit.
  EXPECT_EQ(c[0].state, CHARSET_COMPILED | CHARSET_PRIMARY | CHARSET_BINSORT);
  ASSERT_EQ(c[0].ctype.size(), 257u);
  EXPECT_EQ(c[0].ctype[0], 1);
  EXPECT_EQ(c[0].ctype[2], 3) << "runs of white space separate values";
  EXPECT_EQ(c[0].ctype[3], 0) << "fewer values leave the rest zero";
  ASSERT_EQ(c[0].sort.size(), 256u);
  EXPECT_EQ(c[0].sort[0], 1);
  // This 0 is the 256th value of the list, 0x100 cut to 00 by hex_map, and not padding as in the
  // class table above. The 44 values after it have no place in the table.
  EXPECT_EQ(c[0].sort[255], 0) << "more values than the table holds are dropped";
}

TEST(CharsetDefinitions, TailoringRulesAreCutAndBounded) {
  std::string rules = "<rules><reset>A</reset><p>\\u00E1</p><s>b</s><t>0123456789abcdefXYZ</t>";
  auto c = load("<charsets><charset name='utf8'><collation name='utf8_x_ci' id='240'>" + rules +
                "</rules></collation></charset></charsets>");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].tailoring, " & A < \\u00E1 << b <<< 0123456789abcde");
  std::string many = "<rules>";
  // Each rule adds " < 0123456789", 13 bytes, so 100 rules would need 1300. Whole rules fit up to
  // 78, which is 1014 bytes, while a 79th would reach 1027; hence the bounds checked below.
  for (int i = 0; i < 100; i++) many += "<p>0123456789</p>";
  c = load("<charsets><charset name='utf8'><collation name='utf8_y_ci' id='241'>" + many +
           "</rules></collation></charset></charsets>");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_LT(c[0].tailoring.size(), 1024u);
  EXPECT_GT(c[0].tailoring.size(), 1000u);
}

TEST(CharsetDefinitions, CommentsCdataAndInstructionsDoNotDisturb) {
  // Starts as 1 so that the check for 0 proves the parse reported success.
  xo_bool failed = 1;
  auto c = load(
      "<?xml version='1.0'?><!-- <charsets> --><![CDATA[ignored]]><charsets>"
      "<charset name='s'><!-- x --><collation name='s_ci' id='3'/></charset>"
      "</charsets>",
      &failed);
  EXPECT_EQ(failed, 0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].collation, "s_ci");
  // a syntax error later keeps what was handed over before
  c = load("<charsets><charset name='s'><collation name='s_ci' id='3'/></charset><oops></x>",
           &failed);
  // The closing x does not match the open oops element. By then s_ci has been handed over, so a
  // failure result does not mean that nothing was delivered.
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(c.size(), 1u);
}

TEST(CharsetDefinitionFiles, RegistryLoadsASetFromTheIndexAndItsOwnFile) {
  std::filesystem::path dir = scratch_dir("index");
  // the index names the collation only; its tables come from "tenbit.xml" on first lookup
  write_file(dir / "Index.xml",
             "<charsets><charset name='tenbit'><collation name='tenbit_test_cs' id='247'/>"
             "</charset><charset name='latin1'><collation name='latin1_swedish_ci' id='8'>"
             "<flag>primary</flag></collation><description>West European</description>"
             "</charset></charsets>");
  write_file(dir / "tenbit.xml", testset_document("tenbit", 247));
  // charset_directory keeps a pointer into this string, so the string has to live until the
  // pointer is cleared.
  std::string setting = dir.string() + "/";
  charset_directory = setting.c_str();
  // The index is read when the registry is filled, so an already filled registry must be emptied
  // for the new directory to take effect.
  reset_charset_registry();
  // Looking up the number fills the registry from the index without loading the set's own file,
  // which lets the next line observe the incomplete state.
  ASSERT_EQ(collation_number("tenbit_test_cs"), 247u);
  EXPECT_EQ(all_charsets[247]->state & CHARSET_LOADED, 0u) << "not complete before its file";
  CHARSET_INFO *cs = charset_by_collation_name("tenbit_test_cs", 0);
  // Cleared before the ASSERT_NE, which returns on failure and would leave the global pointing
  // into a destroyed string.
  charset_directory = nullptr;
  ASSERT_NE(cs, nullptr);
  EXPECT_NE(cs->state & CHARSET_LOADED, 0u);
  EXPECT_NE(cs->state & CHARSET_CASE_SENSITIVE, 0u);
  EXPECT_NE(cs->state & CHARSET_PURE_ASCII, 0u);
  EXPECT_LT(charset_test::compare(cs, "A", "a"), 0);
  // the compiled latin1_swedish_ci kept its tables
  EXPECT_EQ(charset_by_number(8, 0), default_charset);
  // The index describes collation 8 as "West European", but the comment of the compiled entry
  // stays empty.
  EXPECT_STREQ(default_charset->comment, "");
  reset_charset_registry();
}

// Threads looking up a set that the index introduced, with their own directory, while others
// scan the registry's names: the set is loaded once, under the lock, and the scans read its
// state and names only as published (ThreadSanitizer shows a plain read here).
TEST(CharsetDefinitionFiles, ThreadsLoadASetWhileOthersScanTheRegistry) {
  std::filesystem::path dir = scratch_dir("threads");
  write_file(dir / "Index.xml",
             "<charsets><charset name='tenbit'><collation name='tenbit_test_cs' id='247'/>"
             "</charset></charsets>");
  write_file(dir / "tenbit.xml", testset_document("tenbit", 247));
  const std::string own = dir.string() + "/";
  constexpr int kRounds = 20;
  constexpr int kThreads = 8;
  for (int round = 0; round < kRounds; ++round) {
    // Returns the set to its unloaded state; without this only the first round would exercise
    // loading.
    reset_charset_registry();
    {
      quarn::ConnectionCharsetDirectory directory(own.c_str());
      // Fills the registry while there is a single thread, so the threads below compete over
      // loading tenbit.xml and not over reading the index.
      ASSERT_EQ(collation_number("tenbit_test_cs"), 247u);  // the index is read at filling
    }
    // A start barrier: each thread counts itself down and spins until the count is 0, so the
    // lookups begin close together.
    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrong{0};
    // Each even thread writes its own slot, so no lock is needed, and the main thread reads the
    // slots after the joins.
    std::vector<CHARSET_INFO *> loaded(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while threads are already running. The
      // other captures are references, so the threads must be joined before this round's locals go
      // away.
      threads.emplace_back([&, t] {
        --waiting;
        while (waiting.load() > 0) {
        }
        if (t % 2 == 0) {
          quarn::ConnectionCharsetDirectory directory(own.c_str());
          loaded[t] = charset_by_collation_name("tenbit_test_cs", 0);
        } else {
          for (int i = 0; i < 50; ++i) {
            // Both numbers are fixed before the threads start and must not change while the set
            // loads. Mismatches are counted and checked once after the joins.
            if (charset_number("latin2", CHARSET_PRIMARY) != 9) wrong++;
            if (collation_number("tenbit_test_cs") != 247) wrong++;
          }
        }
      });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int t = 0; t < kThreads; t += 2) {
      ASSERT_NE(loaded[t], nullptr) << "round " << round;
      // Equal pointers show that all loading threads got the same object rather than one copy
      // each. The step of 2 skips the scanning threads, whose slots stay null.
      EXPECT_EQ(loaded[t], loaded[0]);
      EXPECT_NE(loaded[t]->state & CHARSET_LOADED, 0u);
    }
  }
  reset_charset_registry();
}

TEST(CharsetDefinitionFiles, FilesAboveOneMebibyteAreIgnored) {
  std::filesystem::path dir = scratch_dir("size");
  std::string doc = testset_document("bigset", 248);
  // The two sizes sit on either side of the limit: 1048576 bytes are accepted, one more is
  // refused.
  for (size_t size : {size_t{1048576}, size_t{1048577}}) {
    // Pads with an XML comment, which does not affect the definitions. Its "<!--" and "-->" take
    // the 7 bytes subtracted here, and the document itself must be shorter than size.
    std::string padded = doc + "<!--" + std::string(size - doc.size() - 7, 'x') + "-->";
    ASSERT_EQ(padded.size(), size);
    std::filesystem::path file = dir / ("set" + std::to_string(size) + ".xml");
    write_file(file, padded);
    // Forgets the set registered from the accepted file; otherwise its number would still be found
    // after the larger file is refused.
    reset_charset_registry();
    ASSERT_NE(charset_by_number(47, 0), nullptr);  // fills the registry
    xo_bool failed = read_charset_file(file.string().c_str(), 0);
    EXPECT_EQ(failed, size > 1048576 ? 1 : 0) << size;
    // A collation number of 0 means that the name is unknown, so the refused file has registered
    // nothing under it.
    EXPECT_EQ(collation_number("bigset_test_cs"), size > 1048576 ? 0u : 248u) << size;
  }
  EXPECT_EQ(read_charset_file((dir / "missing.xml").string().c_str(), 0), 1);
  reset_charset_registry();
}
