// The SQL tokenizer's byte classes, derived from a descriptor's character classes. The class
// numbers are the states of the server's tokenizer; the library only computes and keeps them.
#include "charsets/registry.h"
#include "runtime/memory.h"

namespace {

// The values are stored unchanged in lex_state_map, so renumbering one changes the state the
// tokenizer reads for every byte of that class.
enum LexClass : unsigned char {
  kChar = 1,
  kIdent = 2,
  kCmpOp = 8,
  kLongCmpOp = 9,
  kString = 10,
  kComment = 11,
  kNumberIdent = 14,
  kRealOrPoint = 16,
  kBool = 17,
  kEndOfQuery = 18,
  kEscape = 19,
  kLongComment = 20,
  kEndLongComment = 21,
  kSemicolon = 22,
  kSetVar = 23,
  kUserEnd = 24,
  kSkip = 26,
  kUserVariableDelimiter = 27,
  kHexNumber = 30,
  kBinNumber = 31,
  kIdentOrNchar = 32,
  kStringOrDelimiter = 33,
};

struct Override {
  unsigned char byte;
  unsigned char lex_class;
};

// Applied after the classes derived from ctype_map, so these bytes get the same state whatever a
// character set says about them; '_' is kIdent even where ctype_map does not call it a letter.
constexpr Override kOverrides[] = {
    {'$', kIdent},
    {'_', kIdent},
    {'\'', kString},
    {'.', kRealOrPoint},
    {'!', kCmpOp},
    {'=', kCmpOp},
    {'>', kCmpOp},
    {'<', kLongCmpOp},
    {'|', kBool},
    {'&', kBool},
    {'#', kComment},
    {';', kSemicolon},
    {':', kSetVar},
    {0, kEndOfQuery},
    {'\\', kEscape},
    {'/', kLongComment},
    {'*', kEndLongComment},
    {'@', kUserEnd},
    {'`', kUserVariableDelimiter},
    {'"', kStringOrDelimiter},
};

}  // namespace

extern "C" xo_bool build_tokenizer_maps(CHARSET_INFO *cs) {
  auto *state = static_cast<unsigned char *>(lifetime_alloc(256, 0));
  auto *ident = static_cast<unsigned char *>(lifetime_alloc(256, 0));
  if (state == nullptr || ident == nullptr) return 1;
  auto lead = cs->charset_ops != nullptr ? cs->charset_ops->lead_byte_len : nullptr;
  for (uint32_t c = 0; c < 256; c++) {
    // ctype_map has one slot ahead of byte 0, so byte 'A' (65) is read at index 66.
    unsigned char k = cs->ctype_map[c + 1];
    unsigned char lex;
    // The first test that holds wins: a byte that leads a multi-byte character becomes kIdent even
    // where ctype_map calls it a space.
    if (k & (CTYPE_UPPER | CTYPE_LOWER))
      lex = kIdent;
    else if (k & CTYPE_DIGIT)
      lex = kNumberIdent;
    else if (lead != nullptr && lead(cs, c) > 1)
      lex = kIdent;
    else if (k & CTYPE_SPACE)
      lex = kSkip;
    else
      lex = kChar;
    state[c] = lex;
  }
  for (const Override &o : kOverrides) state[o.byte] = o.lex_class;
  // This has to run before the literal prefixes go in: an 'x' classed as a letter is still kIdent
  // here and gets 1, although its state then becomes kHexNumber.
  for (uint32_t c = 0; c < 256; c++) {
    ident[c] = (state[c] == kIdent || state[c] == kNumberIdent) ? 1 : 0;
  }
  constexpr Override kLiteralPrefixes[] = {{'X', kHexNumber},    {'x', kHexNumber},
                                           {'B', kBinNumber},    {'b', kBinNumber},
                                           {'N', kIdentOrNchar}, {'n', kIdentOrNchar}};
  for (const Override &o : kLiteralPrefixes) state[o.byte] = o.lex_class;
  // Set only once both maps are complete; a failed allocation returns 1 and leaves the descriptor
  // unchanged.
  cs->lex_state_map = state;
  cs->lex_ident_map = ident;
  return 0;
}
