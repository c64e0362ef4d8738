#include "client_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "option_files.h"

ClientSettings settings;

namespace {

enum {
  OPT_PROTOCOL_ID = 300,
  OPT_CONNECT_TIMEOUT_ID,
  OPT_INIT_COMMAND_ID,
  OPT_CHARSET_ID,
  OPT_DEFAULTS_FILE_ID,
  OPT_PRINT_DEFAULTS_ID,
  OPT_LOCAL_INFILE_ID,
  OPT_SSL_CA_ID,
  OPT_SSL_CAPATH_ID,
  OPT_SSL_CERT_ID,
  OPT_SSL_KEY_ID,
  OPT_SSL_CIPHER_ID,
  OPT_SSL_VERIFY_ID,
  OPT_SKIP_NAMES_ID,
  OPT_PASSWORD_ID,
  OPT_RECONNECT_ID,
  OPT_PROMPT_ID,
  OPT_PAGER_ID,
  OPT_NO_HISTORY_ID,
  OPT_SHOW_WARNINGS_ID,
  OPT_DEFAULTS_EXTRA_FILE_ID,
  OPT_NO_DEFAULTS_ID,
  OPT_SSL_MODE_ID
};

char *ignored_text = nullptr;

#define TEXT(name, id, help, var) \
  { name, id, help, &(var), nullptr, nullptr, OPT_TYPE_STR, ARG_REQUIRED, 0, 0, 0, 0, 0, nullptr }
#define FLAG(name, id, help, var) \
  { name, id, help, &(var), nullptr, nullptr, OPT_TYPE_BOOL, ARG_NONE, 0, 0, 0, 0, 0, nullptr }
#define CALLBACK_ONLY(name, id, help, type, arg) \
  { name, id, help, nullptr, nullptr, nullptr, type, arg, 0, 0, 0, 0, 0, nullptr }

const OPTION_DEF options[] = {
    CALLBACK_ONLY("help", '?', "Display this help and exit.", OPT_TYPE_NO_ARG, ARG_NONE),
    FLAG("batch", 'B',
         "Print results tab-separated, one row per line, with no line editing or history.",
         settings.batch),
    FLAG("compress", 'C', "Use compression in the client/server protocol.", settings.compress),
    {"connect-timeout", OPT_CONNECT_TIMEOUT_ID, "Seconds before a connection attempt is given up.",
     &settings.connect_timeout, nullptr, nullptr, OPT_TYPE_UINT, ARG_REQUIRED, 0, 0, 3600 * 24, 0,
     0, nullptr},
    TEXT("database", 'D', "Database to use.", settings.database),
    TEXT("default-character-set", OPT_CHARSET_ID, "Character set of the connection.",
         settings.default_character_set),
    TEXT("defaults-extra-file", OPT_DEFAULTS_EXTRA_FILE_ID,
         "Read this option file after the others (must be first).", ignored_text),
    TEXT("defaults-file", OPT_DEFAULTS_FILE_ID,
         "Read only this option file (must be the first option).", ignored_text),
    TEXT("execute", 'e', "Run the statements and exit.", settings.execute),
    FLAG("force", 'f', "Go on after an error in a script (the exit code is still 1).",
         settings.force),
    TEXT("host", 'h', "Connect to host.", settings.host),
    TEXT("init-command", OPT_INIT_COMMAND_ID, "Statement to run after connecting.",
         settings.init_command),
    {"local-infile", OPT_LOCAL_INFILE_ID,
     "Allow the server to ask for local files (LOAD DATA LOCAL).", &settings.local_infile, nullptr,
     nullptr, OPT_TYPE_BOOL, ARG_OPTIONAL, 0, 0, 0, 0, 0, nullptr},
    CALLBACK_ONLY("no-defaults", OPT_NO_DEFAULTS_ID,
                  "Read no option file (must be the first option).", OPT_TYPE_NO_ARG, ARG_NONE),
    FLAG("no-history", OPT_NO_HISTORY_ID, "Do not write the history file.", settings.no_history),
    CALLBACK_ONLY("pager", OPT_PAGER_ID,
                  "Send results on a terminal through this pager (default $PAGER, else more). Off "
                  "by default.",
                  OPT_TYPE_STR, ARG_OPTIONAL),
    CALLBACK_ONLY("password", 'p',
                  "Password to use when connecting. Without a value it is asked for on the "
                  "terminal (never echoed).",
                  OPT_TYPE_STR, ARG_OPTIONAL),
    {"port", 'P', "Port number of the TCP/IP connection.", &settings.port, nullptr, nullptr,
     OPT_TYPE_UINT, ARG_REQUIRED, 0, 0, 65535, 0, 0, nullptr},
    CALLBACK_ONLY("print-defaults", OPT_PRINT_DEFAULTS_ID,
                  "Print the options from option files and exit (must be the first option).",
                  OPT_TYPE_NO_ARG, ARG_NONE),
    TEXT("prompt", OPT_PROMPT_ID,
         "The prompt: \\d is the database, \\h the host, \\u the user, \\\\ a backslash.",
         settings.prompt),
    TEXT("protocol", OPT_PROTOCOL_ID, "Connection protocol: tcp, socket, pipe or memory.",
         settings.protocol),
    FLAG("quick", 'q',
         "Print rows as they arrive instead of storing the result (table widths from the columns).",
         settings.quick),
    FLAG("raw", 'r', "Write values without escapes in tab-separated output.", settings.raw),
    CALLBACK_ONLY("reconnect", OPT_RECONNECT_ID,
                  "Reconnect once when the connection is lost (the default on a terminal; "
                  "--skip-reconnect: never).",
                  OPT_TYPE_BOOL, ARG_NONE),
    FLAG("show-warnings", OPT_SHOW_WARNINGS_ID, "Show the warnings of every statement.",
         settings.show_warnings),
    FLAG("skip-column-names", 'N', "Do not print column names.", settings.skip_column_names),
    TEXT("ssl-ca", OPT_SSL_CA_ID, "File of trusted certificate authorities (TLS).",
         settings.ssl_ca),
    TEXT("ssl-capath", OPT_SSL_CAPATH_ID, "Directory of trusted certificate authorities (TLS).",
         settings.ssl_capath),
    TEXT("ssl-cert", OPT_SSL_CERT_ID, "Client certificate file (TLS).", settings.ssl_cert),
    TEXT("ssl-cipher", OPT_SSL_CIPHER_ID, "Allowed TLS ciphers.", settings.ssl_cipher),
    TEXT("ssl-key", OPT_SSL_KEY_ID, "Client key file (TLS).", settings.ssl_key),
    TEXT("ssl-mode", OPT_SSL_MODE_ID,
         "TLS mode: DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY.",
         settings.ssl_mode),
    FLAG("ssl-verify-server-cert", OPT_SSL_VERIFY_ID,
         "Check the server's certificate against its host name.", settings.ssl_verify_server_cert),
    FLAG("table", 't', "Print results as an aligned table (also into a file or pipe).",
         settings.table),
    TEXT("user", 'u', "User for the login.", settings.user),
    FLAG("vertical", 'E', "Print each row as one line per column.", settings.vertical),
    CALLBACK_ONLY("version", 'V', "Print the version and exit.", OPT_TYPE_NO_ARG, ARG_NONE),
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
    case OPT_RECONNECT_ID:
      settings.reconnect_given = true;
      settings.reconnect = !argument || argument[0] != '0';
      break;
    case OPT_PAGER_ID:
      settings.pager_given = true;
      settings.pager = argument ? argument : "";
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

int parse_client_options(int *argc, char ***argv) {
  return handle_options(argc, argv, options, on_option);
}

void print_usage(const char *program) {
  printf("%s: the Quarn command-line client, library %s\n", program, quarn_get_client_info());
  printf("Usage: %s [OPTIONS] [database]\n\n", program);
  printf(
      "Statements come from --execute, from standard input or, on a terminal, from the line "
      "editor;\n"
      "each ends with \";\" (or the delimiter set with `delimiter`), \\g, or \\G for vertical "
      "output.\n"
      "Type `help` at the prompt for the client's own commands.\n\n");
  printf(
      "Default options are read from the groups [client] and [quarn] of these files, in this "
      "order\n"
      "(a later file wins; --no-defaults, --defaults-file=, --defaults-extra-file= and\n"
      "--print-defaults must come first):\n");
  for (const std::string &file : option_file_list()) printf("  %s\n", file.c_str());
  printf("  then the file given with --defaults-extra-file=\n\n");
  printf(
      "Environment variables:\n"
      "  QUARN_HOME          a directory searched for option files (above)\n"
      "  QUARN_GROUP_SUFFIX  also read the groups [client<suffix>] and [quarn<suffix>]\n"
      "  QUARN_PWD           the password when none is given\n"
      "  USER                the user name when none is given\n"
      "  QUARN_TCP_PORT      the default TCP port\n"
      "  QUARN_UNIX_PORT     the default local socket\n"
      "  QUARN_HISTFILE      the history file (default ~/.quarn_history); empty: no history\n"
      "  HOME                where ~/.quarn_history lives\n"
      "  PAGER               the pager of --pager without a value\n\n");
  xo_print_help(options);
  xo_print_variables(options);
}
