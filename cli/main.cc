// quarn: connects with the options from option files and the command line, then runs the
// statements of --execute, of a script on standard input, or of a person at the prompt.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#else
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client_options.h"
#include "connection.h"
#include "history.h"
#include "interrupt.h"
#include "line_input.h"
#include "password.h"
#include "shell.h"

namespace {

bool stdin_is_terminal() {
#ifdef _WIN32
  // Only a console counts: _isatty also says yes for the NUL device and, under some command
  // shells, for a redirected file.
  DWORD mode;
  // The call fails for a handle that is no console; the mode itself is not used.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

bool stdout_is_terminal() {
#ifdef _WIN32
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

OutputStyle output_style(bool to_terminal) {
  OutputStyle style;
  if (settings.vertical)
    style.mode = OutputMode::vertical;
  else if (settings.table || (to_terminal && !settings.batch))
    style.mode = OutputMode::table;
  else
    style.mode = OutputMode::tabbed;
  style.column_names = !settings.skip_column_names;
  style.raw = settings.raw;
  style.terminal = to_terminal;
  return style;
}

// The character set a terminal shows: utf8 when the terminal's locale (the console's output code
// page on Windows) is UTF-8, so that tables are measured in the characters it draws; null to leave
// the library's default. Output to a file or pipe keeps the library's default.
const char *terminal_character_set() {
#ifdef _WIN32
  return GetConsoleOutputCP() == 65001 ? "utf8" : nullptr;
#else
  setlocale(LC_CTYPE, "");
  const char *codeset = nl_langinfo(CODESET);
  return codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0) ? "utf8"
                                                                                    : nullptr;
#endif
}

std::string pager_command(bool interactive, bool to_terminal) {
  if (!settings.pager_given || !interactive || !to_terminal) return "";
  if (!settings.pager.empty()) return settings.pager;
  const char *pager = getenv("PAGER");
  return pager && *pager ? pager : "more";
}

}  // namespace

int main(int argc, char **argv) {
  const char *groups[] = {"client", "quarn", nullptr};
  const char *program = "quarn";
  // With --print-defaults, load_defaults prints the arguments and ends the program.
  if (load_defaults("xo", groups, &argc, &argv)) {
    free_defaults(argv);  // the vector holds what was read before the error
    return 1;
  }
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
  const bool to_terminal = stdout_is_terminal();
  const bool interactive = stdin_is_terminal() && !settings.execute && !settings.batch;
  static char terminal_charset[8];
  if (!settings.default_character_set && to_terminal) {
    if (const char *name = terminal_character_set()) {
      snprintf(terminal_charset, sizeof terminal_charset, "%s", name);
      settings.default_character_set = terminal_charset;
    }
  }
  if (settings.password_prompt && !read_password("Enter password: ", &settings.password)) {
    fprintf(stderr, "quarn: no terminal to read the password from\n");
    free_defaults(defaults_vector);
    return 1;
  }

  QUARN *handle = quarn_init(nullptr);
  if (!handle) {
    fprintf(stderr, "quarn: out of memory\n");
    free_defaults(defaults_vector);
    return 1;
  }
  xo_bool reconnect = (settings.reconnect_given ? settings.reconnect : interactive) ? 1 : 0;
  int status = 0;
  if (!configure_connection(handle)) {
    status = 1;
  } else if (quarn_options(handle, QUARN_OPT_RECONNECT, &reconnect),
             !connect_with_settings(handle, settings.database)) {
    fprintf(stderr, "ERROR %u (%s): %s\n", quarn_errno(handle), quarn_sqlstate(handle),
            quarn_error(handle));
    status = 1;
  } else {
    install_interrupt_handler(interactive);
    if (!to_terminal) setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    ShellMode mode;
    mode.interactive = interactive;
    mode.force = settings.force;
    mode.reconnect = reconnect;
    mode.show_warnings = settings.show_warnings;
    mode.quick = settings.quick;
    mode.pager = pager_command(interactive, to_terminal);
    mode.prompt = settings.prompt ? settings.prompt : "quarn [\\d]> ";
    mode.style = output_style(to_terminal);

    std::unique_ptr<HistoryFile> history;
    std::vector<std::string> entries;
    std::unique_ptr<LineInput> input;
    if (settings.execute) {
      input = text_input(settings.execute);
    } else if (interactive) {
      mode.history = true;
#ifdef _WIN32
      // The console keeps its own history of the session and cannot be given a file's.
      std::string path;
#else
      std::string path = settings.no_history ? "" : HistoryFile::default_path();
#endif
      if (!path.empty()) {
        history = std::make_unique<HistoryFile>();
        if (!history->open(path, &entries)) history.reset();
      }
      input = terminal_input(entries);
    } else {
      input = stream_input(stdin);
    }
    if (interactive) {
      printf(
          "quarn %s, connected to %s (connection id %u).\n"
          "Type 'help' or '\\h' for help, '\\c' or Ctrl-C to drop the statement being typed.\n\n",
          quarn_get_client_info(), quarn_get_server_info(handle), quarn_thread_id(handle));
      fflush(stdout);
    }
    Shell shell(handle, mode, history.get());
    Shell::End end = shell.run(*input, "");
    if (interactive) {
      printf("%sBye\n", end == Shell::End::quit ? "" : "\n");
    }
    fflush(stdout);
    if (shell.had_error()) status = 1;
  }
  // The password is not needed any more; wipe it before the memory goes back.
  std::fill(settings.password.begin(), settings.password.end(), '\0');
  quarn_close(handle);
  free_defaults(defaults_vector);
  return status;
}
