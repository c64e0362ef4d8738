#include "client_options.h"

#include <stdio.h>
#include <string.h>

ClientSettings settings;

namespace {

enum {
  OPT_PROTOCOL_ID = 300, OPT_CONNECT_TIMEOUT_ID, OPT_INIT_COMMAND_ID, OPT_CHARSET_ID, OPT_DEFAULTS_FILE_ID,
  OPT_PRINT_DEFAULTS_ID, OPT_LOCAL_INFILE_ID, OPT_SSL_CA_ID, OPT_SSL_CAPATH_ID, OPT_SSL_CERT_ID, OPT_SSL_KEY_ID,
  OPT_SSL_CIPHER_ID, OPT_SSL_VERIFY_ID, OPT_SKIP_NAMES_ID, OPT_PASSWORD_ID, OPT_SSL_MODE_ID
};

char *ignored_text = nullptr;

#define TEXT(name, id, help, var) \
  {name, id, help, &(var), nullptr, nullptr, OPT_TYPE_STR, ARG_REQUIRED, 0, 0, 0, 0, 0, nullptr}
#define FLAG(name, id, help, var) \
  {name, id, help, &(var), nullptr, nullptr, OPT_TYPE_BOOL, ARG_NONE, 0, 0, 0, 0, 0, nullptr}

const OPTION_DEF options[] = {
    {"help", '?', "Display this help and exit.", nullptr, nullptr, nullptr, OPT_TYPE_NO_ARG, ARG_NONE, 0, 0, 0, 0, 0,
     nullptr},
    FLAG("batch", 'B', "Print results tab-separated, one row per line.", settings.batch),
    {"compress", 'C', "Use compression in the client/server protocol.", &settings.compress, nullptr, nullptr,
     OPT_TYPE_BOOL, ARG_NONE, 0, 0, 0, 0, 0, nullptr},
    {"connect-timeout", OPT_CONNECT_TIMEOUT_ID, "Seconds before a connection attempt is given up.",
     &settings.connect_timeout, nullptr, nullptr, OPT_TYPE_UINT, ARG_REQUIRED, 0, 0, 3600 * 24, 0, 0, nullptr},
    TEXT("database", 'D', "Database to use.", settings.database),
    TEXT("default-character-set", OPT_CHARSET_ID, "Character set of the connection.", settings.default_character_set),
    TEXT("defaults-file", OPT_DEFAULTS_FILE_ID, "Read only this option file (must be the first option).",
         ignored_text),
    TEXT("execute", 'e', "Run the statements and exit.", settings.execute),
    TEXT("host", 'h', "Connect to host.", settings.host),
    TEXT("init-command", OPT_INIT_COMMAND_ID, "Statement to run after connecting.", settings.init_command),
    {"local-infile", OPT_LOCAL_INFILE_ID, "Allow the server to ask for local files (LOAD DATA LOCAL).",
     &settings.local_infile, nullptr, nullptr, OPT_TYPE_BOOL, ARG_OPTIONAL, 0, 0, 0, 0, 0, nullptr},
    {"password", 'p',
     "Password to use when connecting. Without a value it is asked for on the terminal (never echoed).", nullptr,
     nullptr, nullptr, OPT_TYPE_STR, ARG_OPTIONAL, 0, 0, 0, 0, 0, nullptr},
    {"port", 'P', "Port number of the TCP/IP connection.", &settings.port, nullptr, nullptr, OPT_TYPE_UINT,
     ARG_REQUIRED, 0, 0, 65535, 0, 0, nullptr},
    {"print-defaults", OPT_PRINT_DEFAULTS_ID, "Print the options from option files and exit (must be the first option).",
     nullptr, nullptr, nullptr, OPT_TYPE_NO_ARG, ARG_NONE, 0, 0, 0, 0, 0, nullptr},
    TEXT("protocol", OPT_PROTOCOL_ID, "Connection protocol: tcp, socket, pipe or memory.", settings.protocol),
    FLAG("skip-column-names", 'N', "Do not print column names.", settings.skip_column_names),
    TEXT("ssl-ca", OPT_SSL_CA_ID, "File of trusted certificate authorities (TLS).", settings.ssl_ca),
    TEXT("ssl-capath", OPT_SSL_CAPATH_ID, "Directory of trusted certificate authorities (TLS).", settings.ssl_capath),
    TEXT("ssl-cert", OPT_SSL_CERT_ID, "Client certificate file (TLS).", settings.ssl_cert),
    TEXT("ssl-cipher", OPT_SSL_CIPHER_ID, "Allowed TLS ciphers.", settings.ssl_cipher),
    TEXT("ssl-key", OPT_SSL_KEY_ID, "Client key file (TLS).", settings.ssl_key),
    TEXT("ssl-mode", OPT_SSL_MODE_ID, "TLS mode: DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY.",
         settings.ssl_mode),
    FLAG("ssl-verify-server-cert", OPT_SSL_VERIFY_ID, "Check the server's certificate against its host name.",
         settings.ssl_verify_server_cert),
    FLAG("table", 't', "Print results as an aligned table (also in batch mode).", settings.table),
    TEXT("user", 'u', "User for the login.", settings.user),
    {"version", 'V', "Print the version and exit.", nullptr, nullptr, nullptr, OPT_TYPE_NO_ARG, ARG_NONE, 0, 0, 0, 0,
     0, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr},
};

xo_bool on_option(int id, const OPTION_DEF *, char *argument) {
  switch (id) {
    case '?':
      settings.help = true;
      break;
    case 'V':
      settings.version = true;
      break;
    case 'p':
      settings.password_given = true;
      if (argument) {
        settings.password = argument;
        settings.password_prompt = false;
        // Overwrite the text in the argument vector, so that process listings do not show it.
        for (char *c = argument; *c; c++) *c = 'x';
      } else {
        settings.password_prompt = true;
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

int parse_client_options(int *argc, char ***argv) { return handle_options(argc, argv, options, on_option); }

void print_usage(const char *program) {
  printf("%s: the Quarn command-line client, library %s\n", program, quarn_get_client_info());
  printf("Usage: %s [OPTIONS] [database]\n", program);
  printf("Statements come from --execute or from standard input, each ended by \";\".\n\n");
  printf("Default options are read from the groups [client] and [quarn] of the option files\n");
  printf("(--no-defaults, --defaults-file=, --defaults-extra-file= and --print-defaults must come first).\n\n");
  xo_print_help(options);
  xo_print_variables(options);
}
