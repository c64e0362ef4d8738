// Option files written into a temporary directory: groups, syntax, includes, the search order,
// the special leading arguments, and edits by modify_defaults_file.
#include <gtest/gtest.h>

#include "tests/unit/config/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/defaults_internal.h"
#include "platform/platform.h"
#include "runtime/alloc_failure.h"
#include "runtime/path.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory and resets the process-wide state that steers a load: the two
// environment variables and the files remembered from earlier loads. The reset runs before the
// test as well as after it, so values inherited from the caller's environment do not leak in
// either.
class OptionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("quarn-config");
    unset_env("QUARN_HOME");
    unset_env("QUARN_GROUP_SUFFIX");
    quarn::cfg::forget_defaults_files();
  }
  void TearDown() override {
    unset_env("QUARN_HOME");
    unset_env("QUARN_GROUP_SUFFIX");
    quarn::cfg::forget_defaults_files();
    fs::remove_all(dir_);
  }
  // Creates the directories in `name` as needed and replaces a file that exists. Binary mode keeps
  // the line ends exactly as given, which the tests on \r\n depend on; read() is binary for the
  // same reason.
  std::string write(const std::string &name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs load_defaults with these arguments after the program name and returns the vector
  // after the program name.
  std::vector<std::string> load(std::vector<std::string> args,
                                std::vector<const char *> groups = {"client"},
                                int *result = nullptr, const char *conf = "xotest") {
    args.insert(args.begin(), "prog");
    // The pointers refer to the strings inside `args`, so they are collected only after the
    // insertion above, which may move the strings, and `args` must stay unchanged until the vector
    // has been copied.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    groups.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char **vector = argv.data();
    int r = load_defaults(conf, groups.data(), &argc, &vector);
    // A caller that passes no `result` expects success; one that does pass it checks the code
    // itself.
    if (result) {
      *result = r;
    } else {
      EXPECT_EQ(r, 0);
    }
    // The strings are copied out before free_defaults releases the vector. This happens after a
    // failed load too, so such a load must still leave a valid vector ended by a null pointer.
    std::vector<std::string> out;
    EXPECT_STREQ(vector[0], "prog");
    for (int i = 1; i < argc; i++) out.push_back(vector[i]);
    EXPECT_EQ(vector[argc], nullptr);
    free_defaults(vector);
    return out;
  }
  using Strings = std::vector<std::string>;
  std::string dir_;
};

}  // namespace

// Group names match regardless of case and with blanks before the closing bracket, but not with a
// blank after the opening one, so `password` is left out. Sections of the same group add up in
// file order, and the command-line arguments follow the options from files. A # starts a comment
// after a closed quote but not inside one.
TEST_F(OptionFiles, GroupsCommentsAndQuotes) {
  std::string f = write("my.cnf",
                        "# leading comment\n"
                        "[client]\n"
                        "port=3307\n"
                        "; another comment\n"
                        "host = \"my host\"   # the host\n"
                        "  compress\n"
                        "[other]\n"
                        "user=nobody\n"
                        "[CLIENT]\n"
                        "user = 'me # not a comment'\n"
                        "[ client]\n"
                        "password=never\n"
                        "[client  ]\r\n"
                        "socket=/tmp/s\r\n");
  EXPECT_EQ(load({"--defaults-file=" + f, "--verbose"}),
            (Strings{"--port=3307", "--host=my host", "--compress", "--user=me # not a comment",
                     "--socket=/tmp/s", "--verbose"}));
}

// The C++ literals double each backslash: the file holds C:\\dir\\file, which is read as
// C:\dir\file. An unknown escape such as \q, a backslash at the end of the line and a quote
// without its partner all stay as written, while \s becomes a blank. An empty value keeps its
// equals sign, unlike an option written without one.
TEST_F(OptionFiles, EscapesInValues) {
  std::string f = write("e.cnf",
                        "[client]\n"
                        "a=C:\\\\dir\\\\file\n"
                        "b=x\\qy\n"
                        "c=tab\\there\\snl\\n\n"
                        "d=\"quote \\\" inside\"\n"
                        "e=trailing\\\n"
                        "f='x\n"
                        "g=\n");
  EXPECT_EQ(load({"--defaults-file=" + f}),
            (Strings{"--a=C:\\dir\\file", "--b=x\\qy", "--c=tab\there nl\n", "--d=quote \" inside",
                     "--e=trailing\\", "--f='x", "--g="}));
}

// From the included directory only a.ini and b.cnf are read, a before b although b was written
// first; the name with a second dot, the .txt file and the one with a leading dot are passed over.
// A missing include and an unknown directive are skipped without an error. The group of the
// including file still holds after an include, so `last`, on a line without an end, is taken.
TEST_F(OptionFiles, IncludesAndIncludeDirectories) {
  write("conf.d/b.cnf", "[client]\nfrom=b\n");
  write("conf.d/a.ini", "[client]\nfrom=a\n");
  write("conf.d/c.x.cnf", "[client]\nfrom=c\n");
  write("conf.d/d.txt", "[client]\nfrom=d\n");
  write("conf.d/.hidden.cnf", "[client]\nfrom=hidden\n");
  write("inc.cnf", "[client]\nfrom=inc\n");
  std::string f = write("main.cnf",
                        "[client]\n"
                        "first=1\n"
                        "!include " +
                            dir_ +
                            "/inc.cnf   \n"
                            "!include " +
                            dir_ +
                            "/missing.cnf\n"
                            "!includedir " +
                            dir_ +
                            "/conf.d\n"
                            "!unknown directive\n"
                            "last=1");
  EXPECT_EQ(load({"--defaults-file=" + f}),
            (Strings{"--first=1", "--from=inc", "--from=a", "--from=b", "--last=1"}));

  // An include cycle ends at the depth limit.
  std::string a = write("cycle_a.cnf", "[client]\nin=a\n!include " + dir_ + "/cycle_b.cnf\n");
  write("cycle_b.cnf", "[client]\nin=b\n!include " + dir_ + "/cycle_a.cnf\n");
  testing::internal::CaptureStderr();
  Strings got = load({"--defaults-file=" + a});
  std::string err = testing::internal::GetCapturedStderr();
  // Each file gives one option before its include, so 11 options mean the first file and ten
  // nested ones. Reaching the limit prints a message but is no error: load() without `result` also
  // checks that the code is 0.
  EXPECT_EQ(got.size(), 11u);
  EXPECT_NE(err.find("maximum includerecursion level was reached"), std::string::npos);

  // The argument of a directive on the last line without a line end is the whole rest.
  std::string last = write("last.cnf", "[client]\n!include " + dir_ + "/inc.cnf");
  EXPECT_EQ(load({"--defaults-file=" + last}), Strings{"--from=inc"});
}

TEST_F(OptionFiles, FileErrorsStopReadingButKeepWhatWasRead) {
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"[client]\nkept=1\n!include\nnot=read\n",
       "error: Wrong '!include' directive in config file: "},
      {"[client]\nkept=1\n[broken\nnot=read\n", "error: Wrong group definition in config file: "},
      {"kept=1\n", "error: Found option without preceding group in config file: "},
  };
  for (const Case &c : cases) {
    std::string f = write("bad.cnf", c.text);
    int result = -1;
    testing::internal::CaptureStderr();
    Strings got = load({"--defaults-file=" + f, "arg"}, {"client"}, &result);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1) << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("Fatal error in defaults handling. Program aborted"), std::string::npos);
    // The arguments of the command line reach the vector even when the file is bad.
    EXPECT_EQ(got.back(), "arg");
    // The case without a group fails at its very first line, so it has no option to keep.
    if (std::string(c.text).rfind("[client]", 0) == 0) {
      EXPECT_EQ(got.front(), "--kept=1");
    }
  }
  // An error inside an included file stops the load as well (a missing one is skipped).
  write("broken.cnf", "[client]\n[broken\n");
  std::string including =
      write("including.cnf", "[client]\na=1\n!include " + dir_ + "/broken.cnf\nb=2\n");
  int result = 0;
  testing::internal::CaptureStderr();
  // The broken file adds nothing itself, but its error also ends the file that includes it, so b=2
  // is never reached.
  EXPECT_EQ(load({"--defaults-file=" + including}, {"client"}, &result), Strings{"--a=1"});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);

  testing::internal::CaptureStderr();
  // Unlike a missing include, a missing file named by --defaults-file is an error.
  load({"--defaults-file=" + dir_ + "/none.cnf"}, {"client"}, &result);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open required defaults file: "),
            std::string::npos);
  EXPECT_EQ(result, 1);
}

// Within one directory the .ini file is read before the .cnf file, and the extra file comes after
// the one in QUARN_HOME. The other search directories are read as well, so the expected lists hold
// only on a machine that has no xotest files there.
TEST_F(OptionFiles, SearchOrderHomeExtraFileAndExtensions) {
  write("home/xotest.ini", "[client]\nport=1\n");
  write("home/xotest.cnf", "[client]\nport=2\n");
  std::string extra = write("extra.cnf", "[client]\nport=3\n");
  set_env("QUARN_HOME", (dir_ + "/home").c_str());
  EXPECT_EQ(load({"--defaults-extra-file=" + extra, "x"}),
            (Strings{"--port=1", "--port=2", "--port=3", "x"}));
  // The extra file is remembered for later loads.
  EXPECT_EQ(load({}), (Strings{"--port=1", "--port=2", "--port=3"}));

  std::vector<std::string> dirs;
  // The list left by the last load ends with a null pointer.
  for (int i = 0; default_directories[i]; i++) dirs.push_back(default_directories[i]);
  // Brings the expected names into the form that the list uses, so that the comparison does not
  // depend on slashes or a missing separator at the end.
  auto canonical = [](const std::string &d) {
    char buffer[XO_PATH_SIZE];
    normalize_dirname(buffer, d.c_str());
    return std::string(buffer);
  };
  char windows[XO_PATH_SIZE];
  ASSERT_NE(quarn::platform::windows_directory(windows, sizeof windows), 0u);
  // Two entries are checked from the front and two from the back; fewer than four would make them
  // overlap.
  ASSERT_GE(dirs.size(), 4u);
  EXPECT_EQ(dirs[0],
            canonical(windows));  // the system Windows directory and the Windows directory, once
  EXPECT_EQ(dirs[1], canonical("C:/"));
  EXPECT_EQ(dirs[dirs.size() - 2], canonical(dir_ + "/home"));
  EXPECT_EQ(dirs.back(), "");

  // A base name with a directory part is read from there only, as given.
  std::string named = write("elsewhere/named.conf", "[client]\nport=9\n");
  EXPECT_EQ(load({}, {"client"}, nullptr, named.c_str()), Strings{"--port=9"});
}

// A suffix adds the group with that ending to each requested group, and the plain group is still
// read. In the second load the variable is still _x, yet [client_x] is left out: the argument
// replaces the variable. [prog_y] is read although there is no [prog].
TEST_F(OptionFiles, GroupSuffixFromEnvironmentAndArgument) {
  std::string f =
      write("s.cnf", "[client]\na=1\n[client_x]\nb=2\n[client_y]\nc=3\n[prog_y]\nd=4\n");
  set_env("QUARN_GROUP_SUFFIX", "_x");
  EXPECT_EQ(load({"--defaults-file=" + f}), (Strings{"--a=1", "--b=2"}));
  EXPECT_EQ(load({"--defaults-group-suffix=_y", "--defaults-file=" + f}, {"client", "prog"}),
            (Strings{"--a=1", "--c=3", "--d=4"}));
}

// --no-defaults counts only as the first argument. There it is dropped and what follows is passed
// on unread, even a --defaults-file; after another special argument it is an ordinary argument
// itself.
TEST_F(OptionFiles, SpecialLeadingArguments) {
  std::string f = write("n.cnf", "[client]\na=1\n");
  EXPECT_EQ(load({"--no-defaults", "--defaults-file=" + f, "x"}),
            (Strings{"--defaults-file=" + f, "x"}));
  EXPECT_EQ(load({"--defaults-file=" + f, "--no-defaults"}), (Strings{"--a=1", "--no-defaults"}));

  std::string e = "--defaults-extra-file=" + f, d1 = "--defaults-file=" + f,
              d2 = "--defaults-file=/other";
  char prog[] = "prog";
  char *argv[] = {prog, e.data(), d1.data(), d2.data(), nullptr};
  char *given = nullptr, *extra = nullptr, *suffix = nullptr;
  // The result counts the special arguments taken, without the program name. The second
  // --defaults-file is not taken, so the count stays at 2 and `given` keeps the first path.
  EXPECT_EQ(get_defaults_options(4, argv, &given, &extra, &suffix), 2);
  EXPECT_STREQ(given, f.c_str());
  EXPECT_STREQ(extra, f.c_str());
  EXPECT_EQ(suffix, nullptr);
}

namespace {
// The child's part of the --print-defaults test: load_defaults itself must end the process.
[[noreturn]] void print_defaults(const std::string &file, const std::string &out) {
  // Death tests match only standard error, so standard output goes to a file that the parent reads
  // afterwards. The exit codes 3 and 4 differ from the expected 0 and tell a failed redirection
  // from a load that returned.
  if (!freopen(out.c_str(), "w", stdout)) exit(3);
  std::string a1 = "--defaults-file=" + file, a2 = "--print-defaults", a3 = "--user=u";
  char prog[] = "prog";
  char *argv[] = {prog, a1.data(), a2.data(), a3.data(), nullptr};
  int argc = 4;
  char **vector = argv;
  const char *groups[] = {"client", nullptr};
  load_defaults("xotest", groups, &argc, &vector);
  exit(4);  // load_defaults returned
}

// A program's load_defaults without memory for the vector ends with exit code 1.
[[noreturn]] void load_without_memory() {
  char prog[] = "prog", no_defaults[] = "--no-defaults";
  char *argv[] = {prog, no_defaults, nullptr};
  int argc = 2;
  char **vector = argv;
  const char *groups[] = {"client", nullptr};
  // Armed last, when the arguments are already in place, and never disarmed, since the process
  // ends here.
  quarn::alloc_fail_after(0, true);
  load_defaults("xotest", groups, &argc, &vector);
  exit(4);  // load_defaults returned
}
}  // namespace

TEST_F(OptionFiles, PrintDefaultsShowsTheVector) {
  // Fixed names: where death tests run the test afresh in a new process, the child makes its own
  // temporary directory.
  std::string base = (fs::temp_directory_path() / "quarn-config-print-defaults").generic_string();
  std::string f = base + ".cnf", out = base + ".out";
  // A child started afresh runs these lines too and writes the same text again.
  std::ofstream(f, std::ios::binary) << "[client]\nport=3307\nhost=h\n";
  EXPECT_EXIT(print_defaults(f, out), ::testing::ExitedWithCode(0), "");
  std::string printed = read(out);
  printed.erase(std::remove(printed.begin(), printed.end(), '\r'),
                printed.end());  // a text-mode stdout
  // The two special arguments are not shown, the file's options come before --user=u, and a blank
  // follows each argument, also the last.
  EXPECT_EQ(printed,
            "prog would have been started with the following arguments:\n--port=3307 --host=h "
            "--user=u \n");
  // These files lie outside the test's directory, so TearDown does not remove them.
  fs::remove(f);
  fs::remove(out);
}

TEST_F(OptionFiles, ProgramWithoutMemoryEndsWithTheFatalMessage) {
  EXPECT_EXIT(load_without_memory(), ::testing::ExitedWithCode(1),
              "Fatal error in defaults handling");
}

// The edit writes the lines it sets or adds, and the blank line, with \r\n, while the other lines
// keep their \n. That is why the blank line after the first section differs in each expected text
// but the last, where the section is not found and the file stays as it was. That case still
// returns 0; only a file that cannot be opened gives 2.
TEST_F(OptionFiles, ModifyDefaultsFileEditsOnlyItsSection) {
  const std::string original =
      "[client]\n"
      "port=3306\n"
      "host = h\n"
      "\n"
      "[server]\n"
      "port=1\n"
      "[tail]\n"
      "x=1";
  // A new option goes after the last option of its section, before the blank line. An empty value
  // writes the bare name, and at the end of a file without a final line end one is added first, as
  // in the `flag` case. Removing a section takes its header along.
  struct Case {
    const char *option;
    const char *value;
    const char *section;
    int mode;
    std::string expected;
  } cases[] = {
      {"port", "3307", "client", DEFAULTS_SET_OPTION,
       "[client]\nport=3307\r\nhost = h\n\r\n[server]\nport=1\n[tail]\nx=1"},
      {"user", "me", "client", DEFAULTS_SET_OPTION,
       "[client]\nport=3306\nhost = h\nuser=me\r\n\r\n[server]\nport=1\n[tail]\nx=1"},
      {"flag", "", "tail", DEFAULTS_SET_OPTION,
       "[client]\nport=3306\nhost = h\n\r\n[server]\nport=1\n[tail]\nx=1\r\nflag\r\n"},
      {"host", nullptr, "client", DEFAULTS_REMOVE_OPTION,
       "[client]\nport=3306\n\r\n[server]\nport=1\n[tail]\nx=1"},
      {nullptr, nullptr, "server", DEFAULTS_REMOVE_SECTION,
       "[client]\nport=3306\nhost = h\n\r\n[tail]\nx=1"},
      {"port", "5", "nosuch", DEFAULTS_SET_OPTION, original},
  };
  for (const Case &c : cases) {
    // Each case starts again from the original text.
    std::string f = write("m.cnf", original);
    EXPECT_EQ(modify_defaults_file(f.c_str(), c.option, c.value, c.section, c.mode), 0);
    EXPECT_EQ(read(f), c.expected) << (c.option ? c.option : "(section)") << " in " << c.section;
  }
  EXPECT_EQ(modify_defaults_file((dir_ + "/missing.cnf").c_str(), "a", "b", "client", 0), 2);
}

TEST_F(OptionFiles, FailedWriteLeavesTheOldFileWhole) {
  // Over 20000 bytes, so the write is certain to pass the limit of 100 set below.
  std::string text = "[client]\nport=3306\n[other]\n" + std::string(20000, '#') + "\n";
  std::string f = write("w.cnf", text);
  quarn::cfg::write_failure_after = 100;
  int r = modify_defaults_file(f.c_str(), "port", "1", "client", DEFAULTS_SET_OPTION);
  // The limit is global; the largest size_t lifts it again for the second edit and for later
  // tests.
  quarn::cfg::write_failure_after = static_cast<size_t>(-1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(read(f), text);
  size_t entries = 0;
  for (auto &e : fs::directory_iterator(dir_)) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
  EXPECT_EQ(modify_defaults_file(f.c_str(), "port", "1", "client", DEFAULTS_SET_OPTION), 0);
  // 9 bytes of header, 8 of the new line with its \r\n and the first 2 of the next section make
  // 19.
  EXPECT_EQ(read(f).substr(0, 19), "[client]\nport=1\r\n[o");
}

TEST_F(OptionFiles, EditKeepsPermissionsAndPassesOverALeftover) {
  std::string f = write("p.cnf", "[client]\nport=3306\n");
  // A leftover of an earlier edit that stopped half-way is neither reused nor touched.
  std::string stale = write("p.cnf.new-0", "stale");
  auto kept = fs::perms::owner_read | fs::perms::owner_write |
              fs::perms::others_read;  // not what a new file gets
  fs::permissions(f, kept);
  kept = fs::status(f).permissions();  // as far as the system keeps them
  // A successful edit puts a new file in place of the old one, so the permissions have to be
  // carried over to it.
  EXPECT_EQ(modify_defaults_file(f.c_str(), "port", "1", "client", DEFAULTS_SET_OPTION), 0);
  EXPECT_EQ(read(f), "[client]\nport=1\r\n");
  EXPECT_EQ(fs::status(f).permissions(), kept);
  EXPECT_EQ(read(stale), "stale");
}

TEST_F(OptionFiles, EditRefusesAFileItMayNotWrite) {
  // Although the directory would allow a new file in its place.
  std::string f = write("r.cnf", "[client]\nport=3306\n");
  fs::permissions(f, fs::perms::owner_read);
  // Opening for appending tests the right to write without changing the text; some accounts may
  // write despite the permission bits.
  bool writable = static_cast<bool>(std::ofstream(f, std::ios::app));
  if (writable) {
    // GTEST_SKIP leaves the test at once, so the permissions are put back before it; a read-only
    // file could keep TearDown from removing the directory.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    GTEST_SKIP() << "runs with the right to write any file";
  }
  // The same code as for a missing file.
  EXPECT_EQ(modify_defaults_file(f.c_str(), "port", "2", "client", DEFAULTS_SET_OPTION), 2);
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read(f), "[client]\nport=3306\n");
}
