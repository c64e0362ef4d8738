#!/usr/bin/env python3
"""Generate the byte tables and descriptors of the single-byte character sets.

Usage: python3 tools/gen_8bit_tables.py [--check]
  writes charsets/data/ctype_8bit_tables.cc, latin1_tables.cc, czech_tables.cc and
  tis620_tables.cc; with --check only compares them with the files present (exit 1 on a
  difference).

Python 3 standard library only, plus glibc's iconv command for the three maps Python lacks
(ARMSCII-8, DEC-MCS, ISO646-SE2). keybcs2 and geostd8 come from tools/data/*.TXT (see
tools/data/README.md).

Where each table comes from:
  to_unicode  the published code page (Python codec, iconv or tools/data), byte 0 = U+0000.
  ctype_map   Unicode general category of each byte's character (rule `ctype_of`).
  lower/upper Unicode simple case mapping, kept only when the other form is in the same set.
  sort_order  `_bin`: the byte itself. `_ci`: the dense rank of the upper-case base letter
              without accent (rule `primary_key`); `_cs`: the rank of (base letter, accented
              letter, case) so that 'A' < 'a' < 'B'. Language collations move the letters
              their language sorts apart (table LANGUAGE_RULES).
  czech       the four level tables of latin2_czech_cs and the two of cp1250_czech_cs
              (rules in `czech_levels` and `win1250_levels`).
  thai        the property table of tis620_thai_ci (rule in `thai_properties`).
"""
import codecs
import os
import subprocess
import sys
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tools", "data")
OUT = os.path.join(ROOT, "charsets", "data")

# ---------------------------------------------------------------- Unicode maps

def from_codec(name):
    table = []
    for b in range(256):
        try:
            table.append(ord(bytes([b]).decode(name)))
        except UnicodeDecodeError:
            table.append(0)
    return table


def from_iconv(name):
    table = []
    for b in range(256):
        run = subprocess.run(["iconv", "-f", name, "-t", "UTF-16BE"], input=bytes([b]),
                             capture_output=True)
        out = run.stdout
        table.append(int.from_bytes(out[:2], "big") if run.returncode == 0 and len(out) == 2
                     else 0)
    return table


def from_mapping_file(name):
    table = [0] * 256
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.split("\t")
            if len(cols) >= 2 and cols[1].startswith("0x"):
                table[int(cols[0], 16)] = int(cols[1], 16)
    return table


def latin1_map():
    # Windows code page 1252, with its five holes mapped to the code points of the same value.
    table = from_codec("cp1252")
    for b in (0x81, 0x8D, 0x8F, 0x90, 0x9D):
        table[b] = b
    return table


def ascii_map():
    return [b if b < 0x80 else 0 for b in range(256)]


MAPS = {
    "armscii8": lambda: from_iconv("ARMSCII-8"),
    "ascii": ascii_map,
    "cp1250": lambda: from_codec("cp1250"),
    "cp1251": lambda: from_codec("cp1251"),
    "cp1256": lambda: from_codec("cp1256"),
    "cp1257": lambda: from_codec("cp1257"),
    "cp850": lambda: from_codec("cp850"),
    "cp852": lambda: from_codec("cp852"),
    "cp866": lambda: from_codec("cp866"),
    "dec8": lambda: from_iconv("DEC-MCS"),
    "geostd8": lambda: from_mapping_file("GEOSTD8.TXT"),
    "greek": lambda: from_codec("iso8859_7"),
    "hebrew": lambda: from_codec("iso8859_8"),
    "hp8": lambda: from_codec("hp_roman8"),
    "keybcs2": lambda: from_mapping_file("KEYBCS2.TXT"),
    "koi8r": lambda: from_codec("koi8_r"),
    "koi8u": lambda: from_codec("koi8_u"),
    "latin1": latin1_map,
    "latin2": lambda: from_codec("iso8859_2"),
    "latin5": lambda: from_codec("iso8859_9"),
    "latin7": lambda: from_codec("iso8859_13"),
    "macce": lambda: from_codec("mac_latin2"),
    "macroman": lambda: from_codec("mac_roman"),
    "swe7": lambda: from_iconv("ISO646-SE2"),
    "tis620": lambda: from_codec("tis_620"),
}

# ---------------------------------------------------------------- classes and case

CTYPE_UPPER, CTYPE_LOWER, CTYPE_DIGIT, CTYPE_SPACE = 1, 2, 4, 8
CTYPE_PUNCT, CTYPE_CONTROL, CTYPE_BLANK, CTYPE_HEX = 16, 32, 64, 128


def ctype_of(u, b):
    """Class bits of a character: upper/lower from the general category (letters and marks
    without case count as lower case, so that they are word characters); digits and hex digits
    are the ASCII ones only; space and blank as the C locale, plus the no-break space as blank;
    other graphic characters are punctuation; C0/C1 controls are controls. An unmapped byte
    has no class."""
    if u == 0 and b != 0:
        return 0
    ch = chr(u)
    cat = unicodedata.category(ch)
    bits = 0
    if cat in ("Lu", "Lt"):
        bits |= CTYPE_UPPER
    elif cat in ("Ll", "Lo", "Lm", "Mn", "Mc"):
        bits |= CTYPE_LOWER
    elif 0x30 <= u <= 0x39:
        bits |= CTYPE_DIGIT
    elif u in (0x09, 0x0A, 0x0B, 0x0C, 0x0D):
        bits |= CTYPE_SPACE | CTYPE_CONTROL
    elif u == 0x20:
        bits |= CTYPE_SPACE | CTYPE_BLANK
    elif u == 0xA0:
        bits |= CTYPE_BLANK
    elif cat == "Cc":
        bits |= CTYPE_CONTROL
    elif cat[0] in "PSN" or cat in ("Cf", "Me", "Zs"):
        bits |= CTYPE_PUNCT
    if u < 0x80 and chr(u) in "0123456789ABCDEFabcdef":
        bits |= CTYPE_HEX
    return bits


def reverse_map(to_uni):
    rev = {}
    for b, u in enumerate(to_uni):
        if u or b == 0:
            # a byte mapping to itself wins, else the first one
            if u not in rev or b == u:
                rev[u] = b
    return rev


def case_maps(to_uni):
    rev = reverse_map(to_uni)
    lower, upper = list(range(256)), list(range(256))
    for b, u in enumerate(to_uni):
        if u == 0:
            continue
        ch = chr(u)
        lo, up = ch.lower(), ch.upper()
        if len(lo) == 1 and ord(lo) in rev and unicodedata.category(ch) in ("Lu", "Lt"):
            lower[b] = rev[ord(lo)]
        if len(up) == 1 and ord(up) in rev and unicodedata.category(ch) == "Ll":
            upper[b] = rev[ord(up)]
    return lower, upper

# ---------------------------------------------------------------- sort orders

# Letters with a stroke have no decomposition; their base letter is given here.
STROKES = {"Ø": "O", "Ł": "L", "Đ": "D", "Ħ": "H", "Ŧ": "T", "Ƀ": "B", "Ɨ": "I", "ß": "S"}

# Cyrillic letters outside the basic alphabet sort right after the letter they extend.
CYRILLIC_AFTER = {"Ґ": "Г", "Ђ": "Д", "Є": "Е", "Ѕ": "З", "І": "И", "Ј": "Й", "Љ": "Л",
                  "Њ": "Н", "Ћ": "Т", "Џ": "Ч"}


def base_upper(ch):
    """The upper-case base letter of a letter, without accent."""
    up = ch.upper() if len(ch.upper()) == 1 else ch
    if up in STROKES:
        return STROKES[up], 0
    base = unicodedata.normalize("NFD", up)[0]
    if base in CYRILLIC_AFTER:
        return CYRILLIC_AFTER[base], 1
    return base, 0


# Language collations: character -> (letter it follows, position after it); keys are the
# characters as the set holds them (both cases are listed through `both`).
def both(pairs):
    out = {}
    for chars, key in pairs:
        for c in chars:
            out[c] = key
            out[c.lower()] = key
    return out


SWEDISH = both([("Å", ("Z", 1)), ("ÄÆ", ("Z", 2)), ("ÖØ", ("Z", 3)), ("Ü", ("Y", 0))])
DANISH = both([("ÆÄ", ("Z", 1)), ("ØÖ", ("Z", 2)), ("Å", ("Z", 3)), ("Ü", ("Y", 0))])
SPANISH = both([("Ñ", ("N", 1))])
CROATIAN = both([("Č", ("C", 1)), ("Ć", ("C", 2)), ("Đ", ("D", 1)), ("Š", ("S", 1)),
                 ("Ž", ("Z", 1))])
POLISH = both([("Ą", ("A", 1)), ("Ć", ("C", 1)), ("Ę", ("E", 1)), ("Ł", ("L", 1)),
               ("Ń", ("N", 1)), ("Ó", ("O", 1)), ("Ś", ("S", 1)), ("Ź", ("Z", 1)),
               ("Ż", ("Z", 2))])
HUNGARIAN = both([("ÖŐ", ("O", 1)), ("ÜŰ", ("U", 1))])
ESTONIAN = both([("Š", ("S", 1)), ("Z", ("S", 2)), ("Ž", ("S", 3)), ("Õ", ("W", 1)),
                 ("Ä", ("W", 2)), ("Ö", ("W", 3)), ("Ü", ("W", 4))])
LITHUANIAN = both([("Č", ("C", 1)), ("Š", ("S", 1)), ("Ž", ("Z", 1)), ("Y", ("I", 1))])
# Turkish: dotless I (I, ı) follows H; dotted i (i, İ) is the plain I.
TURKISH = {**both([("Ç", ("C", 1)), ("Ğ", ("G", 1)), ("Ö", ("O", 1)), ("Ş", ("S", 1)),
                   ("Ü", ("U", 1))]),
           "I": ("H", 1), "ı": ("H", 1), "i": ("I", 0), "İ": ("I", 0)}
BULGARIAN = both([("Й", ("И", 1))])
UKRAINIAN = both([("Ґ", ("Г", 1)), ("Є", ("Е", 1)), ("І", ("И", 1)), ("Ї", ("И", 2)),
                  ("Й", ("И", 3))])


def primary_key(u, b, language):
    if u == 0 and b != 0:
        return (0x110000 + b, 0)
    ch = chr(u)
    if language and ch in language:
        letter, pos = language[ch]
        return (ord(letter), pos)
    if unicodedata.category(ch)[0] == "L":
        letter, pos = base_upper(ch)
        return (ord(letter), pos)
    return (u, 0)


def rank(keys):
    order = sorted(set(keys))
    index = {k: i for i, k in enumerate(order)}
    assert len(order) <= 256
    return [index[k] for k in keys]


def sort_ci(to_uni, language=None):
    return rank([primary_key(u, b, language) for b, u in enumerate(to_uni)])


def sort_cs(to_uni, language=None):
    keys = []
    for b, u in enumerate(to_uni):
        p = primary_key(u, b, language)
        ch = chr(u)
        if u and unicodedata.category(ch)[0] == "L":
            up = ch.upper() if len(ch.upper()) == 1 else ch
            keys.append(p + (ord(up), 0 if ch == up else 1))
        else:
            keys.append(p + (0, 0))
    return rank(keys)


def sort_bin(_to_uni):
    return list(range(256))

# ---------------------------------------------------------------- the collations

# (number, collation, set, kind, state bits besides COMPILED, sort rule)
CI, BIN, CS = "ci", "bin", "cs"
COLLATIONS = [
    (32, "armscii8_general_ci", "armscii8", CI, "PRIMARY", None),
    (64, "armscii8_bin", "armscii8", BIN, "BINSORT", None),
    (11, "ascii_general_ci", "ascii", CI, "PRIMARY|PURE_ASCII", None),
    (65, "ascii_bin", "ascii", BIN, "BINSORT|PURE_ASCII", None),
    (26, "cp1250_general_ci", "cp1250", CI, "PRIMARY", None),
    (34, "cp1250_czech_cs", "cp1250", "win1250ch", "STRNXFRM|CASE_SENSITIVE", None),
    (44, "cp1250_croatian_ci", "cp1250", CI, "", CROATIAN),
    (66, "cp1250_bin", "cp1250", BIN, "BINSORT", None),
    (99, "cp1250_polish_ci", "cp1250", CI, "", POLISH),
    (51, "cp1251_general_ci", "cp1251", CI, "PRIMARY", None),
    (14, "cp1251_bulgarian_ci", "cp1251", CI, "", BULGARIAN),
    (23, "cp1251_ukrainian_ci", "cp1251", CI, "", UKRAINIAN),
    (50, "cp1251_bin", "cp1251", BIN, "BINSORT", None),
    (52, "cp1251_general_cs", "cp1251", CS, "CASE_SENSITIVE", None),
    (57, "cp1256_general_ci", "cp1256", CI, "PRIMARY", None),
    (67, "cp1256_bin", "cp1256", BIN, "BINSORT", None),
    (59, "cp1257_general_ci", "cp1257", CI, "PRIMARY", None),
    (29, "cp1257_lithuanian_ci", "cp1257", CI, "", LITHUANIAN),
    (58, "cp1257_bin", "cp1257", BIN, "BINSORT", None),
    (4, "cp850_general_ci", "cp850", CI, "PRIMARY", None),
    (80, "cp850_bin", "cp850", BIN, "BINSORT", None),
    (40, "cp852_general_ci", "cp852", CI, "PRIMARY", None),
    (81, "cp852_bin", "cp852", BIN, "BINSORT", None),
    (36, "cp866_general_ci", "cp866", CI, "PRIMARY", None),
    (68, "cp866_bin", "cp866", BIN, "BINSORT", None),
    (3, "dec8_swedish_ci", "dec8", CI, "PRIMARY", SWEDISH),
    (69, "dec8_bin", "dec8", BIN, "BINSORT", None),
    (92, "geostd8_general_ci", "geostd8", CI, "PRIMARY", None),
    (93, "geostd8_bin", "geostd8", BIN, "BINSORT", None),
    (25, "greek_general_ci", "greek", CI, "PRIMARY", None),
    (70, "greek_bin", "greek", BIN, "BINSORT", None),
    (16, "hebrew_general_ci", "hebrew", CI, "PRIMARY", None),
    (71, "hebrew_bin", "hebrew", BIN, "BINSORT", None),
    (6, "hp8_english_ci", "hp8", CI, "PRIMARY", None),
    (72, "hp8_bin", "hp8", BIN, "BINSORT", None),
    (37, "keybcs2_general_ci", "keybcs2", CI, "PRIMARY", None),
    (73, "keybcs2_bin", "keybcs2", BIN, "BINSORT", None),
    (7, "koi8r_general_ci", "koi8r", CI, "PRIMARY", None),
    (74, "koi8r_bin", "koi8r", BIN, "BINSORT", None),
    (22, "koi8u_general_ci", "koi8u", CI, "PRIMARY", None),
    (75, "koi8u_bin", "koi8u", BIN, "BINSORT", None),
    (8, "latin1_swedish_ci", "latin1", CI, "PRIMARY", SWEDISH),
    (5, "latin1_german1_ci", "latin1", CI, "", None),
    (15, "latin1_danish_ci", "latin1", CI, "", DANISH),
    (31, "latin1_german2_ci", "latin1", "german2", "STRNXFRM", None),
    (47, "latin1_bin", "latin1", BIN, "BINSORT", None),
    (48, "latin1_general_ci", "latin1", CI, "", None),
    (49, "latin1_general_cs", "latin1", CS, "CASE_SENSITIVE", None),
    (94, "latin1_spanish_ci", "latin1", CI, "", SPANISH),
    (9, "latin2_general_ci", "latin2", CI, "PRIMARY", None),
    (2, "latin2_czech_cs", "latin2", "czech", "STRNXFRM|CASE_SENSITIVE", None),
    (21, "latin2_hungarian_ci", "latin2", CI, "", HUNGARIAN),
    (27, "latin2_croatian_ci", "latin2", CI, "", CROATIAN),
    (77, "latin2_bin", "latin2", BIN, "BINSORT", None),
    (30, "latin5_turkish_ci", "latin5", CI, "PRIMARY", TURKISH),
    (78, "latin5_bin", "latin5", BIN, "BINSORT", None),
    (41, "latin7_general_ci", "latin7", CI, "PRIMARY", None),
    (20, "latin7_estonian_cs", "latin7", CS, "CASE_SENSITIVE", ESTONIAN),
    (42, "latin7_general_cs", "latin7", CS, "CASE_SENSITIVE", None),
    (79, "latin7_bin", "latin7", BIN, "BINSORT", None),
    (38, "macce_general_ci", "macce", CI, "PRIMARY", None),
    (43, "macce_bin", "macce", BIN, "BINSORT", None),
    (39, "macroman_general_ci", "macroman", CI, "PRIMARY", None),
    (53, "macroman_bin", "macroman", BIN, "BINSORT", None),
    (10, "swe7_swedish_ci", "swe7", CI, "PRIMARY", SWEDISH),
    (82, "swe7_bin", "swe7", BIN, "BINSORT", None),
    (18, "tis620_thai_ci", "tis620", "thai", "PRIMARY|STRNXFRM", None),
    (89, "tis620_bin", "tis620", BIN, "BINSORT", None),
]

COLLATION_OPS = {
    CI: "collation_ops_8bit_ci", CS: "collation_ops_8bit_ci", BIN: "collation_ops_8bit_bin",
    "german2": "collation_ops_german2", "czech": "collation_ops_czech",
    "win1250ch": "collation_ops_win1250ch", "thai": "collation_ops_thai",
}
XFRM = {"german2": 2, "win1250ch": 2, "czech": 4, "thai": 4}
CHARSET_OPS = {"latin1": "charset_ops_latin1", "tis620": "charset_ops_tis620"}

# ---------------------------------------------------------------- Czech levels (latin2)

# Letter groups in alphabetical order; within a group the accented variants in the order
# their accents sort. Czech treats Č, Ř, Š, Ž (and here Ł) as letters of their own at the
# first level; the other accents count from the second level on, case from the third.
CZECH_GROUPS = [
    ("A", "AÁÂÄĂĄ"), ("B", "B"), ("C", "CČĆÇ"), ("D", "DĎĐ"), ("E", "EÉËĚĘ"), ("F", "F"),
    ("G", "G"), ("H", "H"), ("I", "IÍÎ"), ("J", "J"), ("K", "K"), ("L", "LĹĽŁ"), ("M", "M"),
    ("N", "NŃŇ"), ("O", "OÓÔÖŐ"), ("P", "P"), ("Q", "Q"), ("R", "RŔŘ"), ("S", "SŚŠŞ"),
    ("T", "TŤŢ"), ("U", "UÚŮÜŰ"), ("V", "V"), ("W", "W"), ("X", "X"), ("Y", "YÝ"),
    ("Z", "ZŹŻŽ"),
]
CZECH_OWN_LETTERS = "ČŘŠŽŁ"
UNIT_START = 255
SPACE_VALUE = 2


def czech_levels(to_uni):
    """L0: letters (Czech own letters apart, 'ch' after 'h'), digits after the letters so that
    '9' pads the high LIKE bound; L1: every accented letter apart; L2 and L3: lower case one
    below upper case; only L3 values controls and punctuation. 'c' and 'C' start units."""
    l0, l1, l2, l3 = ([0] * 256 for _ in range(4))
    # first level: one value per letter
    v0, first = 3, {}
    v1, second = 3, {}
    v2, third = 3, {}
    for base, variants in CZECH_GROUPS:
        first[base] = v0
        v0 += 1
        for c in variants:
            if c in CZECH_OWN_LETTERS:
                first[c] = v0
                v0 += 1
            second[c] = v1
            v1 += 1
            third[c.lower()] = v2
            third[c] = v2 + 1
            v2 += 2
        if base == "C":
            pass
        if base == "H":  # the unit 'ch' follows 'h' at every level
            assert (v0, v1, v2) == (12, 25, 47), (v0, v1, v2)
            v0, v1, v2 = v0 + 1, v1 + 1, v2 + 3
    # ß: the first level folds it to S, the others put it after every letter
    second["ß"], third["ß"] = v1, v2
    v1, v2 = v1 + 1, v2 + 1
    digits0, digits12 = v0, (v1, v2)
    assert first["Z"] == 33 and digits0 == 35, (first["Z"], digits0)
    for b, u in enumerate(to_uni):
        ch = chr(u) if (u or b == 0) else None
        if ch in ("\t", " "):
            l0[b] = l1[b] = l2[b] = l3[b] = SPACE_VALUE
        elif ch in ("c", "C"):
            l0[b] = l1[b] = l2[b] = l3[b] = UNIT_START
        elif ch is not None and ch.upper() in second or ch == "ß":
            up = ch if ch == "ß" else ch.upper()
            letter = "S" if ch == "ß" else up
            if letter not in first:
                letter = next(base for base, variants in CZECH_GROUPS if up in variants)
            l0[b] = first[letter]
            l1[b] = second[up if ch != "ß" else "ß"]
            l2[b] = l3[b] = third[ch]
        elif ch is not None and "0" <= ch <= "9":
            d = ord(ch) - 0x30
            l0[b] = digits0 + d
            l1[b] = digits12[0] + d
            l2[b] = l3[b] = digits12[1] + d
    # L3 values the rest by byte, after the digits; the unmapped bytes share one value
    v3 = digits12[1] + 10
    for b, u in enumerate(to_uni):
        if l3[b] == 0 and (u or b == 0):
            l3[b] = v3
            v3 += 1
    for b, u in enumerate(to_uni):
        if l3[b] == 0:
            l3[b] = v3
    assert v3 < UNIT_START
    return l0, l1, l2, l3


def czech_units():
    return [("ch", 12, 25, 47, 47), ("Ch", 12, 25, 48, 48), ("CH", 12, 25, 49, 49),
            ("c", 5, 10, 17, 17), ("C", 5, 10, 18, 18)]

# ---------------------------------------------------------------- cp1250 Czech (two levels)


def czech_letter(ch):
    """The upper-case letter of a Czech letter group, or None for other letters (µ)."""
    if ch == "ß":
        return "S"
    up = ch.upper() if len(ch.upper()) == 1 else ch
    return up if any(up in variants for _, variants in CZECH_GROUPS) else None


def win1250_levels(to_uni):
    """T1: no byte is ignorable: controls first, punctuation next, tab and NUL 129, space 130,
    digits 146..155, letters from 164 with accents folded except Czech's own letters, and byte
    0xFF last so that it pads the high LIKE bound; T2: 1 for upper case and everything else but
    lower-case letters, which get 2. 'c' and 'C' start units."""
    t1, t2 = [0] * 256, [1] * 256
    letters, v = {}, 164
    for base, variants in CZECH_GROUPS:
        letters[base] = v
        v += 1
        if base == "H":
            v += 1  # the unit 'ch'
        for c in variants:
            if c in CZECH_OWN_LETTERS:
                letters[c] = v
                v += 1
    assert letters["A"] == 164 and letters["H"] == 172 and letters["I"] == 174
    assert letters["Z"] == 194
    controls, punct = [], []
    for b, u in enumerate(to_uni):
        ch = chr(u) if (u or b == 0) else None
        if b == 0xFF:
            t1[b] = 254
        elif ch in ("\t", "\0"):
            t1[b] = 129
        elif ch == " ":
            t1[b] = 130
        elif ch in ("c", "C"):
            t1[b] = t2[b] = UNIT_START
        elif ch is not None and "0" <= ch <= "9":
            t1[b] = 146 + ord(ch) - 0x30
        elif ch is not None and unicodedata.category(ch)[0] == "L" and czech_letter(ch):
            up = czech_letter(ch)
            if up not in letters:
                up = next(base for base, variants in CZECH_GROUPS if up in variants)
            t1[b] = letters[up]
            t2[b] = 2 if unicodedata.category(ch) == "Ll" else 1
        elif ch is None or unicodedata.category(ch) == "Cc":
            controls.append(b)
        else:
            punct.append(b)
    for i, b in enumerate(controls + punct):
        t1[b] = 1 + i
    assert 1 + len(controls) + len(punct) <= 129
    # LIKE bounds: the low key keeps the byte; the high key lifts 'c' and 'C' above the unit
    # "ch", which sorts after 'h'
    rev = reverse_map(to_uni)
    like_low = list(range(256))
    like_high = list(range(256))
    like_high[rev[ord("c")]] = like_high[rev[ord("C")]] = rev[ord("i")]
    return t1, t2, like_low, like_high


def win1250_units():
    return [("ch", 173, 3), ("c", 166, 2), ("Ch", 173, 2), ("CH", 173, 1), ("C", 166, 1)]

# ---------------------------------------------------------------- Thai


def thai_properties(to_uni):
    """Per byte: the level-2 weight (tone marks and the other above-line signs 9 and more:
    they are moved to the end of the text) and the flags consonant 0x10, leading vowel 0x20."""
    weight, flags = [0] * 256, [0] * 256
    above = [0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E4E]
    for b, u in enumerate(to_uni):
        if 0x0E01 <= u <= 0x0E2E:
            flags[b] = 0x10
        elif 0x0E40 <= u <= 0x0E44:
            flags[b] = 0x20
        if u in above:
            weight[b] = 9 + above.index(u)
    return weight, flags

# ---------------------------------------------------------------- output


def c_bytes(name, values, type_="unsigned char"):
    width = 16 if type_ == "unsigned char" else 8
    fmt = "0x%02X" if type_ == "unsigned char" else "0x%04X"
    lines = []
    for i in range(0, len(values), width):
        lines.append("    " + ", ".join(fmt % v for v in values[i:i + width]) + ",")
    return "extern const %s %s[%d] = {\n%s\n};\n" % (type_, name, len(values), "\n".join(lines))


HEADER = """// Generated by tools/gen_8bit_tables.py: do not edit; change the generator and run it again.
// {what}
#include "charsets/sbcs.h"
#include "charsets/data/sbcs_tables.h"

namespace quarn::tables {{
"""


def from_unicode_pages(prefix, to_uni):
    """Fixed reverse pages (latin1, tis620): one 256-byte page per high byte in use; a byte that
    maps to its own value keeps that code point."""
    pages = {}
    for b in range(256):
        u = to_uni[b]
        if u == 0 and b != 0:
            continue
        page = pages.setdefault(u >> 8, [0] * 256)
        if page[u & 0xFF] == 0 or b == u:
            page[u & 0xFF] = b
    out = []
    for hi in sorted(pages):
        out.append(c_bytes("%s_page_%02X" % (prefix, hi), pages[hi]))
    entries = ", ".join("%s_page_%02X" % (prefix, hi) if hi in pages else "nullptr"
                        for hi in range(256))
    out.append("extern const unsigned char *const %s_pages[256] = {\n    %s\n};\n"
               % (prefix, entries.replace(", ", ",\n    ")))
    return "".join(out)


def state_expr(bits):
    parts = ["CHARSET_COMPILED"] + ["CHARSET_" + b for b in bits.split("|") if b]
    return " | ".join(parts)


def descriptor(number, name, cs, kind, bits, tables, sort_name):
    ops = CHARSET_OPS.get(cs, "charset_ops_8bit")
    if cs == "latin2" and kind == "czech":
        uni = "to_unicode_latin2_czech"
    else:
        uni = "to_unicode_%s" % cs
    return """    {{
        .number = {number},
        .state = {state},
        .charset_name = "{cs}",
        .collation_name = "{name}",
        .comment = "",
        .ctype_map = ctype_{cs},
        .lower_map = lower_{cs},
        .upper_map = upper_{cs},
        .sort_order = {sort},
        .to_unicode = {uni},
        .xfrm_multiply = {xfrm},
        .caseup_multiply = 1,
        .casedn_multiply = 1,
        .min_char_len = 1,
        .max_char_len = 1,
        .max_sort_char = {maxsort},
        .pad_char = 0x20,
        .charset_ops = &{ops},
        .collation_ops = &{collops},
    }},
""".format(number=number, state=state_expr(bits), cs=cs, name=name, sort=sort_name, uni=uni,
           xfrm=XFRM.get(kind, 1), maxsort=255 if kind == BIN else tables[1],
           ops=ops, collops=COLLATION_OPS[kind])


def generate():
    maps = {cs: MAPS[cs]() for cs in MAPS}
    for cs, table in maps.items():
        assert table[0] == 0, cs
    files = {}

    def set_tables(cs):
        to_uni = maps[cs]
        lower, upper = case_maps(to_uni)
        ctype = [0] + [ctype_of(u, b) for b, u in enumerate(to_uni)]
        return (c_bytes("ctype_%s" % cs, ctype) + c_bytes("lower_%s" % cs, lower)
                + c_bytes("upper_%s" % cs, upper)
                + c_bytes("to_unicode_%s" % cs, to_uni, "uint16_t"))

    def sort_table(number, name, cs, kind, language):
        to_uni = maps[cs]
        if kind == BIN:
            values = sort_bin(to_uni)
        elif kind == CS:
            values = sort_cs(to_uni, language)
        elif kind == "german2":
            values = case_maps(to_uni)[1]
        elif kind == "thai":
            values = [b - 0x20 if 0x61 <= b <= 0x7A else b for b in range(256)]
        elif kind == "czech":
            # one weight per combination of level values, so that strings that compare
            # equal hash equal
            values = rank(list(zip(*czech)))
        elif kind == "win1250ch":
            values = rank(list(zip(*win1250[:2])))
        else:
            values = sort_ci(to_uni, language)
        # the highest weight's first byte: init keeps this one among equals
        top = max(values)
        return "sort_order_%s" % name, c_bytes("sort_order_%s" % name, values), values.index(top)

    czech_uni = list(maps["latin2"])
    for b in range(0x7F, 0xA0):
        czech_uni[b] = 0
    czech = czech_levels(czech_uni)
    win1250 = win1250_levels(maps["cp1250"])

    by_file = {"8bit": [], "latin1": [], "czech": [], "tis620": []}
    for entry in COLLATIONS:
        number, name, cs, kind, bits, language = entry
        if kind in ("czech", "win1250ch"):
            by_file["czech"].append(entry)
        elif cs in ("latin1", "tis620"):
            by_file[cs].append(entry)
        else:
            by_file["8bit"].append(entry)

    def emit(key, what, sets, extra=""):
        body = [HEADER.format(what=what)]
        for cs in sets:
            body.append(set_tables(cs))
        descriptors = []
        for number, name, cs, kind, bits, language in by_file[key]:
            sort_name, text, top = sort_table(number, name, cs, kind, language)
            body.append(text)
            descriptors.append(descriptor(number, name, cs, kind, bits, (None, top), sort_name))
        body.append(extra)
        body.append("}  // namespace quarn::tables\n\nusing namespace quarn::tables;\n\n")
        body.append('extern "C" {\n\nCHARSET_INFO compiled_charsets_%s[] = {\n%s    {},\n};\n\n}  // extern "C"\n'
                    % (key, "".join(descriptors)))
        files["%s_tables.cc" % ("ctype_8bit" if key == "8bit" else key)] = "".join(body)

    eight = sorted({cs for _, _, cs, kind, _, _ in by_file["8bit"]})
    emit("8bit", "The 8-bit family: classes, case, Unicode maps and sort orders.", eight)

    latin1 = maps["latin1"]
    german = german2_tables(latin1)
    emit("latin1", "latin1: classes, case, sort orders, latin1_german2_ci expansions and the "
         "fixed reverse pages.", ["latin1"],
         from_unicode_pages("latin1_from_unicode", latin1) + german)

    thai_w, thai_f = thai_properties(maps["tis620"])
    emit("tis620", "tis620: classes, case, sort order, Thai properties and reverse pages.",
         ["tis620"], from_unicode_pages("tis620_from_unicode", maps["tis620"])
         + c_bytes("thai_level2_weight", thai_w) + c_bytes("thai_flags", thai_f))

    l0, l1, l2, l3 = czech
    t1, t2, like_low, like_high = win1250
    units = "extern const CzechUnit czech_units[5] = {\n%s\n};\n" % "\n".join(
        '    {"%s", {%d, %d, %d, %d}},' % u for u in czech_units())
    units += "extern const Win1250Unit win1250_units[5] = {\n%s\n};\n" % "\n".join(
        '    {"%s", %d, %d},' % u for u in win1250_units())
    emit("czech", "latin2_czech_cs (four levels) and cp1250_czech_cs (two levels).", [],
         c_bytes("to_unicode_latin2_czech", czech_uni, "uint16_t")
         + c_bytes("czech_level0", l0) + c_bytes("czech_level1", l1)
         + c_bytes("czech_level2", l2) + c_bytes("czech_level3", l3)
         + c_bytes("win1250_level0", t1) + c_bytes("win1250_level1", t2)
         + c_bytes("win1250_like_low", like_low) + c_bytes("win1250_like_high", like_high)
         + units)
    files["sbcs_tables.h"] = declarations(files)
    return files


def declarations(files):
    """One header declaring every generated table, so that the files can share them."""
    import re
    decls = []
    for name in sorted(files):
        for m in re.finditer(r"^extern const (.*?) = \{$", files[name], re.M):
            decls.append("extern const %s;" % m.group(1))
    return ("// Generated by tools/gen_8bit_tables.py: do not edit.\n"
            "// Declarations of the single-byte tables in charsets/data/.\n"
            "#pragma once\n"
            '#include "charsets/sbcs.h"\n\nnamespace quarn::tables {\n%s\n}  // namespace quarn::tables\n'
            % "\n".join(decls))


def german2_tables(to_uni):
    """combo1: the upper-case base letter without accent ('ÿ' to 'Y'), Æ/æ 0x5C, Ø/ø 0xD8,
    Þ/þ 0xDE, other bytes themselves; combo2: 'E' after Ä, Ö, Ü and 'S' after ß."""
    combo1, combo2 = list(range(256)), [0] * 256
    for b, u in enumerate(to_uni):
        if u == 0:
            continue
        ch = chr(u)
        if ch in "Ææ":
            combo1[b] = 0x5C
        elif ch in "Øø":
            combo1[b] = 0xD8
        elif ch in "Þþ":
            combo1[b] = 0xDE
        elif ch == "ß":
            combo1[b], combo2[b] = ord("S"), ord("S")
        elif unicodedata.category(ch)[0] == "L":
            base = unicodedata.normalize("NFD", ch)[0].upper()
            if len(base) == 1 and ord(base) < 0x80 and base.isalpha():
                combo1[b] = ord(base)
        if ch in "ÄäÖöÜü":
            combo2[b] = ord("E")
    return c_bytes("german2_combo1", combo1) + c_bytes("german2_combo2", combo2)


def main():
    check = "--check" in sys.argv[1:]
    files = generate()
    bad = False
    for name, text in files.items():
        path = os.path.join(OUT, name)
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                print("differs:", path)
                bad = True
        else:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
