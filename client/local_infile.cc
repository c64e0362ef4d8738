// Local file upload: the server names a file in its reply to a query and the client streams
// that file back in packets of the packet buffer's size, ending with an empty packet. The data
// comes through four replaceable operations; the defaults read a file of the local system.
#include <stdio.h>
#include <string.h>

#include "client/client.h"
#include "net/packet.h"
#include "runtime/file.h"
#include "runtime/format.h"
#include "runtime/memory.h"
#include "runtime/path.h"
#include "runtime/runtime.h"

namespace {

constexpr unsigned kMessageSize = 512;

// The default operations' context.
struct DefaultContext {
  int file;          // negative when not open
  int error_number;  // 0, or the error to report
  char *file_name;   // own copy of the name the server asked for
  char message[kMessageSize];
};

int default_init(void **context, const char *name, void *) {
  auto *c = static_cast<DefaultContext *>(xo_malloc(sizeof(DefaultContext), 0));
  *context = c;
  if (!c) return 1;
  c->file = -1;
  c->error_number = 0;
  c->message[0] = '\0';
  c->file_name = xo_strdup(name, 0);
  // A leading "~" of the directory part stands for the home directory.
  char path[XO_PATH_SIZE];
  format_file_name(path, name, "", "", XO_UNPACK_FILENAME);
  // The file layer opens untranslated (binary) on every system and registers the name.
  c->file = xo_open(path, XO_O_RDONLY, 0);
  if (c->file < 0) {
    const int system_error = quarn::thread_error_code();
    c->error_number = system_error;
    format_text(c->message, sizeof c->message, "File '%s' not found (Errcode: %d)", path,
                system_error);
    return 1;
  }
  return 0;
}

int default_read(void *context, char *buffer, unsigned int size) {
  auto *c = static_cast<DefaultContext *>(context);
  const size_t n = xo_read(c->file, reinterpret_cast<unsigned char *>(buffer), size, 0);
  if (n == XO_FILE_ERROR) {
    c->error_number = 2;
    format_text(c->message, sizeof c->message, "Error reading file '%s' (Errcode: %d)",
                c->file_name ? c->file_name : "", quarn::thread_error_code());
    return -1;
  }
  return static_cast<int>(n);
}

void default_end(void *context) {
  auto *c = static_cast<DefaultContext *>(context);
  if (!c) return;
  if (c->file >= 0) xo_close(c->file, XO_WARN_ON_ERROR);
  xo_no_flags_free(c->file_name);
  xo_no_flags_free(c);
}

int default_error(void *context, char *message, unsigned int capacity) {
  auto *c = static_cast<DefaultContext *>(context);
  if (!capacity) return c ? c->error_number : CERR_OUT_OF_MEMORY;
  if (!c) {
    snprintf(message, capacity, "%s", client_errors[CERR_OUT_OF_MEMORY - CERR_MIN_ERROR]);
    return CERR_OUT_OF_MEMORY;
  }
  snprintf(message, capacity, "%s", c->message);
  return c->error_number;
}

// The end of the upload; the server waits for it whatever happened before.
bool send_end_packet(NET *net) {
  static const unsigned char nothing[1] = {0};
  bool ok = !net_write(net, nothing, 0);
  return !net_flush(net) && ok;
}

}  // namespace

extern "C" void quarn_set_local_infile_default(QUARN *handle) {
  handle->options.local_infile_init = default_init;
  handle->options.local_infile_read = default_read;
  handle->options.local_infile_end = default_end;
  handle->options.local_infile_error = default_error;
}

extern "C" void quarn_set_local_infile_handler(QUARN *handle,
                                               int (*init)(void **, const char *, void *),
                                               int (*read)(void *, char *, unsigned int),
                                               void (*end)(void *),
                                               int (*error)(void *, char *, unsigned int),
                                               void *userdata) {
  handle->options.local_infile_init = init;
  handle->options.local_infile_read = read;
  handle->options.local_infile_end = end;
  handle->options.local_infile_error = error;
  handle->options.local_infile_userdata = userdata;
}

extern "C" xo_bool handle_local_infile(QUARN *handle, const char *name) {
  QUARN_OPTIONS &o = handle->options;
  NET *net = &handle->net;
  if (!o.local_infile_init || !o.local_infile_read || !o.local_infile_end || !o.local_infile_error)
    quarn_set_local_infile_default(handle);

  // Chunks of the packet buffer's size (less the header room), in multiples of 4096.
  uint32_t chunk = (net->max_packet + 4079u) & ~4095u;
  if (chunk == 0) chunk = 4096;
  auto *buffer = static_cast<char *>(xo_malloc(chunk, 0));
  if (!buffer) {
    // The server still gets its answer, so that its reply can be read and the connection
    // stays usable.
    send_end_packet(net);
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return 1;
  }

  xo_bool result = 0;
  void *context = nullptr;
  if (o.local_infile_init(&context, name, o.local_infile_userdata)) {
    send_end_packet(net);
    strcpy(net->sqlstate, quarn::kSqlstateGeneral);
    net->last_error[0] = '\0';
    net->last_errno = static_cast<uint32_t>(
        o.local_infile_error(context, net->last_error, NET_ERROR_MESSAGE_SIZE - 1));
    net->last_error[NET_ERROR_MESSAGE_SIZE - 1] = '\0';
    result = 1;
  } else {
    int n;
    bool lost = false;
    while ((n = o.local_infile_read(context, buffer, chunk)) > 0) {
      if (static_cast<uint32_t>(n) > chunk)
        n = static_cast<int>(chunk);  // never more than the buffer holds
      if (net_write(net, reinterpret_cast<unsigned char *>(buffer), static_cast<size_t>(n))) {
        lost = true;
        break;
      }
    }
    if (lost || !send_end_packet(net)) {
      set_quarn_error(handle, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
      result = 1;
    } else if (n < 0) {
      net->last_error[0] = '\0';
      net->last_errno = static_cast<uint32_t>(
          o.local_infile_error(context, net->last_error, NET_ERROR_MESSAGE_SIZE - 1));
      net->last_error[NET_ERROR_MESSAGE_SIZE - 1] = '\0';
      result = 1;
    }
  }
  o.local_infile_end(context);
  xo_no_flags_free(buffer);
  return result;
}
