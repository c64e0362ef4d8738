// read_default_options: the option names a connection recognises in option files, in their
// fixed order (the position is the option's code), and what each one sets.
#include "client/client_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "client/client.h"
#include "config/defaults_internal.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace {

const char *option_names[] = {"port",
                              "socket",
                              "compress",
                              "password",
                              "pipe",
                              "timeout",
                              "user",
                              "init-command",
                              "host",
                              "database",
                              "debug",
                              "return-found-rows",
                              "ssl-key",
                              "ssl-cert",
                              "ssl-ca",
                              "ssl-capath",
                              "character-sets-dir",
                              "default-character-set",
                              "interactive-timeout",
                              "connect-timeout",
                              "local-infile",
                              "disable-local-infile",
                              "replication-probe",
                              "enable-reads-from-master",
                              "repl-parse-query",
                              "ssl-cipher",
                              "max-allowed-packet",
                              "protocol",
                              "shared-memory-base-name",
                              "multi-results",
                              "multi-statements",
                              "multi-queries",
                              "secure-auth",
                              "report-data-truncation",
                              "ssl-mode",
                              nullptr};
const TYPELIB option_list = {35, "client options", option_names, nullptr};

const char *protocol_names[] = {"TCP", "SOCKET", "PIPE", "MEMORY", nullptr};
const TYPELIB protocol_list = {4, "protocols", protocol_names, nullptr};

// In the order of enum quarn_ssl_mode, from 1.
const char *ssl_mode_names[] = {"DISABLED",  "PREFERRED",       "REQUIRED",
                                "VERIFY_CA", "VERIFY_IDENTITY", nullptr};
const TYPELIB ssl_mode_list = {5, "TLS modes", ssl_mode_names, nullptr};

void warn_unknown_value(const char *option, const char *value) {
  char message[512];
  snprintf(message, sizeof message, "Unknown option to %s: %s", option, value);
  xo_raise_message(0, message, 0);
}

enum Code {
  kPort = 1,
  kSocket,
  kCompress,
  kPassword,
  kPipe,
  kTimeout,
  kUser,
  kInitCommand,
  kHost,
  kDatabase,
  kDebug,
  kReturnFoundRows,
  kSslKey,
  kSslCert,
  kSslCa,
  kSslCapath,
  kCharsetsDir,
  kDefaultCharset,
  kInteractiveTimeout,
  kConnectTimeout,
  kLocalInfile,
  kDisableLocalInfile,
  kReplicationProbe,
  kEnableReadsFromMaster,
  kReplParseQuery,
  kSslCipher,
  kMaxAllowedPacket,
  kProtocol,
  kSharedMemoryBaseName,
  kMultiResults,
  kMultiStatements,
  kMultiQueries,
  kSecureAuth,
  kReportDataTruncation,
  kSslMode
};

// Options whose effect needs a value.
bool needs_value(int code) {
  switch (code) {
    case kPort:
    case kSocket:
    case kPassword:
    case kTimeout:
    case kUser:
    case kInitCommand:
    case kHost:
    case kDatabase:
    case kSslKey:
    case kSslCert:
    case kSslCa:
    case kSslCapath:
    case kCharsetsDir:
    case kDefaultCharset:
    case kConnectTimeout:
    case kSslCipher:
    case kMaxAllowedPacket:
    case kProtocol:
    case kSharedMemoryBaseName:
    case kSslMode:
      return true;
    default:
      return false;
  }
}

uint32_t decimal(const char *value) { return static_cast<uint32_t>(strtol(value, nullptr, 10)); }

void replace_text(char **slot, const char *value) {
  xo_no_flags_free(*slot);
  *slot = xo_strdup(value, XO_WARN_ON_ERROR);
}

void apply(QUARN_OPTIONS *o, int code, const char *value) {
  switch (code) {
    case kPort:
      o->port = decimal(value);
      break;
    case kSocket:
      replace_text(&o->unix_socket, value);
      break;
    case kCompress:
      o->client_flag |= CAP_COMPRESS;
      o->compress = 1;
      break;
    case kPassword:
      replace_text(&o->password, value);
      break;
    case kPipe:
      o->protocol = QUARN_PROTOCOL_PIPE;
      if (value) o->connect_timeout = decimal(value);
      break;
    case kTimeout:
      o->connect_timeout = decimal(value);
      break;
    case kUser:
      replace_text(&o->user, value);
      break;
    case kInitCommand:
      add_init_command(o, value);
      break;
    case kHost:
      replace_text(&o->host, value);
      break;
    case kDatabase:
      replace_text(&o->db, value);
      break;
    case kDebug:
      break;  // the library keeps no debug trace
    case kReturnFoundRows:
      o->client_flag |= CAP_FOUND_ROWS;
      break;
    case kSslKey:
      replace_text(&o->ssl_key, value);
      break;
    case kSslCert:
      replace_text(&o->ssl_cert, value);
      break;
    case kSslCa:
      replace_text(&o->ssl_ca, value);
      break;
    case kSslCapath:
      replace_text(&o->ssl_capath, value);
      break;
    case kCharsetsDir:
      replace_text(&o->charset_dir, value);
      break;
    case kDefaultCharset:
      replace_text(&o->charset_name, value);
      break;
    case kInteractiveTimeout:
      o->client_flag |= CAP_INTERACTIVE;
      break;
    case kConnectTimeout:
      o->connect_timeout = decimal(value);
      break;
    case kLocalInfile:
      if (!value || decimal(value) != 0)
        o->client_flag |= CAP_LOCAL_FILES;
      else
        o->client_flag &= ~CAP_LOCAL_FILES;
      break;
    case kDisableLocalInfile:
      o->client_flag &= ~CAP_LOCAL_FILES;
      break;
    case kReplicationProbe:
      o->rpl_probe = 1;
      break;
    case kEnableReadsFromMaster:
      o->no_master_reads = 0;
      break;
    case kReplParseQuery:
      o->rpl_parse = 1;
      break;
    case kSslCipher:
      replace_text(&o->ssl_cipher, value);
      break;
    case kMaxAllowedPacket:
      o->max_allowed_packet = decimal(value);
      break;
    case kProtocol: {
      int protocol = find_keyword(value, &protocol_list, 0);
      if (protocol <= 0) {
        // Ending the application over a typo in an option file is not the library's to do:
        // the value is ignored and the user is told.
        warn_unknown_value("protocol", value);
        break;
      }
      o->protocol = static_cast<uint32_t>(protocol);
      break;
    }
    case kSharedMemoryBaseName:
      if (quarn::is_default_shm_base_name(o->shared_memory_base_name))
        o->shared_memory_base_name = nullptr;
      replace_text(&o->shared_memory_base_name, value);
      break;
    case kMultiResults:
      o->client_flag |= CAP_MULTI_RESULTS;
      break;
    case kMultiStatements:
    case kMultiQueries:
      o->client_flag |= CAP_MULTI_STATEMENTS | CAP_MULTI_RESULTS;
      break;
    case kSecureAuth:
      o->secure_auth = 1;
      break;
    case kReportDataTruncation:
      o->report_data_truncation = (!value || decimal(value) != 0) ? 1 : 0;
      break;
    case kSslMode: {
      int mode = find_keyword(value, &ssl_mode_list, 0);
      if (mode <= 0) {
        warn_unknown_value("ssl-mode", value);
        break;
      }
      o->ssl_mode = static_cast<unsigned char>(mode);
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" void read_default_options(QUARN_OPTIONS *options, const char *conf_file,
                                     const char *group) {
  const char *groups[] = {"client", group, nullptr};
  char program[] = "client";
  char *argv_in[] = {program, nullptr};
  int argc = 1;
  char **argv = argv_in;
  // A loader error does not stop the processing of what was read before it.
  if (quarn::cfg::load_defaults_quietly(conf_file ? conf_file : "xo", groups, &argc, &argv) == 2)
    return;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (strncmp(arg, "--", 2) != 0) continue;
    char name[256];
    const char *equals = strchr(arg, '=');
    size_t length = equals ? static_cast<size_t>(equals - arg - 2) : strlen(arg + 2);
    if (length >= sizeof name) continue;
    for (size_t k = 0; k < length; k++) name[k] = arg[2 + k] == '_' ? '-' : arg[2 + k];
    name[length] = '\0';
    int code = find_keyword(name, &option_list, FIND_KEYWORD_NO_REPLACE);
    if (code <= 0) continue;
    const char *value = equals ? equals + 1 : nullptr;
    if (!value && needs_value(code)) continue;
    apply(options, code, value);
  }
  free_defaults(argv);
}
