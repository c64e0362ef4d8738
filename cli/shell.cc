/*
 * Runs the statements and client commands that arrive line by line from a LineInput. run feeds
 * each line to a StatementReader and passes the finished items to run_item, which sends SQL to
 * run_statement and commands to run_command; a source command calls run again on its file, so
 * scripts nest. The delimiter, the mode, the cached database name and the lost_ flag belong to the
 * shell and carry over between nested runs. Errors are remembered in had_error_, while run_item
 * decides whether they end the input.
 */
#include "shell.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <vector>

#include "client_options.h"
#include "display_width.h"
#include "history.h"
#include "interrupt.h"
#include "value_text.h"

namespace {

// Each level holds an open file and another call of run on the stack, so a file that sources
// itself has to be stopped somewhere.
constexpr int kMaxSourceDepth = 16;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string plural(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string warnings_part(uint32_t warnings) {
  return warnings ? ", " + plural(warnings, "warning", "warnings") : "";
}

std::string timing(double seconds) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, " (%.3f sec)", seconds);
  return buffer;
}

// A name given to `use`, without the quotes or backquotes around it.
std::string unquoted(std::string name) {
  // Only a matching pair is removed: `db` becomes db, while a lone quote or an unequal pair stays
  // as typed.
  if (name.size() >= 2 && (name[0] == '`' || name[0] == '\'' || name[0] == '"') &&
      name.back() == name[0])
    name = name.substr(1, name.size() - 2);
  return name;
}

bool connection_lost(unsigned error) { return error == 2006 || error == 2013; }

// Ignores case and wants the word to end there: "use" and "USE `db`" match USE, "useful" does not.
// Leading blanks are not skipped.
bool starts_with_word(const std::string &text, const char *word) {
  size_t n = strlen(word);
  return text.size() >= n && strncasecmp(text.c_str(), word, n) == 0 &&
         (text.size() == n || !isalnum(static_cast<unsigned char>(text[n])));
}

// Server texts (errors, info) are shown escaped on a terminal, like values.
std::string safe_text(const char *text, bool terminal) {
  if (!text) return "";
  // Files and pipes get the bytes exactly as the server sent them.
  if (!terminal) return text;
  EscapeRule rule;
  rule.controls = true;
  std::string out;
  ValueEscaper(rule, TextEncoding::single_byte).append(&out, text, strlen(text));
  return out;
}

bool stderr_is_terminal() {
#ifdef _WIN32
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(2) != 0;
#endif
}

}  // namespace

Shell::Shell(QUARN *handle, const ShellMode &mode, HistoryFile *history)
    : handle_(handle), mode_(mode), history_(history) {}

// Takes the error from the handle, so it has to run before another call on the handle replaces it.
// A sourced file is named with its line, other input that is not interactive gets the line alone,
// and the prompt gets neither.
void Shell::report_error(int line, const std::string &file_name) {
  had_error_ = true;
  std::string where;
  if (!file_name.empty())
    where = " at line " + std::to_string(line) + " in file '" + file_name + "'";
  else if (!mode_.interactive)
    where = " at line " + std::to_string(line);
  // Flushing first puts earlier results ahead of the error when both streams go to the same place.
  fflush(stdout);
  fprintf(stderr, "ERROR %u (%s)%s: %s\n", quarn_errno(handle_), quarn_sqlstate(handle_),
          where.c_str(), safe_text(quarn_error(handle_), stderr_is_terminal()).c_str());
  fflush(stderr);
  // A reconnect the library tried by itself and failed (the server still down, say) leaves the
  // handle without a connection under a connect error: the next statement says it reconnects.
  if (connection_lost(quarn_errno(handle_)) || handle_->net.vio == nullptr) lost_ = true;
}

// Asks the server once and then answers from database_. The flag is set before the query, so a
// failure leaves an empty name that is not asked for again until something clears the flag. While
// the connection is lost no query is sent and the last known name is returned.
std::string Shell::current_database() {
  if (!database_known_ && !lost_) {
    database_known_ = true;
    database_.clear();
    if (quarn_query(handle_, "SELECT DATABASE()") == 0) {
      if (QUARN_RES *r = quarn_store_result(handle_)) {
        QUARN_ROW row = quarn_fetch_row(r);
        // A null value leaves the name empty, which the prompt shows as (none).
        if (row && row[0]) database_ = row[0];
        quarn_free_result(r);
      }
    }
  }
  return database_;
}

// Within an unfinished statement the prompt shows what is still open: a quote, a comment, or just
// the statement. These prompts are all seven characters wide, so the typed lines align. Otherwise
// the prompt setting is expanded.
std::string Shell::prompt_text(const StatementReader &reader) const {
  if (reader.pending() || reader.open_quote()) {
    switch (reader.open_quote()) {
      case '\'':
        return "    '> ";
      case '"':
        return "    \"> ";
      case '`':
        return "    `> ";
      case '*':
        return "   /*> ";
      default:
        return "    -> ";
    }
  }
  const std::string &p = mode_.prompt;
  std::string out;
  for (size_t i = 0; i < p.size(); i++) {
    // A backslash at the very end has no letter after it and is printed as it is.
    if (p[i] != '\\' || i + 1 == p.size()) {
      out += p[i];
      continue;
    }
    char c = p[++i];
    switch (c) {
      case 'd':
        // The condition is evaluated first, so database_ has been refreshed by the time it is
        // read. The cast is needed because filling the cache changes the shell inside a const
        // method, and it means that drawing a prompt can send a query.
        out += const_cast<Shell *>(this)->current_database().empty() ? "(none)" : database_;
        break;
      case 'h':
        out += settings.host ? settings.host : "localhost";
        break;
      case 'u':
        out += settings.user ? settings.user : (getenv("USER") ? getenv("USER") : "");
        break;
      case '\\':
        out += '\\';
        break;
      case '_':
        out += ' ';
        break;
      default:
        // An unknown letter keeps its backslash, so a typing mistake in the setting stays visible.
        out += '\\', out += c;
    }
  }
  return safe_text(out.c_str(), true);
}

// Gives the stream for one statement's output, which must go back through close_output. The flush
// keeps text already printed from appearing after the pager has started. If the pager cannot
// start, the output goes to stdout.
FILE *Shell::open_output() {
  if (mode_.pager.empty()) return stdout;
  fflush(stdout);
  FILE *pager = pager_.open(mode_.pager);
  return pager ? pager : stdout;
}

void Shell::close_output(FILE *out) {
  // The stream itself is tested rather than the pager setting, since open_output may have fallen
  // back to stdout.
  if (out == stdout) {
    fflush(stdout);
    return;
  }
  pager_.close(out);
}

// True also when reconnecting is switched off: the statement is then sent anyway and any failure
// is reported in the usual way.
bool Shell::reconnect_if_lost() {
  if (!lost_ || !mode_.reconnect) return true;
  // Cleared before the ping because current_database sends no query while it is set; a failed ping
  // sets it again.
  lost_ = false;
  fprintf(stderr, "No connection. Trying to reconnect...\n");
  if (quarn_ping(handle_) != 0) {
    fprintf(stderr, "ERROR %u (%s): %s\n", quarn_errno(handle_), quarn_sqlstate(handle_),
            quarn_error(handle_));
    lost_ = true;
    had_error_ = true;
    return false;
  }
  // The new session need not have the same database selected, so the cached name is dropped and
  // asked for again.
  database_known_ = false;
  std::string db = current_database();
  fprintf(stderr, "Connection id:    %u\nCurrent database: %s\n\n", quarn_thread_id(handle_),
          db.empty() ? "*** NONE ***" : db.c_str());
  return true;
}

// A failure here is silent and leaves the outcome of the statement as it was.
void Shell::show_warnings(FILE *out) {
  if (quarn_query(handle_, "SHOW WARNINGS") != 0) return;
  QUARN_RES *r = quarn_store_result(handle_);
  if (!r) return;
  while (QUARN_ROW row = quarn_fetch_row(r)) {
    // Three columns are read below, so a narrower result is not touched.
    if (quarn_num_fields(r) < 3) break;
    fprintf(out, "%s (Code %s): %s\n", row[0] ? row[0] : "", row[1] ? row[1] : "",
            safe_text(row[2], mode_.style.terminal).c_str());
  }
  quarn_free_result(r);
}

// Runs one statement and prints each of its results; false after an error.
bool Shell::run_statement(const std::string &text, bool vertical, int line,
                          const std::string &file_name) {
  // Done before the pager is opened and before the connection id is read: a failed reconnect
  // starts no pager, and statement_started gets the id of the new connection.
  if (!reconnect_if_lost()) return false;
  OutputStyle style = mode_.style;
  if (vertical) style.mode = OutputMode::vertical;
  TextEncoding encoding = encoding_of_charset_name(quarn_character_set_name(handle_));
  FILE *out = open_output();
  auto start = std::chrono::steady_clock::now();
  // statement_started and statement_ended enclose the query and the printing of all its results.
  // The loop is left only through its condition or a break, so statement_ended is always reached.
  statement_started(quarn_thread_id(handle_));
  bool ok = quarn_real_query(handle_, text.data(), static_cast<uint32_t>(text.size())) == 0;
  uint32_t last_warnings = 0;
  // One pass for each result. Columns mean rows to print; no columns mean a statement that only
  // reports how many rows it affected.
  while (ok) {
    if (quarn_field_count(handle_) != 0) {
      // Only a table needs all values beforehand, for its widths. Quick mode gives up exact widths
      // in return for not holding the whole result in memory.
      bool stored = style.mode == OutputMode::table && !mode_.quick;
      QUARN_RES *result = stored ? quarn_store_result(handle_) : quarn_use_result(handle_);
      if (!result) {
        ok = false;
        break;
      }
      uint64_t rows = print_result(out, result, stored, style, encoding, cancel_flag());
      // Fetching ends with a null row both after the last row and on an error in a streamed
      // result; the error number, read before the result is freed, tells the two apart.
      bool failed = quarn_errno(handle_) != 0;
      quarn_free_result(result);
      if (failed) {
        ok = false;
        break;
      }
      uint32_t warnings = quarn_warning_count(handle_);
      if (mode_.interactive) {
        if (rows == 0)
          fprintf(out, "Empty set%s%s\n\n", warnings_part(warnings).c_str(),
                  timing(seconds_since(start)).c_str());
        else
          fprintf(out, "%s in set%s%s\n\n", plural(rows, "row", "rows").c_str(),
                  warnings_part(warnings).c_str(), timing(seconds_since(start)).c_str());
      }
      // Each result overwrites the count, so after the loop it describes the last one.
      last_warnings = warnings;
    } else {
      uint32_t warnings = quarn_warning_count(handle_);
      if (mode_.interactive) {
        uint64_t affected = quarn_affected_rows(handle_);
        fprintf(out, "Query OK, %s affected%s%s\n", plural(affected, "row", "rows").c_str(),
                warnings_part(warnings).c_str(), timing(seconds_since(start)).c_str());
        if (const char *info = quarn_info(handle_))
          fprintf(out, "%s\n", safe_text(info, mode_.style.terminal).c_str());
        fputc('\n', out);
      }
      last_warnings = warnings;
    }
    // The clock restarts here, so each further result shows its own time and not the sum.
    start = std::chrono::steady_clock::now();
    int next = quarn_next_result(handle_);
    // Below zero there are no more results, zero means another is ready, and above zero the next
    // one failed, which ends the loop through ok.
    if (next < 0) break;
    if (next > 0) ok = false;
  }
  bool cancelled = statement_ended();
  // Runs before close_output, so the warnings land in the same pager as the rows.
  if (ok && mode_.show_warnings && last_warnings) show_warnings(out);
  close_output(out);
  if (cancelled) {
    fprintf(stderr, "Query aborted by Ctrl+C\n");
    fflush(stderr);
    if (!mode_.interactive) had_error_ = true;
    // At the prompt a cancelled statement does not count as an error. In a script it does, and the
    // false return ends the run unless force is set.
    return mode_.interactive;
  }
  // Comes after close_output, which waits for the pager, so the message is not lost behind the
  // pager's screen.
  if (!ok) report_error(line, file_name);
  // A statement may change the current database (USE as SQL, DROP DATABASE).
  if (starts_with_word(text, "USE") || starts_with_word(text, "DROP")) database_known_ = false;
  return ok;
}

void Shell::print_help() {
  printf(
      "The client's own commands (each at the start of a line; a backslash form works anywhere):\n"
      "  ?          (\\?)  this text\n"
      "  help       (\\h)  this text\n"
      "  quit, exit (\\q)  leave (Ctrl-D at the prompt too)\n"
      "  use DB     (\\u)  make DB the current database\n"
      "  source F   (\\.)  run the statements of file F\n"
      "  delimiter X (\\d) end statements with X instead of \"%s\"\n"
      "  status     (\\s)  the connection, the server and the session\n"
      "  warnings   (\\W)  show the warnings of every statement\n"
      "  nowarning  (\\w)  show only how many warnings there were\n"
      "             (\\g)  end the statement (as the delimiter does)\n"
      "             (\\G)  end the statement and show its rows vertically\n"
      "             (\\c)  drop the statement being typed (Ctrl-C too)\n"
      "Ctrl-C while a statement runs asks the server to stop it.\n",
      delimiter_.c_str());
}

// The database and user are queried before anything is printed; when a query fails, its field is
// simply empty.
void Shell::print_status() {
  std::string db = current_database();
  std::string user;
  if (quarn_query(handle_, "SELECT USER()") == 0) {
    if (QUARN_RES *r = quarn_store_result(handle_)) {
      QUARN_ROW row = quarn_fetch_row(r);
      if (row && row[0]) user = row[0];
      quarn_free_result(r);
    }
  }
  const char *cipher = quarn_get_ssl_cipher(handle_);
  const char *statistics = quarn_stat(handle_);
  std::string stat = statistics ? statistics : "";
  bool t = mode_.style.terminal;
  printf("--------------\n");
  printf("quarn Ver 1.0, library %s\n\n", quarn_get_client_info());
  printf("Connection id:      %u\n", quarn_thread_id(handle_));
  printf("Current database:   %s\n", safe_text(db.c_str(), t).c_str());
  printf("Current user:       %s\n", safe_text(user.c_str(), t).c_str());
  printf("TLS:                %s%s\n", cipher ? "cipher in use is " : "not in use",
         cipher ? cipher : "");
  printf("Current pager:      %s\n", mode_.pager.empty() ? "stdout" : mode_.pager.c_str());
  printf("Using delimiter:    %s\n", delimiter_.c_str());
  printf("Server version:     %s\n", safe_text(quarn_get_server_info(handle_), t).c_str());
  printf("Protocol version:   %u\n", quarn_get_proto_info(handle_));
  printf("Connection:         %s\n", safe_text(quarn_get_host_info(handle_), t).c_str());
  printf("Character set:      %s\n", quarn_character_set_name(handle_));
  // The statistics text starts "Uptime: <seconds>"; the rest is shown as the server sent it.
  if (stat.rfind("Uptime: ", 0) == 0) {
    // 8 is the length of "Uptime: ", so the number starts there, and the search for the rest of
    // the text below starts there too.
    unsigned long up = strtoul(stat.c_str() + 8, nullptr, 10);
    char buffer[96];
    // 93784 seconds give d 1, h 2, m 3 and s 4. Leading units that are zero are left out, but
    // zeros after the first unit shown stay: 86400 prints as 1 days 0 hours 0 min 0 sec.
    unsigned long d = up / 86400, h = up / 3600 % 24, m = up / 60 % 60, s = up % 60;
    if (d)
      snprintf(buffer, sizeof buffer, "%lu days %lu hours %lu min %lu sec", d, h, m, s);
    else if (h)
      snprintf(buffer, sizeof buffer, "%lu hours %lu min %lu sec", h, m, s);
    else if (m)
      snprintf(buffer, sizeof buffer, "%lu min %lu sec", m, s);
    else
      snprintf(buffer, sizeof buffer, "%lu sec", s);
    printf("Uptime:             %s\n", buffer);
    size_t rest = stat.find_first_not_of("0123456789", 8);
    if (rest != std::string::npos)
      printf("\n%s\n", safe_text(trim_space(stat.substr(rest)).c_str(), t).c_str());
  } else if (!stat.empty()) {
    printf("\n%s\n", safe_text(stat.c_str(), t).c_str());
  }
  printf("--------------\n\n");
  fflush(stdout);
}

// Runs a client command; false after an error. *end says when the input ends here.
bool Shell::run_command(const ReaderItem &item, StatementReader &reader, End *end) {
  // *end changes only for quit, whether given here or inside a sourced file; the caller sets it
  // beforehand.
  switch (item.command) {
    case CommandKind::quit:
      *end = End::quit;
      return true;
    case CommandKind::help:
      print_help();
      return true;
    case CommandKind::status:
      print_status();
      return true;
    case CommandKind::warnings:
      mode_.show_warnings = true;
      if (mode_.interactive) printf("Show warnings enabled.\n");
      return true;
    case CommandKind::nowarning:
      mode_.show_warnings = false;
      if (mode_.interactive) printf("Show warnings disabled.\n");
      return true;
    case CommandKind::delimiter:
      // The shell's copy changes only once the reader has accepted the text, so the two stay in
      // step.
      if (!reader.set_delimiter(item.text)) {
        fprintf(stderr, "ERROR: DELIMITER must be followed by a delimiter without a backslash\n");
        had_error_ = true;
        return false;
      }
      delimiter_ = item.text;
      return true;
    case CommandKind::use: {
      std::string db = unquoted(item.text);
      if (db.empty()) {
        fprintf(stderr, "ERROR: USE must be followed by a database name\n");
        had_error_ = true;
        return false;
      }
      if (!reconnect_if_lost()) return false;
      if (quarn_select_db(handle_, db.c_str()) != 0) return false;
      // The server has accepted the name, so it is cached as given and the next prompt needs no
      // query.
      database_ = db;
      database_known_ = true;
      if (mode_.interactive) printf("Database changed\n");
      return true;
    }
    case CommandKind::source: {
      std::string file = unquoted(item.text);
      // The depth is 0 at the top, so sixteen files may be open within each other and a
      // seventeenth is refused.
      if (source_depth_ >= kMaxSourceDepth) {
        fprintf(stderr, "ERROR: source files nested more than %d deep\n", kMaxSourceDepth);
        had_error_ = true;
        return false;
      }
      // Opened in binary mode, so the bytes arrive unchanged; the stream reader drops the carriage
      // return of a Windows line end itself.
      FILE *f = fopen(file.c_str(), "rb");
      if (!f) {
        fprintf(stderr, "ERROR: Failed to open file '%s': %s\n", file.c_str(), strerror(errno));
        had_error_ = true;
        return false;
      }
      auto input = stream_input(f);
      source_depth_++;
      // The nested run has a reader of its own, so an unfinished statement in the file cannot run
      // into the lines that follow the source command.
      End e = run(*input, file);
      source_depth_--;
      // Closed only after run has returned, because input reads from f without owning it.
      fclose(f);
      // The file may have changed the delimiter, and only its own reader knew; the outer reader is
      // brought up to date here.
      reader.set_delimiter(delimiter_);
      // A quit inside a file leaves the whole shell, not just that file.
      if (e == End::quit) *end = End::quit;
      return e != End::failed;
    }
  }
  return true;
}

Shell::End Shell::run_item(const ReaderItem &item, const std::string &file_name,
                           StatementReader &reader) {
  // From this method input_done means carry on with the next item; only quit and failed stop the
  // caller.
  End end = End::input_done;
  bool ok;
  if (item.is_command) {
    ok = run_command(item, reader, &end);
    if (!ok && item.command == CommandKind::use) report_error(item.line, file_name);
  } else {
    ok = run_statement(item.text, item.vertical, item.line, file_name);
  }
  if (end == End::quit) return End::quit;
  // A script stops at its first error, and so does a file run with `source` at the prompt.
  if (!ok && (!mode_.interactive || source_depth_ > 0) && !mode_.force) return End::failed;
  return End::input_done;
}

// Serves the top input and, through source, each nested file. Once an item returns quit or failed,
// the remaining items of the same line are not run.
Shell::End Shell::run(LineInput &input, const std::string &file_name) {
  StatementReader reader;
  // The reader is new for each run, so it has to be told the delimiter now in force.
  reader.set_delimiter(delimiter_);
  std::string line;
  std::vector<std::string> typed;  // the lines of the statement being typed, for the history
  bool joinable = true;            // they can be recalled as one line
  bool previous_line_open = false;
  for (;;) {
    bool interrupted = false;
    // Lines of a sourced file get no prompt, which also avoids the query that building one may
    // cause.
    std::string prompt = mode_.interactive && source_depth_ == 0 ? prompt_text(reader) : "";
    // Lets the line editor know that Ctrl-C on an empty line still has earlier lines to drop.
    bool pending = reader.pending() || reader.open_quote();
    if (!input.read(prompt, pending, &line, &interrupted)) break;
    if (interrupted) {
      // Ctrl-C drops the whole statement and not just its last line, so the reader and the lines
      // kept for the history are reset together.
      reader.clear();
      typed.clear();
      joinable = true;
      previous_line_open = false;
      continue;
    }
    std::vector<ReaderItem> items;
    reader.feed_line(line, &items);
    if (mode_.history && source_depth_ == 0) {
      // Lines joined by a space mean the same unless a line ends inside quotes or a comment.
      if (!typed.empty() && previous_line_open) joinable = false;
      // The flag of the previous line was tested first, so it matters only when another line
      // follows: a single line with a comment is still one entry.
      typed.push_back(line);
      // After "select 1 -- x" a joined next line would become part of the comment. The search also
      // finds these marks inside quotes, which merely keeps some lines apart that could have been
      // joined.
      previous_line_open = reader.open_quote() || line.find("--") != std::string::npos ||
                           line.find('#') != std::string::npos;
      // The statement is complete. It is remembered before its items run, so one that fails or
      // quits can still be recalled.
      if (!reader.pending() && !reader.open_quote()) {
        std::vector<std::string> entries;
        if (joinable) {
          std::string joined;
          for (const std::string &l : typed) {
            // The lines "select 1," and "  2" become "select 1, 2", and blank lines disappear.
            std::string t = trim_space(l);
            if (t.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += t;
          }
          entries.push_back(joined);
        } else {
          entries = typed;
        }
        for (const std::string &e : entries) {
          // An entry flagged by mentions_password goes neither to the editor's recall nor to the
          // history file. Lines that were not joined are tested one by one.
          if (trim_space(e).empty() || mentions_password(e)) continue;
          input.remember(e);
          if (history_) history_->append(e);
        }
        typed.clear();
        joinable = true;
        previous_line_open = false;
      }
    }
    for (const ReaderItem &item : items) {
      End e = run_item(item, file_name, reader);
      if (e != End::input_done) return e;
    }
  }
  ReaderItem last;
  // At the end of the input, finish hands over a last statement that no delimiter closed, if there
  // is one, so a script need not end with a delimiter.
  if (reader.finish(&last)) {
    End e = run_item(last, file_name, reader);
    if (e != End::input_done) return e;
  }
  return End::input_done;
}
