// The XML reader of definition files. It knows elements, attributes, text, comments, CDATA
// sections, processing instructions and declarations; it checks that elements close in order.
// Every read is bounded by the document's end.
#include "charsets/xml_reader.h"

#include <stdio.h>
#include <string.h>

namespace {

// The kinds are letters because scan returns the marks ? = / < > ! under their own character code
// as kind. A new value here must avoid those six codes.
enum TokenKind : int {
  kEnd = 'E',
  kString = 'S',
  kIdent = 'I',
  kCdata = 'D',
  kComment = 'C',
  kText = 'T',
  kUnknown = 'U',
};

// A view into the document without a terminating NUL, so its text must be used with its length.
// For strings and CDATA sections, begin and end leave out the delimiters.
struct Token {
  int kind;
  const char *begin;
  const char *end;
};

bool is_space(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }
// Takes an unsigned char because a plain char may be signed, and the test against 0x80 would then
// miss high bytes. Bytes from 0x80 up count as name characters without being decoded, so
// multi-byte names pass whole.
bool is_name_start(unsigned char c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}
bool is_name_char(unsigned char c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

bool starts_with(const char *p, const char *end, const char *text) {
  size_t n = strlen(text);
  return static_cast<size_t>(end - p) >= n && memcmp(p, text, n) == 0;
}

// Needs p at or before end: a negative distance cast to size_t would become a huge count. Returns
// null when the text does not occur.
const char *find(const char *p, const char *end, const char *text) {
  size_t n = strlen(text);
  for (; static_cast<size_t>(end - p) >= n; p++) {
    if (memcmp(p, text, n) == 0) return p;
  }
  return nullptr;
}

// Narrows the token's view and leaves the document untouched. A token of nothing but white space
// ends up empty, with begin equal to end.
void trim(const XML_READER *reader, Token *t) {
  if (reader->flags & XML_FLAG_NO_TRIM) return;
  while (t->begin < t->end && is_space(static_cast<unsigned char>(*t->begin))) t->begin++;
  while (t->end > t->begin && is_space(static_cast<unsigned char>(t->end[-1]))) t->end--;
}

const char *kind_text(int kind) {
  switch (kind) {
    case kEnd:
      return "END-OF-INPUT";
    case kString:
      return "STRING";
    case kIdent:
      return "IDENT";
    case kCdata:
      return "CDATA";
    case kComment:
      return "COMMENT";
    case kText:
      return "TEXT";
    case '!':
      return "'!'";
    case '/':
      return "'/'";
    case '<':
      return "'<'";
    case '=':
      return "'='";
    case '>':
      return "'>'";
    case '?':
      return "'?'";
    default:
      return "unknown token";
  }
}

// Returns the token at the cursor and moves the cursor past it. White space before a token is
// skipped, so callers that need leading space, such as the text branch of xml_read, must not come
// through here.
Token scan(XML_READER *reader) {
  const char *p = reader->cursor;
  const char *end = reader->end;
  while (p < end && is_space(static_cast<unsigned char>(*p))) p++;
  Token t{kEnd, p, p};
  if (p >= end) {
    reader->cursor = p;
    return t;
  }
  // The two long openers must be tested before the single marks, or "<!--" would come back as a
  // plain '<'. The search for the end starts after all four characters, so the dashes of "<!-->"
  // do not close the comment they open.
  if (starts_with(p, end, "<!--")) {
    const char *close = find(p + 4, end, "-->");
    reader->cursor = close != nullptr ? close + 3 : end;
    t = Token{kComment, p, reader->cursor};
    return t;
  }
  if (starts_with(p, end, "<![CDATA[")) {
    const char *content = p + 9;
    const char *close = find(content, end, "]]>");
    t = Token{kCdata, content, close != nullptr ? close : end};
    // An unclosed section runs to the end of the document, which keeps the cursor within bounds.
    // The content is returned without trimming, unlike strings and text.
    reader->cursor = close != nullptr ? close + 3 : end;
    return t;
  }
  if (strchr("?=/<>!", *p) != nullptr) {
    reader->cursor = p + 1;
    return Token{static_cast<unsigned char>(*p), p, p + 1};
  }
  if (*p == '"' || *p == '\'') {
    // Only the quote that opened the string ends it, so "it's" in double quotes stays one token.
    const char *q = p + 1;
    while (q < end && *q != *p) q++;
    t = Token{kString, p + 1, q};
    reader->cursor = q < end ? q + 1 : end;
    trim(reader, &t);
    return t;
  }
  if (is_name_start(static_cast<unsigned char>(*p))) {
    const char *q = p + 1;
    while (q < end && is_name_char(static_cast<unsigned char>(*q))) q++;
    reader->cursor = q;
    t = Token{kIdent, p, q};
    trim(reader, &t);
    return t;
  }
  // Consuming one byte even here means that the cursor moves on with each token before the end.
  reader->cursor = p + 1;
  return Token{kUnknown, p, p + 1};
}

// Returns 1 so that callers can pass the failure straight up. The message is cut to fit
// error_text.
int fail(XML_READER *reader, const char *format, const char *a = "", const char *b = "") {
  snprintf(reader->error_text, sizeof reader->error_text, format, a, b);
  return 1;
}

// Builds the message in two steps: with '>' wanted, the first yields "%s unexpected ('>' wanted)"
// and fail fills in the kind found. The wanted text becomes part of a format, so it must hold no
// percent sign.
int unexpected(XML_READER *reader, const Token &t, const char *wanted) {
  char format[64];
  snprintf(format, sizeof format, "%%s unexpected (%s wanted)", wanted);
  return fail(reader, format, kind_text(t.kind));
}

size_t path_length(const XML_READER *reader) {
  return static_cast<size_t>(reader->path_end - reader->path);
}

// The path's last '/', or null.
char *last_slash(XML_READER *reader) {
  // Walks back from the end and looks at p[-1], so it stops before leaving the buffer. For "a/b"
  // it returns the address of index 1.
  for (char *p = reader->path_end; p > reader->path; p--) {
    if (p[-1] == '/') return p - 1;
  }
  return nullptr;
}

// The last name of the path.
const char *last_name(XML_READER *reader) {
  const char *slash = last_slash(reader);
  return slash != nullptr ? slash + 1 : reader->path;
}

// A missing callback counts as success, and any nonzero result becomes 1, which stops the reading.
// The reader writes no message of its own in that case.
int call(XML_READER *reader, xml_callback_fn callback, const char *text, size_t length) {
  if (callback == nullptr) return 0;
  return callback(reader, text, length) != 0 ? 1 : 0;
}

// Appends a name to the path and then reports it, so on_enter already sees the new path. A
// top-level name gets no slash in front.
int open_name(XML_READER *reader, const char *name, size_t length) {
  size_t used = path_length(reader);
  size_t needed = used + (used > 0 ? 1 : 0) + length;
  // The >= keeps one byte for the NUL. Adding "cd" to "a/b" needs 3 + 1 + 2 = 6 characters, so the
  // buffer must hold at least 7.
  if (needed >= sizeof reader->path) return fail(reader, "To deep XML");
  if (used > 0) *reader->path_end++ = '/';
  memcpy(reader->path_end, name, length);
  reader->path_end += length;
  *reader->path_end = '\0';
  // With this flag the callback gets the bare name, which points into the document and has no NUL
  // after it; otherwise it gets the whole path.
  if (reader->flags & XML_FLAG_SKIP_PATH) return call(reader, reader->on_enter, name, length);
  return call(reader, reader->on_enter, reader->path, path_length(reader));
}

// Closes the innermost name; a closing tag (name != null) must carry that name.
int close_name(XML_READER *reader, const char *name, size_t length) {
  const char *open = last_name(reader);
  size_t open_length = static_cast<size_t>(reader->path_end - open);
  if (name != nullptr) {
    char given[32], wanted[32];
    // The precision does two jobs: it stops at the end of a name that has no NUL, and it limits
    // the copy to 31 characters plus the terminator.
    snprintf(given, sizeof given, "%.*s", static_cast<int>(length < 31 ? length : 31), name);
    if (path_length(reader) == 0) {
      return fail(reader, "'</%s>' unexpected (END-OF-INPUT wanted)", given);
    }
    if (open_length != length || memcmp(open, name, length) != 0) {
      snprintf(wanted, sizeof wanted, "%.*s", static_cast<int>(open_length < 31 ? open_length : 31),
               open);
      return fail(reader, "'</%s>' unexpected ('</%s>' wanted)", given, wanted);
    }
  }
  // on_leave runs before the path is shortened, so it sees the same path as on_enter did. The
  // order also matters because open points into that path.
  int result = (reader->flags & XML_FLAG_SKIP_PATH)
                   ? call(reader, reader->on_leave, name != nullptr ? name : open,
                          name != nullptr ? length : open_length)
                   : call(reader, reader->on_leave, reader->path, path_length(reader));
  // Cuts the last name off: "a/b/c" becomes "a/b", and a path without a slash becomes empty.
  char *slash = last_slash(reader);
  reader->path_end = slash != nullptr ? slash : reader->path;
  *reader->path_end = '\0';
  return result;
}

int report_value(XML_READER *reader, const char *text, size_t length) {
  return call(reader, reader->on_value, text, length);
}

// One tag after its '<'.
int read_tag(XML_READER *reader) {
  Token t = scan(reader);
  if (t.kind == '/') {
    Token name = scan(reader);
    if (name.kind != kIdent) return unexpected(reader, name, "ident");
    if (close_name(reader, name.begin, static_cast<size_t>(name.end - name.begin))) return 1;
    t = scan(reader);
  } else {
    bool declaration = false, instruction = false;
    if (t.kind == '!') {
      declaration = true;
      t = scan(reader);
    } else if (t.kind == '?') {
      instruction = true;
      t = scan(reader);
    }
    if (t.kind != kIdent) return unexpected(reader, t, "ident or '/'");
    // Set before open_name because on_enter runs inside that call and may read it.
    reader->node_kind = XML_NODE_ELEMENT;
    if (open_name(reader, t.begin, static_cast<size_t>(t.end - t.begin))) return 1;
    t = scan(reader);
    // A declaration may hold quoted strings that belong to no attribute; they are skipped without
    // a report. In an element or instruction such a string ends the loop and fails at the checks
    // below.
    while (t.kind == kIdent || (declaration && t.kind == kString)) {
      if (t.kind == kString) {
        t = scan(reader);
        continue;
      }
      Token name = t;
      t = scan(reader);
      size_t name_length = static_cast<size_t>(name.end - name.begin);
      if (t.kind == '=') {
        Token value = scan(reader);
        if (value.kind != kIdent && value.kind != kString) {
          return unexpected(reader, value, "ident or string");
        }
        reader->node_kind = XML_NODE_ATTRIBUTE;
        // An attribute is entered, valued and left like a small element: version="1.0" in an xml
        // instruction gives the path "xml/version" for all three calls. The null name closes it
        // without a comparison, since no closing tag exists.
        if (open_name(reader, name.begin, name_length) ||
            report_value(reader, value.begin, static_cast<size_t>(value.end - value.begin)) ||
            close_name(reader, nullptr, 0)) {
          return 1;
        }
        t = scan(reader);
      } else if (t.kind == kIdent) {
        reader->node_kind = XML_NODE_ATTRIBUTE;
        if (open_name(reader, name.begin, name_length) || close_name(reader, nullptr, 0)) return 1;
        t = scan(reader);
      }
    }
    // Decides whether the name stays open. A tag ending in '/', an instruction and a declaration
    // close at once; a plain opening tag leaves its name on the path for the later closing tag.
    if (t.kind == '/') {
      if (close_name(reader, nullptr, 0)) return 1;
      t = scan(reader);
    } else if (instruction) {
      if (t.kind != '?') return unexpected(reader, t, "'?'");
      if (close_name(reader, nullptr, 0)) return 1;
      t = scan(reader);
    } else if (declaration) {
      if (close_name(reader, nullptr, 0)) return 1;
    }
  }
  if (t.kind != '>') return unexpected(reader, t, "'>'");
  return 0;
}

}  // namespace

extern "C" {

void xml_reader_init(XML_READER *reader, const char *document, size_t length, int flags,
                     void *user_data, xml_callback_fn on_enter, xml_callback_fn on_value,
                     xml_callback_fn on_leave) {
  // Clearing everything also makes the path and the error text empty strings.
  memset(reader, 0, sizeof *reader);
  // Points into the reader's own buffer, so a bytewise copy of the reader would still refer to the
  // original. The document is not copied either and must outlive the reading.
  reader->path_end = reader->path;
  reader->begin = reader->cursor = document;
  reader->end = document + length;
  reader->flags = flags;
  reader->user_data = user_data;
  reader->on_enter = on_enter;
  reader->on_value = on_value;
  reader->on_leave = on_leave;
}

int xml_read(XML_READER *reader) {
  // Each pass handles one run of text, comment, CDATA section or tag. For "<a>x</a>" the calls are
  // enter "a", value "x", leave "a".
  while (reader->cursor < reader->end) {
    const char *p = reader->cursor;
    if (*p != '<') {
      const char *lt =
          static_cast<const char *>(memchr(p, '<', static_cast<size_t>(reader->end - p)));
      Token text{kText, p, lt != nullptr ? lt : reader->end};
      reader->cursor = text.end;
      Token trimmed = text;
      trim(reader, &trimmed);
      // Blank text between tags is dropped here, unless the no-trim flag keeps its white space and
      // so makes it nonempty.
      if (trimmed.end > trimmed.begin &&
          report_value(reader, trimmed.begin, static_cast<size_t>(trimmed.end - trimmed.begin))) {
        return 1;
      }
      continue;
    }
    Token t = scan(reader);
    if (t.kind == kComment) continue;
    if (t.kind == kCdata) {
      if (report_value(reader, t.begin, static_cast<size_t>(t.end - t.begin))) return 1;
      continue;
    }
    if (read_tag(reader)) return 1;
  }
  // Names left on the path are elements whose closing tag never came.
  if (path_length(reader) > 0) return fail(reader, "unexpected END-OF-INPUT");
  return 0;
}

}  // extern "C"
