// The registry of error-message ranges, the runtime's own messages 1 to 32, and the reporting
// calls that format a message and hand it to the error hook.
#include <stdio.h>
#include <string.h>

#include "runtime/format.h"
#include "runtime/runtime.h"

namespace {

constexpr size_t kMessageSize = 512;

// Entry i belongs to number XO_ERR_FIRST + i, so inserting or removing one renumbers all that
// follow. The conversions must match the arguments passed by the code that raises each number.
const char *runtime_messages[] = {
    "Can't create/write to file '%s' (Errcode: %d)",
    "Error reading file '%s' (Errcode: %d)",
    "Error writing file '%s' (Errcode: %d)",
    "Error on close of '%s' (Errcode: %d)",
    "Out of memory (Needed %u bytes)",
    "Error on delete of '%s' (Errcode: %d)",
    "Error on rename of '%s' to '%s' (Errcode: %d)",
    "",
    "Unexpected eof found when reading file '%s' (Errcode: %d)",
    "Can't lock file (Errcode: %d)",
    "Can't unlock file (Errcode: %d)",
    "Can't read dir of '%s' (Errcode: %d)",
    "Can't get stat of '%s' (Errcode: %d)",
    "Can't change size of file (Errcode: %d)",
    "Can't open stream from handle (Errcode: %d)",
    "Can't get working dirctory (Errcode: %d)",
    "Can't change dir to '%s' (Errcode: %d)",
    "Warning: '%s' had %d links",
    "Warning: %d files and %d streams is left open\n",
    ("Disk is full writing '%s' (Errcode: %d). Waiting for someone to free space... (Expect up "
     "to %d secs delay for server to continue after freeing disk space)"),
    "Can't create directory '%s' (Errcode: %d)",
    "Character set '%s' is not a compiled character set and is not specified in the '%s' file",
    "Out of resources when opening file '%s' (Errcode: %d)",
    "Can't read value for symlink '%s' (Error %d)",
    "Can't create symlink '%s' pointing at '%s' (Error %d)",
    "Error on realpath() on '%s' (Error %d)",
    "Can't sync file '%s' to disk (Errcode: %d)",
    "Collation '%s' is not a compiled collation and is not specified in the '%s' file",
    "File '%s' not found (Errcode: %d)",
    "File '%s' (fileno: %d) was not closed",
    "Can't change ownership of the file '%s' (Errcode: %d)",
    "Can't change permissions of the file '%s' (Errcode: %d)",
};
// Catches a missing or extra message, but not two that have changed places.
static_assert(sizeof(runtime_messages) / sizeof(runtime_messages[0]) ==
              XO_ERR_LAST - XO_ERR_FIRST + 1);

// Static head of the list, never freed. The nodes after it are kept in ascending order without
// overlaps, and the lookup relies on that.
XO_ERROR_RANGE runtime_range = {nullptr, runtime_messages, XO_ERR_FIRST, XO_ERR_LAST};

// The registered format of number, or null when none (or only an empty one) is registered.
const char *registered_format(int number) {
  // Stops at the first range that ends at or after number, which may still begin above it: with 1
  // to 32 and 100 to 120 registered, 50 stops at the second range and yields null, while 105
  // yields its entry 5.
  const XO_ERROR_RANGE *range = &runtime_range;
  while (range != nullptr && range->last < number) range = range->next;
  if (range == nullptr || number < range->first) return nullptr;
  const char *format = range->messages[number - range->first];
  return format != nullptr && *format != '\0' ? format : nullptr;
}

int format_and_raise(int number, const char *format, uint32_t message_flags, va_list arguments) {
  char message[kMessageSize];
  format_text_v(message, sizeof message, format, arguments);
  return error_hook(number, message, message_flags);
}

// The caller's variable arguments are not read here, since without a format their types are
// unknown.
int raise_unknown(int number, uint32_t message_flags) {
  char message[kMessageSize];
  format_text(message, sizeof message, "Unknown error %d", number);
  return error_hook(number, message, message_flags);
}

}  // namespace

extern "C" {

// Called without a null check, so a replacement must be a real function. Its return value becomes
// the result of the raising call.
xo_error_hook_t error_hook = xo_console_message;
xo_error_hook_t fatal_error_hook = xo_console_message;
const char *xo_progname = nullptr;

int xo_raise_error(int number, uint32_t message_flags, ...) {
  va_list arguments;
  va_start(arguments, message_flags);
  const int result = quarn::raise_error_v(number, message_flags, arguments);
  va_end(arguments);
  return result;
}

// The registry is not consulted: number only goes to the hook, and format needs no registration.
int xo_raise_formatted_error(int number, const char *format, uint32_t message_flags, ...) {
  va_list arguments;
  va_start(arguments, message_flags);
  const int result = format_and_raise(number, format, message_flags, arguments);
  va_end(arguments);
  return result;
}

// The text is passed on unformatted, so percent signs in it stay as they are and kMessageSize does
// not limit it.
int xo_raise_message(int number, const char *text, uint32_t message_flags) {
  return error_hook(number, text, message_flags);
}

// The messages array is not copied. It needs last - first + 1 entries and must outlive the
// registration.
int xo_register_errors(const char **messages, int first, int last) {
  if (messages == nullptr || first > last) return 1;
  auto *node = static_cast<XO_ERROR_RANGE *>(xo_malloc(sizeof(XO_ERROR_RANGE), XO_WARN_ON_ERROR));
  if (node == nullptr) return 1;
  node->messages = messages;
  node->first = first;
  node->last = last;
  XO_ERROR_RANGE **link = &runtime_range.next;
  // The runtime's own range is always the first node; nothing may overlap or precede it.
  if (first <= runtime_range.last) {
    xo_no_flags_free(node);
    return 1;
  }
  // Ranges are inclusive: a node ending exactly at `first` overlaps too.
  while (*link != nullptr && (*link)->last < first) link = &(*link)->next;
  // Every node before this one ends below first, so this is the nearest that could overlap. With
  // 200 to 299 registered, 150 to 199 is linked in front of it and 150 to 200 is refused.
  if (*link != nullptr && (*link)->first <= last) {
    xo_no_flags_free(node);
    return 1;
  }
  node->next = *link;
  *link = node;
  return 0;
}

// Both bounds must match a registration exactly; part of a range cannot be removed. The search
// starts after the head, so the runtime's own messages cannot be unregistered. The array is
// returned to the caller, who still owns it.
const char **xo_unregister_errors(int first, int last) {
  for (XO_ERROR_RANGE **link = &runtime_range.next; *link != nullptr; link = &(*link)->next) {
    XO_ERROR_RANGE *node = *link;
    if (node->first == first && node->last == last) {
      const char **messages = node->messages;
      *link = node->next;
      xo_no_flags_free(node);
      return messages;
    }
  }
  return nullptr;
}

// Frees the nodes but not the message arrays, which the registering code owns.
void xo_unregister_all_errors(void) {
  XO_ERROR_RANGE *node = runtime_range.next;
  while (node != nullptr) {
    XO_ERROR_RANGE *next = node->next;
    xo_no_flags_free(node);
    node = next;
  }
  runtime_range.next = nullptr;
}

int xo_console_message(int /*number*/, const char *text, uint32_t message_flags) {
  // Flushed first so that earlier program output appears before the message when both streams
  // share a terminal.
  fflush(stdout);
  if (message_flags & XO_MSG_BELL) fputc('\007', stderr);
  if (xo_progname != nullptr) {
    fputs(xo_progname, stderr);
    fputs(": ", stderr);
  }
  fputs(text, stderr);
  fputc('\n', stderr);
  fflush(stderr);
  return 0;
}

// Writes straight to stderr without calling error_hook, so a replaced hook does not see these
// reports. Levels other than warning and information get no prefix.
void xo_report(int level, const char *format, ...) {
  char message[kMessageSize];
  va_list arguments;
  va_start(arguments, format);
  format_text_v(message, sizeof message, format, arguments);
  va_end(arguments);
  if (level == XO_REPORT_WARNING) fputs("Warning: ", stderr);
  if (level == XO_REPORT_INFORMATION) fputs("Info: ", stderr);
  fputs(message, stderr);
  fputc('\n', stderr);
  fflush(stderr);
}

}  // extern "C"

namespace quarn {

// The caller starts and ends arguments. After a known number they have been consumed and must not
// be read again.
int raise_error_v(int number, uint32_t message_flags, va_list arguments) {
  const char *format = registered_format(number);
  if (format == nullptr) return raise_unknown(number, message_flags);
  return format_and_raise(number, format, message_flags, arguments);
}

}  // namespace quarn
