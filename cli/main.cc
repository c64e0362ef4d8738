// quarn: connects with the options from option files and the command line, runs the statements
// of --execute or of standard input, prints each result, and stops at the first error.
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <iostream>
#include <string>

#include "client_options.h"
#include "output.h"
#include "password.h"
#include "statements.h"

namespace {

bool stdin_is_terminal() {
#ifdef _WIN32
  // Only a console counts: _isatty also says yes for the NUL device and, under some command
  // shells, for a redirected file.
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

void print_error(QUARN *handle) {
  fprintf(stderr, "ERROR %u (%s): %s\n", quarn_errno(handle), quarn_sqlstate(handle), quarn_error(handle));
}

// The position (from 1) of a name in a keyword list, or 0.
uint32_t keyword_code(const char *name, const TYPELIB &list) {
  int code = find_keyword(name, &list, FIND_KEYWORD_NO_REPLACE);
  return code > 0 ? static_cast<uint32_t>(code) : 0;
}

uint32_t protocol_code(const char *name) {
  static const char *names[] = {"TCP", "SOCKET", "PIPE", "MEMORY", nullptr};
  static const TYPELIB list = {4, "protocols", names, nullptr};
  return keyword_code(name, list);
}

uint32_t ssl_mode_code(const char *name) {  // in the order of enum quarn_ssl_mode
  static const char *names[] = {"DISABLED", "PREFERRED", "REQUIRED", "VERIFY_CA", "VERIFY_IDENTITY", nullptr};
  static const TYPELIB list = {5, "TLS modes", names, nullptr};
  return keyword_code(name, list);
}

// Runs one statement and prints every result it produces; false after an error.
bool run(QUARN *handle, const std::string &statement, const OutputStyle &style) {
  if (quarn_real_query(handle, statement.data(), static_cast<uint32_t>(statement.size()))) {
    print_error(handle);
    return false;
  }
  for (;;) {
    if (QUARN_RES *result = quarn_store_result(handle)) {
      print_result(stdout, result, style);
      quarn_free_result(result);
    } else if (quarn_field_count(handle) != 0) {
      print_error(handle);
      return false;
    }
    int next = quarn_next_result(handle);
    if (next < 0) break;
    if (next > 0) {
      print_error(handle);
      return false;
    }
  }
  fflush(stdout);
  return true;
}

bool configure(QUARN *handle) {
  if (settings.compress) quarn_options(handle, QUARN_OPT_COMPRESS, nullptr);
  uint32_t local = settings.local_infile ? 1 : 0;
  quarn_options(handle, QUARN_OPT_LOCAL_INFILE, &local);
  if (settings.connect_timeout) quarn_options(handle, QUARN_OPT_CONNECT_TIMEOUT, &settings.connect_timeout);
  if (settings.init_command) quarn_options(handle, QUARN_OPT_INIT_COMMAND, settings.init_command);
  if (settings.default_character_set)
    quarn_options(handle, QUARN_OPT_SET_CHARSET_NAME, settings.default_character_set);
  if (settings.protocol) {
    uint32_t code = protocol_code(settings.protocol);
    if (!code) {
      fprintf(stderr, "quarn: unknown protocol '%s' (use tcp, socket, pipe or memory)\n", settings.protocol);
      return false;
    }
    quarn_options(handle, QUARN_OPT_PROTOCOL, &code);
  }
  if (settings.ssl_ca || settings.ssl_capath || settings.ssl_cert || settings.ssl_key || settings.ssl_cipher)
    quarn_ssl_set(handle, settings.ssl_key, settings.ssl_cert, settings.ssl_ca, settings.ssl_capath,
                  settings.ssl_cipher);
  if (settings.ssl_verify_server_cert) quarn_options(handle, QUARN_OPT_SSL_VERIFY_SERVER_CERT, &settings.ssl_verify_server_cert);
  if (settings.ssl_mode) {
    uint32_t mode = ssl_mode_code(settings.ssl_mode);
    if (!mode) {
      fprintf(stderr, "quarn: unknown TLS mode '%s' (use DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY)\n",
              settings.ssl_mode);
      return false;
    }
    quarn_options(handle, QUARN_OPT_SSL_MODE, &mode);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const char *groups[] = {"client", "quarn", nullptr};
  const char *program = "quarn";
  // With --print-defaults, load_defaults prints the arguments and ends the program (code 0).
  if (load_defaults("xo", groups, &argc, &argv)) return 1;
  char **defaults_vector = argv;
  int code = parse_client_options(&argc, &argv);
  if (code) {
    free_defaults(defaults_vector);
    return 1;
  }
  if (settings.help) {
    print_usage(program);
    free_defaults(defaults_vector);
    return 0;
  }
  if (settings.version) {
    printf("%s Ver 1.0 Distrib %s\n", program, quarn_get_client_info());
    free_defaults(defaults_vector);
    return 0;
  }
  if (argc > 0 && !settings.database) settings.database = argv[0];
  if (settings.password_prompt && !read_password("Enter password: ", &settings.password)) {
    fprintf(stderr, "quarn: no terminal to read the password from\n");
    free_defaults(defaults_vector);
    return 1;
  }

  QUARN *handle = quarn_init(nullptr);
  if (!handle) {
    fprintf(stderr, "quarn: out of memory\n");
    return 1;
  }
  int status = 0;
  if (!configure(handle)) {
    status = 1;
  } else if (!quarn_real_connect(handle, settings.host, settings.user,
                                 settings.password_given ? settings.password.c_str() : nullptr, settings.database,
                                 settings.port, nullptr, 0)) {
    print_error(handle);
    status = 1;
  } else {
    OutputStyle style{settings.table || !settings.batch, !settings.skip_column_names};
    StatementSplitter splitter;
    auto run_all = [&](const std::string &text, bool at_end) {
      for (const std::string &s : splitter.feed(text))
        if (!run(handle, s, style)) return false;
      if (at_end) {
        std::string last = splitter.rest();
        if (!last.empty() && !run(handle, last, style)) return false;
      }
      return true;
    };
    if (settings.execute) {
      if (!run_all(settings.execute, true)) status = 1;
    } else if (stdin_is_terminal()) {
      // At a terminal: a prompt, and an error does not end the session (the exit code tells).
      std::string line;
      fputs("quarn> ", stdout);
      fflush(stdout);
      while (std::getline(std::cin, line)) {
        if (!run_all(line + "\n", false)) status = 1;
        fputs(splitter.rest().empty() ? "quarn> " : "    -> ", stdout);
        fflush(stdout);
      }
      if (!run_all("", true)) status = 1;
      fputc('\n', stdout);
    } else {
      std::string line;
      bool ok = true;
      while (ok && std::getline(std::cin, line)) ok = run_all(line + "\n", false);
      if (ok) ok = run_all("", true);
      if (!ok) status = 1;
    }
  }
  // The password is not needed any more; wipe it before the memory goes back.
  std::fill(settings.password.begin(), settings.password.end(), '\0');
  quarn_close(handle);
  free_defaults(defaults_vector);
  return status;
}
