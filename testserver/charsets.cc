/*
 * Answers questions about collations from one constant table: which one has a given number, which
 * one has a given name, and which one is the default of a character set. Each lookup walks the
 * table from the top and returns a pointer to the first matching entry, or null when nothing
 * matches. The entries are static and constant, so a returned pointer stays valid while the
 * program runs and must not be freed. There is no other state and no setup call, so the lookups
 * can be made in any order.
 */
#include "charsets.h"

#include <strings.h>

#include <iterator>
#include <string>

namespace testd {

namespace {
// Each entry gives number, name, character set, longest character in bytes and the default flag.
// The numbers have gaps, for instance 45, 46 and 100 to 127, so a number is not an index into the
// array and must be searched for. Each character set that appears here has exactly one entry
// marked as its default. Keep it so when adding entries, because primary_collation stops at the
// first marked one and would hide a second, while a set with none could not be found by its name
// at all.
const Collation kCollations[] = {
    {1, "big5_chinese_ci", "big5", 2, true},
    {2, "latin2_czech_cs", "latin2", 1, false},
    {3, "dec8_swedish_ci", "dec8", 1, true},
    {4, "cp850_general_ci", "cp850", 1, true},
    {5, "latin1_german1_ci", "latin1", 1, false},
    {6, "hp8_english_ci", "hp8", 1, true},
    {7, "koi8r_general_ci", "koi8r", 1, true},
    {8, "latin1_swedish_ci", "latin1", 1, true},
    {9, "latin2_general_ci", "latin2", 1, true},
    {10, "swe7_swedish_ci", "swe7", 1, true},
    {11, "ascii_general_ci", "ascii", 1, true},
    {12, "ujis_japanese_ci", "ujis", 3, true},
    {13, "sjis_japanese_ci", "sjis", 2, true},
    {14, "cp1251_bulgarian_ci", "cp1251", 1, false},
    {15, "latin1_danish_ci", "latin1", 1, false},
    {16, "hebrew_general_ci", "hebrew", 1, true},
    {17, "filename", "filename", 5, true},
    {18, "tis620_thai_ci", "tis620", 1, true},
    {19, "euckr_korean_ci", "euckr", 2, true},
    {20, "latin7_estonian_cs", "latin7", 1, false},
    {21, "latin2_hungarian_ci", "latin2", 1, false},
    {22, "koi8u_general_ci", "koi8u", 1, true},
    {23, "cp1251_ukrainian_ci", "cp1251", 1, false},
    {24, "gb2312_chinese_ci", "gb2312", 2, true},
    {25, "greek_general_ci", "greek", 1, true},
    {26, "cp1250_general_ci", "cp1250", 1, true},
    {27, "latin2_croatian_ci", "latin2", 1, false},
    {28, "gbk_chinese_ci", "gbk", 2, true},
    {29, "cp1257_lithuanian_ci", "cp1257", 1, false},
    {30, "latin5_turkish_ci", "latin5", 1, true},
    {31, "latin1_german2_ci", "latin1", 1, false},
    {32, "armscii8_general_ci", "armscii8", 1, true},
    {33, "utf8_general_ci", "utf8", 3, true},
    {34, "cp1250_czech_cs", "cp1250", 1, false},
    {35, "ucs2_general_ci", "ucs2", 2, true},
    {36, "cp866_general_ci", "cp866", 1, true},
    {37, "keybcs2_general_ci", "keybcs2", 1, true},
    {38, "macce_general_ci", "macce", 1, true},
    {39, "macroman_general_ci", "macroman", 1, true},
    {40, "cp852_general_ci", "cp852", 1, true},
    {41, "latin7_general_ci", "latin7", 1, true},
    {42, "latin7_general_cs", "latin7", 1, false},
    {43, "macce_bin", "macce", 1, false},
    {44, "cp1250_croatian_ci", "cp1250", 1, false},
    {47, "latin1_bin", "latin1", 1, false},
    {48, "latin1_general_ci", "latin1", 1, false},
    {49, "latin1_general_cs", "latin1", 1, false},
    {50, "cp1251_bin", "cp1251", 1, false},
    {51, "cp1251_general_ci", "cp1251", 1, true},
    {52, "cp1251_general_cs", "cp1251", 1, false},
    {53, "macroman_bin", "macroman", 1, false},
    {57, "cp1256_general_ci", "cp1256", 1, true},
    {58, "cp1257_bin", "cp1257", 1, false},
    {59, "cp1257_general_ci", "cp1257", 1, true},
    {63, "binary", "binary", 1, true},
    {64, "armscii8_bin", "armscii8", 1, false},
    {65, "ascii_bin", "ascii", 1, false},
    {66, "cp1250_bin", "cp1250", 1, false},
    {67, "cp1256_bin", "cp1256", 1, false},
    {68, "cp866_bin", "cp866", 1, false},
    {69, "dec8_bin", "dec8", 1, false},
    {70, "greek_bin", "greek", 1, false},
    {71, "hebrew_bin", "hebrew", 1, false},
    {72, "hp8_bin", "hp8", 1, false},
    {73, "keybcs2_bin", "keybcs2", 1, false},
    {74, "koi8r_bin", "koi8r", 1, false},
    {75, "koi8u_bin", "koi8u", 1, false},
    {77, "latin2_bin", "latin2", 1, false},
    {78, "latin5_bin", "latin5", 1, false},
    {79, "latin7_bin", "latin7", 1, false},
    {80, "cp850_bin", "cp850", 1, false},
    {81, "cp852_bin", "cp852", 1, false},
    {82, "swe7_bin", "swe7", 1, false},
    {83, "utf8_bin", "utf8", 3, false},
    {84, "big5_bin", "big5", 2, false},
    {85, "euckr_bin", "euckr", 2, false},
    {86, "gb2312_bin", "gb2312", 2, false},
    {87, "gbk_bin", "gbk", 2, false},
    {88, "sjis_bin", "sjis", 2, false},
    {89, "tis620_bin", "tis620", 1, false},
    {90, "ucs2_bin", "ucs2", 2, false},
    {91, "ujis_bin", "ujis", 3, false},
    {92, "geostd8_general_ci", "geostd8", 1, true},
    {93, "geostd8_bin", "geostd8", 1, false},
    {94, "latin1_spanish_ci", "latin1", 1, false},
    {95, "cp932_japanese_ci", "cp932", 2, true},
    {96, "cp932_bin", "cp932", 2, false},
    {97, "eucjpms_japanese_ci", "eucjpms", 3, true},
    {98, "eucjpms_bin", "eucjpms", 3, false},
    {99, "cp1250_polish_ci", "cp1250", 1, false},
    {128, "ucs2_unicode_ci", "ucs2", 2, false},
    {129, "ucs2_icelandic_ci", "ucs2", 2, false},
    {130, "ucs2_latvian_ci", "ucs2", 2, false},
    {131, "ucs2_romanian_ci", "ucs2", 2, false},
    {132, "ucs2_slovenian_ci", "ucs2", 2, false},
    {133, "ucs2_polish_ci", "ucs2", 2, false},
    {134, "ucs2_estonian_ci", "ucs2", 2, false},
    {135, "ucs2_spanish_ci", "ucs2", 2, false},
    {136, "ucs2_swedish_ci", "ucs2", 2, false},
    {137, "ucs2_turkish_ci", "ucs2", 2, false},
    {138, "ucs2_czech_ci", "ucs2", 2, false},
    {139, "ucs2_danish_ci", "ucs2", 2, false},
    {140, "ucs2_lithuanian_ci", "ucs2", 2, false},
    {141, "ucs2_slovak_ci", "ucs2", 2, false},
    {142, "ucs2_spanish2_ci", "ucs2", 2, false},
    {143, "ucs2_roman_ci", "ucs2", 2, false},
    {144, "ucs2_persian_ci", "ucs2", 2, false},
    {145, "ucs2_esperanto_ci", "ucs2", 2, false},
    {146, "ucs2_hungarian_ci", "ucs2", 2, false},
    {192, "utf8_unicode_ci", "utf8", 3, false},
    {193, "utf8_icelandic_ci", "utf8", 3, false},
    {194, "utf8_latvian_ci", "utf8", 3, false},
    {195, "utf8_romanian_ci", "utf8", 3, false},
    {196, "utf8_slovenian_ci", "utf8", 3, false},
    {197, "utf8_polish_ci", "utf8", 3, false},
    {198, "utf8_estonian_ci", "utf8", 3, false},
    {199, "utf8_spanish_ci", "utf8", 3, false},
    {200, "utf8_swedish_ci", "utf8", 3, false},
    {201, "utf8_turkish_ci", "utf8", 3, false},
    {202, "utf8_czech_ci", "utf8", 3, false},
    {203, "utf8_danish_ci", "utf8", 3, false},
    {204, "utf8_lithuanian_ci", "utf8", 3, false},
    {205, "utf8_slovak_ci", "utf8", 3, false},
    {206, "utf8_spanish2_ci", "utf8", 3, false},
    {207, "utf8_roman_ci", "utf8", 3, false},
    {208, "utf8_persian_ci", "utf8", 3, false},
    {209, "utf8_esperanto_ci", "utf8", 3, false},
    {210, "utf8_hungarian_ci", "utf8", 3, false},
};

// Compares without regard to case, so "UTF8" matches "utf8". The view is copied into a string
// first because strcasecmp needs a terminating NUL, which a string_view does not promise.
bool same_name(std::string_view a, const char* b) {
  std::string s(a);
  return strcasecmp(s.c_str(), b) == 0;
}
}  // namespace

// Besides finding an entry, this serves as the test of whether a number is known: on_change_user
// adopts a client's number only if the result is not null. The parameter is wider than the stored
// 16-bit number and is compared at full width, so 65544 is not mistaken for 8, its low 16 bits.
const Collation* collation_by_number(uint32_t number) {
  for (auto& c : kCollations)
    if (c.number == number) return &c;
  // Reached for 0 and for numbers that fall in the gaps of the table.
  return nullptr;
}

// Expects the full collation name, such as "latin1_bin". A bare character set name like "latin1"
// finds nothing here, except for "binary" and "filename", where collation and character set share
// one name.
const Collation* collation_by_name(std::string_view name) {
  for (auto& c : kCollations)
    if (same_name(name, c.name)) return &c;
  return nullptr;
}

// The flag has to be tested as well as the name, since the first entry of a set is often not its
// default: for "latin1" the scan passes number 5, latin1_german1_ci, and returns number 8,
// latin1_swedish_ci.
const Collation* primary_collation(std::string_view charset) {
  for (auto& c : kCollations)
    if (c.primary && same_name(charset, c.charset)) return &c;
  // An unknown character set ends here, and so does a collation name passed by mistake, such as
  // "utf8_bin".
  return nullptr;
}

}  // namespace testd
