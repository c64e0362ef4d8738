// Settings made before connecting: quarn_options, the init commands and quarn_ssl_set.
#include <cstring>

#include "client/client.h"

namespace {

// Replaces an owned option text with a copy of the argument (null stays null).
void replace_text(char *&slot, const void *argument) {
  // The slot owns its text, so the old one is released before it is overwritten. The argument must
  // therefore not be the slot's own text, which is gone by the time the copy is made.
  xo_no_flags_free(slot);
  slot = argument != nullptr ? xo_strdup(static_cast<const char *>(argument), XO_WARN_ON_ERROR)
                             : nullptr;
}

// Null reads as 0. The bytes are copied rather than read through a cast pointer, so the caller's
// number needs no particular alignment, but four bytes must be readable there.
uint32_t read_u32(const void *argument) {
  uint32_t value = 0;
  if (argument != nullptr) memcpy(&value, argument, sizeof(value));
  return value;
}

// Only the first byte counts, and null reads as 0.
char read_byte(const void *argument) {
  return argument != nullptr ? *static_cast<const char *>(argument) : 0;
}

}  // namespace

extern "C" {

// Appends a private copy of the text, creating the array on first use, so the caller may reuse its
// buffer. Returns 1 for a null text or when memory runs out.
int add_init_command(QUARN_OPTIONS *options, const char *text) {
  if (options->init_commands == nullptr) {
    auto *array = static_cast<DYNAMIC_ARRAY *>(xo_malloc(sizeof(DYNAMIC_ARRAY), XO_WARN_ON_ERROR));
    if (array == nullptr) return 1;
    init_dynamic_array(array, sizeof(char *), 0, 5);
    options->init_commands = array;
  }
  char *copy = text != nullptr ? xo_strdup(text, XO_WARN_ON_ERROR) : nullptr;
  // The elements are pointers, hence the address of the local. The array owns the text only once
  // the insert succeeds; until then it must be freed here.
  if (copy == nullptr || insert_dynamic(options->init_commands, &copy)) {
    xo_no_flags_free(copy);
    return 1;
  }
  return 0;
}

// What the argument points to depends on the option: a 32-bit number, a single byte or a text;
// some options ignore it. Returns 1 for an unknown option.
int quarn_options(QUARN *handle, uint32_t option, const void *argument) {
  QUARN_OPTIONS &o = handle->options;
  switch (option) {
    case QUARN_OPT_CONNECT_TIMEOUT:
      o.connect_timeout = read_u32(argument);
      break;
    case QUARN_OPT_COMPRESS:
      o.client_flag |= CAP_COMPRESS;
      o.compress = 1;
      break;
    case QUARN_OPT_NAMED_PIPE:
      o.protocol = QUARN_PROTOCOL_PIPE;
      break;
    case QUARN_OPT_INIT_COMMAND:
      add_init_command(&o, static_cast<const char *>(argument));
      break;
    case QUARN_OPT_READ_DEFAULT_FILE:
      replace_text(o.option_file, argument);
      break;
    case QUARN_OPT_READ_DEFAULT_GROUP:
      replace_text(o.option_group, argument);
      break;
    case QUARN_OPT_SET_CHARSET_DIR:
      replace_text(o.charset_dir, argument);
      break;
    case QUARN_OPT_SET_CHARSET_NAME:
      replace_text(o.charset_name, argument);
      break;
    case QUARN_OPT_LOCAL_INFILE:
      // Null means on. A pointer to 0 clears the flag and a pointer to 1 sets it;
      // read_query_result tests this bit before it serves a file request.
      if (argument == nullptr || read_u32(argument) != 0)
        o.client_flag |= CAP_LOCAL_FILES;
      else
        o.client_flag &= ~CAP_LOCAL_FILES;
      break;
    case QUARN_OPT_PROTOCOL:
      o.protocol = read_u32(argument);
      break;
    case QUARN_OPT_SHARED_MEMORY_BASE_NAME:
      // The default name must not reach the free inside replace_text, so the slot is emptied
      // first.
      if (quarn::is_default_shm_base_name(o.shared_memory_base_name))
        o.shared_memory_base_name = nullptr;
      replace_text(o.shared_memory_base_name, argument);
      break;
    case QUARN_OPT_READ_TIMEOUT:
      o.read_timeout = read_u32(argument);
      break;
    case QUARN_OPT_WRITE_TIMEOUT:
      o.write_timeout = read_u32(argument);
      break;
    case QUARN_OPT_METHOD_14:
    case QUARN_OPT_METHOD_15:
    case QUARN_OPT_METHOD_16:
      // The option number itself is the setting here; the argument is not read.
      o.methods_to_use = option;
      break;
    case QUARN_OPT_CLIENT_STRING:
      replace_text(o.client_string, argument);
      break;
    case QUARN_OPT_SECURE_AUTH:
      o.secure_auth = read_byte(argument);
      break;
    case QUARN_OPT_REPORT_DATA_TRUNCATION:
      o.report_data_truncation = read_byte(argument) != 0 ? 1 : 0;
      break;
    case QUARN_OPT_RECONNECT:
      handle->reconnect = read_byte(argument);
      break;
    case QUARN_OPT_SSL_VERIFY_SERVER_CERT:
      if (read_byte(argument) != 0)
        o.client_flag |= CAP_SSL_VERIFY_SERVER_CERT;
      else
        o.client_flag &= ~CAP_SSL_VERIFY_SERVER_CERT;
      break;
    case QUARN_OPT_SSL_MODE: {
      // Null becomes a value that the range check rejects. The check comes before the narrowing to
      // one byte, which would turn 256 into 0.
      uint32_t mode = argument != nullptr ? read_u32(argument) : 0xFFFFFFFFu;
      if (mode > QUARN_SSL_MODE_VERIFY_IDENTITY) return 1;  // an unknown mode changes nothing
      o.ssl_mode = static_cast<unsigned char>(mode);
      break;
    }
    default:
      return 1;
  }
  return 0;
}

// Replaces all five texts at once: a null argument clears an earlier value instead of keeping it.
xo_bool quarn_ssl_set(QUARN *handle, const char *key, const char *cert, const char *ca,
                      const char *capath, const char *cipher) {
  QUARN_OPTIONS &o = handle->options;
  replace_text(o.ssl_key, key);
  replace_text(o.ssl_cert, cert);
  replace_text(o.ssl_ca, ca);
  replace_text(o.ssl_capath, capath);
  replace_text(o.ssl_cipher, cipher);
  return 0;
}

}  // extern "C"
