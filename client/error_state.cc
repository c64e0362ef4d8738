// The error state of a handle (number, message, SQLSTATE in its NET) and the library-wide slot
// used where no handle exists.
#include <cstring>

#include "client/client.h"
#include "platform/sockets.h"
#include "runtime/format.h"

extern "C" {

uint32_t quarn_global_errno = 0;
char quarn_global_error[NET_ERROR_MESSAGE_SIZE] = "";

// Cuts the text to fit and always terminates it; the target must have NET_ERROR_MESSAGE_SIZE
// bytes.
static void copy_message(char *to, const char *text) {
  size_t n = strlen(text);
  if (n > NET_ERROR_MESSAGE_SIZE - 1) n = NET_ERROR_MESSAGE_SIZE - 1;
  memcpy(to, text, n);
  to[n] = '\0';
}

static void copy_sqlstate(char *to, const char *sqlstate) {
  size_t n = strlen(sqlstate);
  if (n > NET_SQLSTATE_SIZE - 1) n = NET_SQLSTATE_SIZE - 1;
  memcpy(to, sqlstate, n);
  to[n] = '\0';
}

// With a null handle the error goes to the library-wide slot, which stores no SQLSTATE, so the
// sqlstate argument is ignored.
void set_quarn_error(QUARN *handle, uint32_t code, const char *sqlstate) {
  if (handle == nullptr) {
    quarn_global_errno = code;
    copy_message(quarn_global_error, CERR_TEXT(code));
    return;
  }
  handle->net.last_errno = code;
  copy_message(handle->net.last_error, CERR_TEXT(code));
  copy_sqlstate(handle->net.sqlstate, sqlstate);
}

// Unlike set_quarn_error this needs a real handle. The format must agree with the arguments that
// follow it.
void set_quarn_extended_error(QUARN *handle, uint32_t code, const char *sqlstate,
                              const char *format, ...) {
  va_list args;
  va_start(args, format);
  handle->net.last_errno = code;
  format_text_v(handle->net.last_error, NET_ERROR_MESSAGE_SIZE, format, args);
  va_end(args);
  copy_sqlstate(handle->net.sqlstate, sqlstate);
}

// Resets number, text and SQLSTATE together, so the three never describe different errors.
void net_clear_error(QUARN *handle) {
  handle->net.last_errno = 0;
  handle->net.last_error[0] = '\0';
  copy_sqlstate(handle->net.sqlstate, quarn::kSqlstateNone);
}

uint32_t quarn_errno(QUARN *handle) {
  return handle != nullptr ? handle->net.last_errno : quarn_global_errno;
}

// Returns the live buffer, not a copy: the next error overwrites it, and a handle's text must not
// be used after the handle is freed.
const char *quarn_error(QUARN *handle) {
  return handle != nullptr ? handle->net.last_error : quarn_global_error;
}

// Without a handle the answer is a constant, whatever error the global slot holds.
const char *quarn_sqlstate(QUARN *handle) {
  return handle != nullptr ? handle->net.sqlstate : quarn::kSqlstateNoConnection;
}

}  // extern "C"

namespace quarn {

void set_lost_connection_stage(QUARN *handle, const char *stage) {
  set_quarn_extended_error(handle, CERR_SERVER_LOST, kSqlstateGeneral,
                           CERR_TEXT(CERR_SERVER_LOST_EXTENDED), stage,
                           platform::socket_last_error());
}

}  // namespace quarn
