// handle_options: long options with values, abbreviations, the negating and loosening prefixes,
// clustered short options and the two deprecated assignment forms.
#include <stdio.h>
#include <string.h>

#include "charsets/registry.h"
#include "config/getopt_internal.h"
#include "runtime/runtime.h"

extern "C" {
xo_bool xo_getopt_print_errors = 1;
xo_bool getopt_skip_unknown = 0;
// Deprecation notes, failed value conversions and ignored boolean values are reported even when
// xo_getopt_print_errors is 0; the parser's other messages check that flag first.
getopt_reporter getopt_error_reporter = xo_report;
getopt_addr_hook getopt_get_addr_hook = nullptr;
const char *getopt_program_name = nullptr;
}

namespace quarn::getopt {

namespace {

// 0 when a and b are equal without regard to Latin-1 case (latin1_swedish_ci's comparison).
int latin1_casecmp(const char *a, const char *b) {
  return default_charset->collation_ops->casecmp(default_charset, a, b);
}

// Holds at most 127 characters of the program's base name. While it is empty, program_name falls
// back to a fixed word.
char invoked_as[128] = "";

// Values that the negating prefixes produce; compared by address so that they stay apart from
// a "0" the user typed.
char negated_value[] = "0";
char affirmed_value[] = "1";

struct Prefix {
  const char *text;
  size_t length;
  // kLoose turns an unknown or disabled option from an error into a warning. kMaximum makes
  // set_value store the value as the row's maximum instead of in its variable.
  enum Kind { kSkip, kDisable, kEnable, kMaximum, kLoose } kind;
};
constexpr Prefix kPrefixes[] = {
    {"skip", 4, Prefix::kSkip},     {"disable", 7, Prefix::kDisable},
    {"enable", 6, Prefix::kEnable}, {"maximum", 7, Prefix::kMaximum},
    {"loose", 5, Prefix::kLoose},
};

bool is_bool(const OPTION_DEF *row) { return (row->var_type & OPT_TYPE_MASK) == OPT_TYPE_BOOL; }

// One pass over the argument vector.
class Parser {
 public:
  // args starts behind the program name. Kept arguments are packed to the front of the same array,
  // which works because kept_ never passes index_, so no unread argument is overwritten.
  Parser(char **args, int count, const OPTION_DEF *options, getopt_callback callback)
      : args_(args), count_(count), options_(options), callback_(callback) {}

  int run();
  int kept() const { return kept_; }

 private:
  int long_option(char *text, bool variable, int first_index);
  int short_options(char *cluster);
  int apply(const OPTION_DEF *row, void *variable, char *value, bool maximum);
  void *variable_of(const OPTION_DEF *row, const char *key, size_t key_length, int *error);
  // Advances index_, so run does not see the consumed argument again. The argument is taken as it
  // is, even if it begins with a dash.
  char *next_argument() { return index_ + 1 < count_ ? args_[++index_] : nullptr; }
  void keep(char *arg) { args_[kept_++] = arg; }

  char **args_;
  int count_;
  const OPTION_DEF *options_;
  getopt_callback callback_;
  int index_ = 0;
  int kept_ = 0;
};

// The do-while makes the macro a single statement. Without it, an else that follows, as in the
// unknown-option branch of long_option, would bind to the inner if.
#define GETOPT_ERROR(level, ...)                                           \
  do {                                                                     \
    if (xo_getopt_print_errors) getopt_error_reporter(level, __VA_ARGS__); \
  } while (0)

// The hook reports failure through *error, which the callers return unchanged as the result of the
// parse.
void *Parser::variable_of(const OPTION_DEF *row, const char *key, size_t key_length, int *error) {
  *error = 0;
  if ((row->var_type & OPT_ASK_ADDR) && getopt_get_addr_hook)
    return getopt_get_addr_hook(key, key_length, row, error);
  return row->value;
}

// Stores first and calls back second, so the callback finds the variable already changed. A null
// value means that the option was given without one.
int Parser::apply(const OPTION_DEF *row, void *variable, char *value, bool maximum) {
  int error = set_value(row, variable, value, maximum);
  if (error) {
    getopt_error_reporter(0, "%s: Error while setting value '%s' to '%s'", program_name(),
                          value ? value : "", row->name);
    return error;
  }
  if (callback_ && callback_(row->id, row, value)) return GETOPT_ERR_CALLBACK;
  return 0;
}

// Each option takes effect as it is reached, so a later one overrides an earlier one, and an error
// leaves the settings made before it in place.
int Parser::run() {
  bool end_of_options = false;
  for (index_ = 0; index_ < count_; index_++) {
    char *cur = args_[index_];
    // A lone dash is an ordinary argument. So is everything after --, even with a leading dash,
    // while the -- itself is dropped.
    if (end_of_options || cur[0] != '-' || cur[1] == '\0') {
      keep(cur);
      continue;
    }
    // Remembered because fetching a value may move index_: an unknown option has to be kept
    // together with the argument it took.
    const int first_index = index_;
    int error = 0;
    if (cur[1] == '-' && cur[2] == '\0') {
      end_of_options = true;
      continue;
    }
    if (cur[1] == 'O') {
      getopt_error_reporter(1, "%s: Option '-O' is deprecated. Use --variable-name=value instead.",
                            program_name());
      // -Osize=5 carries the assignment itself, while a bare -O takes the next argument. Either
      // way long_option receives size=5 with variable set.
      char *value = cur[2] ? cur + 2 : next_argument();
      if (!value) {
        GETOPT_ERROR(0, "%s: Option '-O' requires an argument", program_name());
        return GETOPT_ERR_ARGUMENT_REQUIRED;
      }
      error = long_option(value, true, first_index);
    } else if (cur[1] == '-' && !getopt_compare_strings(cur + 2, "set-variable", 12) &&
               (cur[14] == '=' || cur[14] == '\0')) {
      getopt_error_reporter(
          1, "%s: Option '--set-variable' is deprecated. Use --variable-name=value instead.",
          program_name());
      // The name fills positions 2 to 13. In --set-variable=size=5, cur[14] is the equals sign and
      // the assignment starts at cur[15]; if cur[14] is the end, the next argument is the
      // assignment.
      char *value = cur[14] == '=' ? cur + 15 : next_argument();
      if (!value) {
        GETOPT_ERROR(0, "%s: Option '--set-variable' requires an argument", program_name());
        return GETOPT_ERR_ARGUMENT_REQUIRED;
      }
      error = long_option(value, true, first_index);
    } else if (cur[1] == '-') {
      error = long_option(cur + 2, false, first_index);
    } else {
      error = short_options(cur + 1);
    }
    if (error) return error;
  }
  return 0;
}

int Parser::long_option(char *text, bool variable, int first_index) {
  // A key name before a "." (for programs that keep several sets of variables).
  const char *key = "";
  size_t key_length = 0;
  char *equals = strchr(text, '=');
  char *dot = strchr(text, '.');
  // hot.size=5 gives the key hot and leaves size=5. In size=1.5 the dot comes after the equals
  // sign, so it belongs to the value and there is no key.
  if (dot && dot > text && (!equals || dot + 1 < equals) && dot[1] != '\0') {
    key = text;
    key_length = static_cast<size_t>(dot - text);
    if (key_length > 511) key_length = 511;
    text = dot + 1;
  }
  char *name = text;
  size_t length = equals ? static_cast<size_t>(equals - text) : strlen(text);
  char *value = equals ? equals + 1 : nullptr;

  const OPTION_DEF *row = options_;
  const char *first_name = nullptr;
  // An empty name, as in --=5, would be a prefix of every row, so it counts as unknown without a
  // search.
  int matches = length ? find_long_option(name, length, &row, &first_name) : 0;
  bool loose = false;
  bool maximum = false;
  if (!matches) {
    if (!variable) variable = value != nullptr;
    // Strip the special prefixes; the list starts over for every shortened name.
    bool stripped = true;
    // Peels off one prefix per round. If no row begins with skip-name, --loose-skip-name first
    // loses loose-, finds nothing, then loses skip- and is looked up as name.
    while (!matches && stripped) {
      stripped = false;
      for (const Prefix &prefix : kPrefixes) {
        // At least one character must remain behind the prefix and its separator, so --skip- is
        // not shortened to an empty name.
        if (length <= prefix.length + 1 ||
            getopt_compare_strings(name, prefix.text, static_cast<unsigned>(prefix.length)) ||
            (name[prefix.length] != '-' && name[prefix.length] != '_'))
          continue;
        name += prefix.length + 1;
        length -= prefix.length + 1;
        stripped = true;
        row = options_;
        matches = find_long_option(name, length, &row, &first_name);
        // Set before the match is judged, since it also softens the error for a name that stays
        // unknown.
        if (prefix.kind == Prefix::kLoose) loose = true;
        if (matches == 1) {
          switch (prefix.kind) {
            case Prefix::kSkip:
            case Prefix::kDisable:
              // A double negative turns back: --skip-x and --skip-x=1 give 0, while --skip-x=0
              // gives 1.
              value = (value && !strcmp(value, "0")) ? affirmed_value : negated_value;
              break;
            case Prefix::kEnable:
              value = (value && !strcmp(value, "0")) ? negated_value : affirmed_value;
              break;
            case Prefix::kMaximum:
              maximum = true;
              variable = true;
              break;
            case Prefix::kLoose:
              break;
          }
        } else if (matches > 1) {
          GETOPT_ERROR(0, "%s: ambiguous option '--%s-%.*s' (--%s-%s)", program_name(), prefix.text,
                       static_cast<int>(length), name, prefix.text, first_name);
          return GETOPT_ERR_AMBIGUOUS_OPTION;
        }
        break;
      }
    }
  }
  if (!matches) {
    if (getopt_skip_unknown) {
      for (int i = first_index; i <= index_; i++) keep(args_[i]);
      return 0;
    }
    if (variable)
      GETOPT_ERROR(loose ? 1 : 0, "%s: unknown variable '%s'", program_name(), text);
    else
      GETOPT_ERROR(loose ? 1 : 0, "%s: unknown option '--%s'", program_name(), text);
    // A loose unknown option is dropped from the vector and parsing goes on.
    if (loose) return 0;
    return variable ? GETOPT_ERR_UNKNOWN_VARIABLE : GETOPT_ERR_UNKNOWN_OPTION;
  }
  // Only a name matched before any prefix was stripped arrives here with several matches; the loop
  // above returns by itself for a shortened one.
  if (matches > 1) {
    if (variable) {
      GETOPT_ERROR(0, "%s: variable prefix '%.*s' is not unique", program_name(),
                   static_cast<int>(length), name);
      return GETOPT_ERR_VAR_PREFIX_NOT_UNIQUE;
    }
    GETOPT_ERROR(0, "%s: ambiguous option '--%.*s' (%s, %s)", program_name(),
                 static_cast<int>(length), name, first_name, row->name);
    return GETOPT_ERR_AMBIGUOUS_OPTION;
  }
  const uint32_t type = row->var_type & OPT_TYPE_MASK;
  if (type == OPT_TYPE_DISABLED) {
    if (xo_getopt_print_errors)
      fprintf(stderr, "%s: %s: Option '%s' used, but is disabled\n", program_name(),
              loose ? "WARNING" : "ERROR", row->name);
    return loose ? 0 : GETOPT_ERR_OPTION_DISABLED;
  }
  if (variable && type == OPT_TYPE_NO_ARG) {
    GETOPT_ERROR(0, "%s: option '%s' cannot take an argument", program_name(), row->name);
    return GETOPT_ERR_NO_ARGUMENT_ALLOWED;
  }
  int error = 0;
  void *target = variable_of(row, key, key_length, &error);
  if (error) return error;
  if (row->arg_type == ARG_NONE) {
    if (value && type != OPT_TYPE_BOOL) {
      GETOPT_ERROR(0, "%s: option '--%s' cannot take an argument", program_name(), row->name);
      return GETOPT_ERR_NO_ARGUMENT_ALLOWED;
    }
    if (type == OPT_TYPE_BOOL) {
      bool on;
      // For digits only the first character is tested, so 10 counts as on and 01 as off; the words
      // true and false match in either case. Anything else warns, leaves the variable alone and
      // skips the callback.
      if (!value || value[0] == '1' || !latin1_casecmp(value, "true")) {
        on = true;
      } else if (value[0] == '0' || !latin1_casecmp(value, "false")) {
        on = false;
      } else {
        getopt_error_reporter(1, "%s: ignoring option '--%s' due to invalid value '%s'",
                              program_name(), row->name, value);
        return 0;
      }
      if (target) *static_cast<xo_bool *>(target) = on;
      if (callback_ && callback_(row->id, row, on ? affirmed_value : negated_value))
        return GETOPT_ERR_ARGUMENT_INVALID;
      return 0;
    }
  } else if (row->arg_type == ARG_OPTIONAL && (type == OPT_TYPE_BOOL || type == OPT_TYPE_ENUM) &&
             (value == negated_value || !value)) {
    // Because of the comparison by address, --skip-name arrives here and stores 0, while a typed
    // --name=0 goes through apply and its conversion. --name alone stores 1.
    init_one_value(row, target, value ? 0 : 1);
    if (callback_ && callback_(row->id, row, value)) return GETOPT_ERR_CALLBACK;
    return 0;
  } else if (row->arg_type == ARG_REQUIRED && !value) {
    value = next_argument();
    if (!value) {
      GETOPT_ERROR(0, "%s: option '--%s' requires an argument", program_name(), row->name);
      return GETOPT_ERR_ARGUMENT_REQUIRED;
    }
  }
  return apply(row, target, value, maximum);
}

// Walks the letters of one argument. In -vp3306, with v a plain switch and p requiring a value, v
// is set and p takes the remaining 3306, which ends the cluster. In -vp the value of p is the next
// argument.
int Parser::short_options(char *cluster) {
  for (char *p = cluster; *p; p++) {
    bool found = false;
    bool cluster_done = false;
    for (const OPTION_DEF *row = options_; row && row->id; row++) {
      if (row->id != static_cast<unsigned char>(*p)) continue;
      found = true;
      const uint32_t type = row->var_type & OPT_TYPE_MASK;
      if (type == OPT_TYPE_DISABLED) {
        if (xo_getopt_print_errors)
          fprintf(stderr, "%s: ERROR: Option '-%c' used, but is disabled\n", program_name(), *p);
        return GETOPT_ERR_OPTION_DISABLED;
      }
      int error = 0;
      void *target = variable_of(row, "", 0, &error);
      if (error) return error;
      if (type == OPT_TYPE_BOOL && row->arg_type == ARG_NONE) {
        if (target) *static_cast<xo_bool *>(target) = 1;
        if (callback_ && callback_(row->id, row, nullptr)) return GETOPT_ERR_CALLBACK;
        continue;  // further rows of the same character
      }
      char *value = nullptr;
      if (row->arg_type == ARG_REQUIRED || row->arg_type == ARG_OPTIONAL) {
        if (p[1]) {
          value = p + 1;
          cluster_done = true;
        } else if (row->arg_type == ARG_OPTIONAL) {
          // A boolean whose optional value is absent simply becomes 1; other types go on to apply
          // with a null value.
          if (is_bool(row)) {
            if (target) *static_cast<xo_bool *>(target) = 1;
            if (callback_ && callback_(row->id, row, nullptr)) return GETOPT_ERR_CALLBACK;
            break;
          }
        } else {
          value = next_argument();
          if (!value) {
            GETOPT_ERROR(0, "%s: option '-%c' requires an argument", program_name(), *p);
            return GETOPT_ERR_ARGUMENT_REQUIRED;
          }
        }
      }
      error = apply(row, target, value, false);
      if (error) return error;
      break;
    }
    if (!found) {
      GETOPT_ERROR(0, "%s: unknown option '-%c'", program_name(), *p);
      return GETOPT_ERR_UNKNOWN_OPTION;
    }
    if (cluster_done) break;
  }
  return 0;
}

}  // namespace

const char *program_name() {
  if (getopt_program_name) return getopt_program_name;
  return invoked_as[0] ? invoked_as : "quarn";
}

void remember_program(const char *argv0) {
  if (!argv0) return;
  const char *base = argv0;
  for (const char *p = argv0; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  snprintf(invoked_as, sizeof invoked_as, "%s", base);
}

}  // namespace quarn::getopt

// With the rows port and portal, por returns 2, while port returns 1 through the exact row,
// whichever comes first. Rows that repeat the first match's name are not counted again. If nothing
// matches, *row stays as it was.
extern "C" int find_long_option(const char *name, size_t length, const OPTION_DEF **row,
                                const char **first_name) {
  const OPTION_DEF *match = nullptr;
  int count = 0;
  *first_name = nullptr;
  // A row without a name ends this search, whereas short_options goes on until id 0, so rows that
  // have only a letter must follow the named ones.
  for (const OPTION_DEF *r = *row; r && r->name; r++) {
    if (getopt_compare_strings(r->name, name, static_cast<unsigned>(length))) continue;
    if (strlen(r->name) == length) {
      *row = r;
      *first_name = r->name;
      return 1;
    }
    if (!count) {
      count = 1;
      *first_name = r->name;
    } else if (strcmp(r->name, *first_name)) {
      count++;
    }
    match = r;
  }
  if (match) *row = match;
  return count;
}

extern "C" int handle_options(int *argc, char ***argv, const OPTION_DEF *options,
                              getopt_callback callback) {
  if (!argc || !argv || !*argv) return 0;
  if (*argc > 0) quarn::getopt::remember_program((*argv)[0]);
  char **args = *argv + (*argc > 0 ? 1 : 0);
  int count = *argc > 0 ? *argc - 1 : 0;
  *argv = args;
  *argc = count;
  // Runs on every call, so a second call with the same table resets what the first one set.
  quarn::getopt::init_variables(options);
  quarn::getopt::Parser parser(args, count, options, callback);
  int error = parser.run();
  // On an error *argc still holds the full count, although kept arguments may already have
  // overwritten the front of the vector.
  if (error) return error;
  // kept() can equal count, so the vector needs a slot behind its last argument, as one with a
  // closing null has.
  args[parser.kept()] = nullptr;
  *argc = parser.kept();
  return 0;
}
