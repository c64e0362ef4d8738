// The compiled Unicode (UCA) collations of utf8 and ucs2: utf8_unicode_ci and ucs2_unicode_ci
// with the default weights, and 18 language collations per set whose weights come from their
// tailoring rules when they are first readied.
#include <string.h>

#include "charsets/ascii_class.h"
#include "charsets/mb_cjk.h"
#include "charsets/mb_tables.h"
#include "charsets/uca_tables.h"

namespace quarn {

// These tables differ from the plain UCA ones only in init, which is uca_turkish_init; describe()
// needs the declarations to take their addresses at compile time.
extern const COLLATION_OPS collation_ops_utf8_uca_turkish;
extern const COLLATION_OPS collation_ops_ucs2_uca_turkish;

namespace {

// ASCII classes and case for the byte tables of the Unicode sets.
struct ByteTables {
  // One slot longer than the case maps: the class of byte c sits at c + 1 and slot 0 stays zero,
  // which is the layout build_tokenizer_maps reads.
  unsigned char ctype[257];
  unsigned char lower[256];
  unsigned char upper[256];
};

constexpr ByteTables make_byte_tables() {
  ByteTables t{};
  for (int c = 0; c < 256; c++) {
    // Bytes from 128 up get no class, since in utf8 they occur only inside multi-byte characters;
    // the case maps below leave them unchanged too.
    unsigned char k = c < 128 ? ascii_class(c) : 0;
    t.ctype[c + 1] = k;
    t.lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return t;
}

// Has static storage because each descriptor keeps bare pointers into these tables.
constexpr ByteTables byte_tables = make_byte_tables();

// The name becomes the middle part of the collation name, and its first two letters also select
// the Turkish handling in language(). The rules reach the descriptor as its tailoring. An entry's
// position in the array fixes its collation numbers, so inserting or moving one renumbers the
// entries behind it.
struct Language {
  const char *name;
  const char *rules;
};

// In collation-number order: ucs2 129.., utf8 193..
constexpr Language languages[] = {
    {"icelandic",
     "& A < \\u00E1 <<< \\u00C1 & D < \\u00F0 <<< \\u00D0 & E < \\u00E9 <<< \\u00C9 "
     "& I < \\u00ED <<< \\u00CD & O < \\u00F3 <<< \\u00D3 & U < \\u00FA <<< \\u00DA "
     "& Y < \\u00FD <<< \\u00DD & Z < \\u00FE <<< \\u00DE < \\u00E6 <<< \\u00C6 << \\u00E4 "
     "<<< \\u00C4 < \\u00F6 <<< \\u00D6 << \\u00F8 <<< \\u00D8 < \\u00E5 <<< \\u00C5 "},
    {"latvian",
     "& C < \\u010D <<< \\u010C & G < \\u0123 <<< \\u0122 & I < \\u0079 <<< \\u0059 "
     "& K < \\u0137 <<< \\u0136 & L < \\u013C <<< \\u013B & N < \\u0146 <<< \\u0145 "
     "& R < \\u0157 <<< \\u0156 & S < \\u0161 <<< \\u0160 & Z < \\u017E <<< \\u017D "},
    {"romanian",
     "& A < \\u0103 <<< \\u0102 < \\u00E2 <<< \\u00C2 & I < \\u00EE <<< \\u00CE "
     "& S < \\u0219 <<< \\u0218 << \\u015F <<< \\u015E & T < \\u021B <<< \\u021A "
     "<< \\u0163 <<< \\u0162 "},
    {"slovenian", "& C < \\u010D <<< \\u010C & S < \\u0161 <<< \\u0160 & Z < \\u017E <<< \\u017D "},
    {"polish",
     "& A < \\u0105 <<< \\u0104 & C < \\u0107 <<< \\u0106 & E < \\u0119 <<< \\u0118 "
     "& L < \\u0142 <<< \\u0141 & N < \\u0144 <<< \\u0143 & O < \\u00F3 <<< \\u00D3 "
     "& S < \\u015B <<< \\u015A & Z < \\u017A <<< \\u0179 < \\u017C <<< \\u017B"},
    {"estonian",
     "& S < \\u0161 <<< \\u0160  < \\u007A <<< \\u005A  < \\u017E <<< \\u017D "
     "& W < \\u00F5 <<< \\u00D5 < \\u00E4 <<< \\u00C4 < \\u00F6 <<< \\u00D6 "
     "< \\u00FC <<< \\u00DC "},
    {"spanish", "& N < \\u00F1 <<< \\u00D1 "},
    {"swedish",
     "& Y <<\\u00FC <<< \\u00DC & Z < \\u00E5 <<< \\u00C5 < \\u00E4 <<< \\u00C4 "
     "<< \\u00E6 <<< \\u00C6 < \\u00F6 <<< \\u00D6 << \\u00F8 <<< \\u00D8 "},
    {"turkish",
     "& C < \\u00E7 <<< \\u00C7 & G < \\u011F <<< \\u011E & H < \\u0131 <<< \\u0049 "
     "& O < \\u00F6 <<< \\u00D6 & S < \\u015F <<< \\u015E & U < \\u00FC <<< \\u00DC "},
    {"czech",
     "& C < \\u010D <<< \\u010C & H <      ch <<<      Ch <<< CH& R < \\u0159 <<< \\u0158"
     "& S < \\u0161 <<< \\u0160& Z < \\u017E <<< \\u017D"},
    {"danish",
     "& Y << \\u00FC <<< \\u00DC << \\u0171 <<< \\u0170& Z  < \\u00E6 <<< \\u00C6 "
     "<< \\u00E4 <<< \\u00C4 < \\u00F8 <<< \\u00D8 << \\u00F6 <<< \\u00D6 << \\u0151 "
     "<<< \\u0150 < \\u00E5 <<< \\u00C5 << aa <<<  Aa <<< AA"},
    {"lithuanian",
     "& C << ch <<< Ch <<< CH< \\u010D <<< \\u010C& E << \\u0119 <<< \\u0118 "
     "<< \\u0117 <<< \\u0116& I << y <<< Y& S  < \\u0161 <<< \\u0160& Z  < \\u017E <<< \\u017D"},
    {"slovak",
     "& A < \\u00E4 <<< \\u00C4& C < \\u010D <<< \\u010C& H < ch <<< Ch <<< CH"
     "& O < \\u00F4 <<< \\u00D4& S < \\u0161 <<< \\u0160& Z < \\u017E <<< \\u017D"},
    {"spanish2", "&C <  ch <<< Ch <<< CH&L <  ll <<< Ll <<< LL&N < \\u00F1 <<< \\u00D1"},
    {"roman", "& I << j <<< J & V << u <<< U "},
    {"persian",
     "& \\u066D < \\u064E < \\uFE76 < \\uFE77 < \\u0650 < \\uFE7A < \\uFE7B < \\u064F "
     "< \\uFE78 < \\uFE79 < \\u064B < \\uFE70 < \\uFE71 < \\u064D < \\uFE74 < \\u064C "
     "< \\uFE72& \\uFE7F < \\u0653 < \\u0654 < \\u0655 < \\u0670& \\u0669 < \\u0622 "
     "< \\u0627 < \\u0671 < \\u0621 < \\u0623 < \\u0625 < \\u0624 < \\u0626& \\u0642 "
     "< \\u06A9 < \\u0643& \\u0648 < \\u0647 < \\u0629 < \\u06C0 < \\u06CC < \\u0649 "
     "< \\u064A& \\uFE80 < \\uFE81 < \\uFE82 < \\uFE8D < \\uFE8E < \\uFB50 < \\uFB51 "
     "< \\uFE80 < \\uFE83 < \\uFE84 < \\uFE87 < \\uFE88 < \\uFE85 < \\uFE86 < \\u0689 "
     "< \\u068A& \\uFEAE < \\uFDFC& \\uFED8 < \\uFB8E < \\uFB8F < \\uFB90 < \\uFB91 "
     "< \\uFED9 < \\uFEDA < \\uFEDB < \\uFEDC& \\uFEEE < \\uFEE9 < \\uFEEA < \\uFEEB "
     "< \\uFEEC < \\uFE93 < \\uFE94 < \\uFBA4 < \\uFBA5 < \\uFBFC < \\uFBFD < \\uFBFE "
     "< \\uFBFF < \\uFEEF < \\uFEF0 < \\uFEF1 < \\uFEF2 < \\uFEF3 < \\uFEF4 < \\uFEF5 "
     "< \\uFEF6 < \\uFEF7 < \\uFEF8 < \\uFEF9 < \\uFEFA < \\uFEFB < \\uFEFC"},
    {"esperanto",
     "& C < \\u0109 <<< \\u0108& G < \\u011D <<< \\u011C& H < \\u0125 <<< \\u0124"
     "& J < \\u0135 <<< \\u0134& S < \\u015d <<< \\u015c& U < \\u016d <<< \\u016c"},
    {"hungarian",
     "&O < \\u00F6 <<< \\u00D6 << \\u0151 <<< \\u0150&U < \\u00FC <<< \\u00DC "
     "<< \\u0171 <<< \\u0170"},
};
constexpr size_t kLanguages = sizeof languages / sizeof languages[0];
// compiled_charsets_uca spells out the indexes 0 to 17 by hand for each set, so adding or removing
// a language stops the build here as a reminder to adjust both lists.
static_assert(kLanguages == 18);

// Collation names, built at compile time: "utf8_" / "ucs2_" + language + "_ci".
struct Name {
  char text[CHARSET_NAME_MAX];
};
// The array starts zeroed, so the byte after the suffix ends the string. "utf8" with "lithuanian"
// gives utf8_lithuanian_ci, 18 characters plus the closing zero. As the names are constexpr,
// writing past CHARSET_NAME_MAX is a compile error.
constexpr Name make_name(const char *set, const char *language) {
  Name n{};
  size_t i = 0;
  for (const char *p = set; *p; p++) n.text[i++] = *p;
  n.text[i++] = '_';
  for (const char *p = language; *p; p++) n.text[i++] = *p;
  for (const char *p = "_ci"; *p; p++) n.text[i++] = *p;
  return n;
}
// The array is wrapped in a struct because a function cannot return a bare array.
constexpr auto make_names(const char *set, const Language *l) {
  struct Names {
    Name n[kLanguages];
  } names{};
  for (size_t i = 0; i < kLanguages; i++) names.n[i] = make_name(set, l[i].name);
  return names;
}
// Descriptors store pointers to these texts as collation_name, so the names need static storage as
// well.
constexpr auto utf8_names = make_names("utf8", languages);
constexpr auto ucs2_names = make_names("ucs2", languages);

constexpr uint32_t kState = CHARSET_COMPILED | CHARSET_STRNXFRM | CHARSET_UNICODE;

// Fills one descriptor at compile time. With defaults set, the weights point at the prebuilt
// tables; otherwise the weights stay null and tailoring supplies the rules from which they are
// built. The turkish flag changes only the case growth factor for utf8 and the choice of collation
// operations.
constexpr CHARSET_INFO describe(uint32_t number, bool ucs2, const char *collation,
                                const char *tailoring, bool defaults, bool turkish) {
  CHARSET_INFO cs{};
  cs.number = number;
  cs.state = kState;
  cs.charset_name = ucs2 ? "ucs2" : "utf8";
  cs.collation_name = collation;
  cs.comment = "";
  cs.tailoring = tailoring;
  cs.ctype_map = byte_tables.ctype;
  cs.lower_map = byte_tables.lower;
  cs.upper_map = byte_tables.upper;
  // Null here means not built yet: a language collation has to pass through its init, and so
  // through ready_collation, before its weights can be used.
  cs.sort_order = defaults ? uca::weight_lengths : nullptr;
  cs.weight_pages = defaults ? uca::weight_table : nullptr;
  cs.case_pages = unicode_case_pages;  // Turkish gets its own when it is readied
  cs.xfrm_multiply = 8;
  // Changing case can lengthen Turkish text in utf8: 'i' takes one byte but its capital U+0130
  // takes two, and so does U+0131, the lower case of 'I'. In ucs2 each of these characters takes
  // two bytes, so nothing grows.
  cs.caseup_multiply = cs.casedn_multiply = (turkish && !ucs2) ? 2 : 1;
  cs.min_char_len = ucs2 ? 2 : 1;
  // Three utf8 bytes reach U+FFFF, the same upper limit as max_sort_char below.
  cs.max_char_len = ucs2 ? 2 : 3;
  cs.min_sort_char = 9;
  cs.max_sort_char = 0xFFFF;
  cs.pad_char = 0x20;
  cs.charset_ops = ucs2 ? &charset_ops_ucs2 : &charset_ops_utf8;
  if (turkish)
    cs.collation_ops = ucs2 ? &collation_ops_ucs2_uca_turkish : &collation_ops_utf8_uca_turkish;
  else
    cs.collation_ops = ucs2 ? &collation_ops_ucs2_uca : &collation_ops_utf8_uca;
  return cs;
}

// Derives a language collation from its index alone: index 8, Turkish, becomes ucs2_turkish_ci
// with number 137 (129 + 8) or utf8_turkish_ci with number 201 (193 + 8).
constexpr CHARSET_INFO language(size_t i, bool ucs2) {
  // Compared letter by letter so that it works in a constant expression. Only "turkish" starts
  // with "tu" in the list; another name starting that way would get the Turkish case pages too.
  bool turkish = languages[i].name[0] == 't' && languages[i].name[1] == 'u';
  return describe(static_cast<uint32_t>((ucs2 ? 129 : 193) + i), ucs2,
                  ucs2 ? ucs2_names.n[i].text : utf8_names.n[i].text, languages[i].rules, false,
                  turkish);
}

// Turkish case pages: the default ones but for page 0, where 'I' lower-cases to dotless i and
// 'i' upper-cases to the capital I with dot above.
struct TurkishCase {
  // A private, changeable copy of page 0. Since pages[0] points into this same object, a copied
  // TurkishCase would still refer to the page of the original.
  UNICODE_CASE page0[256];
  const UNICODE_CASE *pages[256];
  TurkishCase() {
    for (int i = 0; i < 256; i++) pages[i] = unicode_case_pages[i];
    for (int c = 0; c < 256; c++) {
      // Without a default page 0, each character maps to itself before the Turkish entries are
      // set.
      page0[c] = unicode_case_pages[0] ? unicode_case_pages[0][c]
                                       : UNICODE_CASE{uint16_t(c), uint16_t(c), uint16_t(c)};
    }
    page0[0x49].lower = 0x0131;
    page0[0x69].upper = 0x0130;
    // Sharp s keeps its own code as its sort value, whatever the default page gives it.
    page0[0xDF].sort = 0xDF;
    // Has to follow the loop that copies the page pointers, which puts the default page 0 in this
    // slot.
    pages[0] = page0;
  }
};

}  // namespace

// Shared last step of both init functions: collation_init calls it directly, uca_turkish_init
// after setting the case pages. The result of build_tailored_weights is passed on as the result of
// init.
bool uca::ready_collation(CHARSET_INFO *cs, charset_alloc_fn alloc) {
  // For the descriptors compiled here these two lines repeat what describe() set; a descriptor
  // from elsewhere that uses the same init gets the same padding and byte classes.
  cs->pad_char = 0x20;
  cs->ctype_map = byte_tables.ctype;
  return build_tailored_weights(cs, alloc);
}

xo_bool uca_turkish_init(CHARSET_INFO *cs, charset_alloc_fn alloc) {
  // Static, so the pages stay valid for as long as descriptors point at them; the ucs2 and utf8
  // Turkish collations share this one object, and the language guarantees a single construction
  // even when threads arrive together.
  static const TurkishCase turkish;  // built once, on first use
  cs->case_pages = turkish.pages;
  return uca::ready_collation(cs, alloc);
}

}  // namespace quarn

using quarn::describe;
using quarn::language;

// Not const, because the init functions write case pages, padding and class pointers into the
// descriptors. Numbers run from 128 to 146 for ucs2 and from 192 to 210 for utf8, each block led
// by the collation with default weights. The zeroed last entry has to stay last, as it marks the
// end.
CHARSET_INFO compiled_charsets_uca[] = {
    describe(128, true, "ucs2_unicode_ci", "", true, false),
    language(0, true),
    language(1, true),
    language(2, true),
    language(3, true),
    language(4, true),
    language(5, true),
    language(6, true),
    language(7, true),
    language(8, true),
    language(9, true),
    language(10, true),
    language(11, true),
    language(12, true),
    language(13, true),
    language(14, true),
    language(15, true),
    language(16, true),
    language(17, true),
    describe(192, false, "utf8_unicode_ci", "", true, false),
    language(0, false),
    language(1, false),
    language(2, false),
    language(3, false),
    language(4, false),
    language(5, false),
    language(6, false),
    language(7, false),
    language(8, false),
    language(9, false),
    language(10, false),
    language(11, false),
    language(12, false),
    language(13, false),
    language(14, false),
    language(15, false),
    language(16, false),
    language(17, false),
    CHARSET_INFO{},  // end of the array
};
