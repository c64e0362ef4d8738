// The connection's character set: the choice made at connect and quarn_set_character_set.
#include <cstring>

#include <cstdio>

#include "charsets/registry.h"
#include "client/client.h"

namespace {

using quarn::ConnectionCharsetDirectory;

// A null directory means the one charsets_directory() reports at the time of the call, so such a
// caller must still hold its ConnectionCharsetDirectory.
void report_unknown_charset(QUARN *handle, const char *name, const char *directory) {
  char directory_text[CHARSETS_DIRECTORY_SIZE];
  if (directory == nullptr) {
    charsets_directory(directory_text);
    directory = directory_text;
  }
  set_quarn_extended_error(handle, CERR_CANT_READ_CHARSET, quarn::kSqlstateGeneral,
                           CERR_TEXT(CERR_CANT_READ_CHARSET), name, directory);
}

}  // namespace

extern "C" {

// Returns 0 with handle->charset set, or 1 with the error on the handle. A failed lookup or
// collation check ends in a null charset, which the one test after the block reports.
int init_character_set(QUARN *handle) {
  QUARN_OPTIONS &o = handle->options;
  const char *default_collation = nullptr;
  if (o.charset_name == nullptr) {
    o.charset_name = xo_strdup("latin1", XO_WARN_ON_ERROR);
    if (o.charset_name == nullptr) {
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);  // never fail silently
      return 1;
    }
    // Set only when no name was given: a name already in the options keeps the collation its own
    // lookup yields.
    default_collation = "latin1_swedish_ci";
  }
  {
    ConnectionCharsetDirectory directory(o.charset_dir);
    handle->charset = charset_by_charset_name(o.charset_name, CHARSET_PRIMARY, XO_WARN_ON_ERROR);
    if (handle->charset != nullptr && default_collation != nullptr) {
      CHARSET_INFO *collation = charset_by_collation_name(default_collation, XO_WARN_ON_ERROR);
      if (collation == nullptr) {
        handle->charset = nullptr;
      } else if (!same_charset(handle->charset, collation)) {
        xo_raise_formatted_error(1105, "COLLATION %s is not valid for CHARACTER SET %s", 0,
                                 default_collation, o.charset_name);
        handle->charset = nullptr;
      } else {
        handle->charset = collation;
      }
    }
  }
  if (handle->charset == nullptr) {
    report_unknown_charset(handle, o.charset_name, o.charset_dir);
    return 1;
  }
  return 0;
}

// The name must not be null. An unknown name fails before the server version is looked at; below
// 40100 a known one returns 0 with nothing sent and handle->charset unchanged.
int quarn_set_character_set(QUARN *handle, const char *name) {
  CHARSET_INFO *found = nullptr;
  {
    // The message names the directory in force: the connection's own when it has one.
    ConnectionCharsetDirectory directory(handle->options.charset_dir);
    // The length limit also bounds the statement: 10 characters of "SET NAMES ", at most 31 of
    // name and the terminator make 42 of the 64 bytes.
    if (strlen(name) < 32) found = charset_by_charset_name(name, CHARSET_PRIMARY, 0);
    if (found == nullptr) {
      report_unknown_charset(handle, name, nullptr);
      return static_cast<int>(handle->net.last_errno);
    }
  }
  if (quarn_get_server_version(handle) < 40100) return 0;
  char statement[64];
  int length = snprintf(statement, sizeof(statement), "SET NAMES %s", name);
  // The handle switches only after the server accepted the statement, so a failed query leaves the
  // previous character set in use.
  if (quarn_real_query(handle, statement, static_cast<uint32_t>(length)) == 0)
    handle->charset = found;
  return static_cast<int>(handle->net.last_errno);
}

}  // extern "C"
