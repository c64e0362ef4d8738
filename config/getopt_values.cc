// Value conversion of the option parser: numbers with size suffixes, bounds and block sizes,
// texts, enumerations, sets and decimals, and the initial values of a table.
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "config/getopt_internal.h"
#include "runtime/memory.h"
#include "runtime/numbers.h"

namespace {

bool is_32bit(uint32_t var_type) {
  uint32_t t = var_type & OPT_TYPE_MASK;
  return t == OPT_TYPE_INT || t == OPT_TYPE_UINT || t == OPT_TYPE_LONG || t == OPT_TYPE_ULONG;
}

bool is_signed_type(uint32_t t) {
  return t == OPT_TYPE_INT || t == OPT_TYPE_LONG || t == OPT_TYPE_LL;
}

void store_text_copy(char **variable, const char *text, int *error) {
  char *copy = nullptr;
  if (text) {
    copy = xo_strdup(text, XO_WARN_ON_ERROR);
    if (!copy) {
      *error = GETOPT_ERR_OUT_OF_MEMORY;
      return;
    }
  }
  xo_no_flags_free(*variable);
  *variable = copy;
}

// The decimal value of a whole text of digits, or -1.
long complete_number(const char *text) {
  if (!*text) return -1;
  long value = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value > 100000000) return -1;
  }
  return value;
}

int set_double(const OPTION_DEF *option, double *variable, const char *text) {
  char buffer[1001];
  size_t n = strnlen(text, 1000);
  memcpy(buffer, text, n);
  buffer[n] = '\0';
  // The runtime's parser reads '.' as the decimal mark whatever locale the host program set.
  char *end = buffer + n;
  int error = 0;
  double value = text_to_double(buffer, &end, &error);
  bool any_digit = false;
  for (const char *p = buffer; p < end; ++p) any_digit = any_digit || (*p >= '0' && *p <= '9');
  if (!any_digit || *end != '\0' || error != 0 || text[n] != '\0') {
    fprintf(stderr, "%s: ERROR: Invalid decimal value for option '%s'\n",
            quarn::getopt::program_name(), option->name);
    return GETOPT_ERR_ARGUMENT_INVALID;
  }
  if (option->max_value && value > static_cast<double>(option->max_value))
    value = static_cast<double>(option->max_value);
  if (value < static_cast<double>(option->min_value))
    value = static_cast<double>(option->min_value);
  *variable = value;
  return 0;
}

}  // namespace

extern "C" xo_bool getopt_compare_strings(const char *s, const char *t, unsigned int length) {
  for (unsigned int i = 0; i < length; i++) {
    char a = s[i] == '_' ? '-' : s[i];
    char b = t[i] == '_' ? '-' : t[i];
    if (a != b) return 1;
    if (!a) return 0;
  }
  return 0;
}

extern "C" int64_t getopt_ll_limit_value(int64_t value, const OPTION_DEF *option,
                                         xo_bool *adjusted) {
  const int64_t given = value;
  bool changed = false;
  if (value > 0 && option->max_value && value > option->max_value) {
    value = option->max_value;
    changed = true;
  }
  if (is_32bit(option->var_type)) {
    // The variable holds 32 bits: keep the value representable at both ends.
    if (value > INT32_MAX) {
      value = INT32_MAX;
      changed = true;
    } else if (value < INT32_MIN) {
      value = INT32_MIN;
      changed = true;
    }
  }
  int64_t block = option->block_size > 0 ? option->block_size : 1;
  int64_t reduced;
  if (!__builtin_sub_overflow(value, option->sub_size, &reduced)) value = (reduced / block) * block;
  if (value < option->min_value) {
    value = option->min_value;
    if (given < option->min_value) changed = true;
  }
  if (adjusted) {
    *adjusted = changed;
  } else if (changed) {
    getopt_error_reporter(1, "option '%s': signed value %" PRId64 " adjusted to %" PRId64,
                          option->name, given, value);
  }
  return value;
}

extern "C" uint64_t getopt_ull_limit_value(uint64_t value, const OPTION_DEF *option,
                                           xo_bool *adjusted) {
  const uint64_t given = value;
  bool changed = false;
  if (option->max_value && value > static_cast<uint64_t>(option->max_value)) {
    value = static_cast<uint64_t>(option->max_value);
    changed = true;
  }
  if (is_32bit(option->var_type) && value > UINT32_MAX) {
    value = UINT32_MAX;
    changed = true;
  }
  if (option->block_size > 1)
    value = value / static_cast<uint64_t>(option->block_size) * option->block_size;
  if (option->min_value > 0 && value < static_cast<uint64_t>(option->min_value)) {
    value = static_cast<uint64_t>(option->min_value);
    if (given < static_cast<uint64_t>(option->min_value)) changed = true;
  }
  if (adjusted) {
    *adjusted = changed;
  } else if (changed) {
    getopt_error_reporter(1, "option '%s': unsigned value %" PRIu64 " adjusted to %" PRIu64,
                          option->name, given, value);
  }
  return value;
}

namespace quarn::getopt {

bool eval_num_suffix(const char *text, const char *option_name, int64_t *out) {
  char *end = nullptr;
  errno = 0;
  long long number = strtoll(text, &end, 10);
  if (errno == ERANGE) {
    getopt_error_reporter(0, "Incorrect integer value: '%s'", text);
    return false;
  }
  int shift = 0;
  switch (*end) {
    case 'k':
    case 'K':
      shift = 10;
      break;
    case 'm':
    case 'M':
      shift = 20;
      break;
    case 'g':
    case 'G':
      shift = 30;
      break;
    case '\0':
      break;
    default:
      fprintf(stderr, "Unknown suffix '%c' used for variable '%s' (value '%s')\n", *end,
              option_name, text);
      return false;
  }
  int64_t value = number;
  if (shift && __builtin_mul_overflow(value, int64_t{1} << shift, &value)) {
    getopt_error_reporter(0, "Incorrect integer value: '%s'", text);
    return false;
  }
  *out = value;
  return true;
}

void init_one_value(const OPTION_DEF *option, void *variable, int64_t value) {
  if (!variable) return;
  switch (option->var_type & OPT_TYPE_MASK) {
    case OPT_TYPE_BOOL:
      *static_cast<xo_bool *>(variable) = static_cast<xo_bool>(value);
      break;
    case OPT_TYPE_INT:
    case OPT_TYPE_LONG:
      *static_cast<int32_t *>(variable) =
          static_cast<int32_t>(getopt_ll_limit_value(value, option, nullptr));
      break;
    case OPT_TYPE_UINT:
    case OPT_TYPE_ULONG:
      *static_cast<uint32_t *>(variable) = static_cast<uint32_t>(
          getopt_ull_limit_value(static_cast<uint64_t>(value), option, nullptr));
      break;
    case OPT_TYPE_LL:
      *static_cast<int64_t *>(variable) = getopt_ll_limit_value(value, option, nullptr);
      break;
    case OPT_TYPE_ULL:
      *static_cast<uint64_t *>(variable) =
          getopt_ull_limit_value(static_cast<uint64_t>(value), option, nullptr);
      break;
    case OPT_TYPE_STR:
      if (value)
        *static_cast<char **>(variable) = reinterpret_cast<char *>(static_cast<intptr_t>(value));
      break;
    case OPT_TYPE_STR_ALLOC:
      if (value) {
        int error = 0;
        store_text_copy(static_cast<char **>(variable),
                        reinterpret_cast<const char *>(static_cast<intptr_t>(value)), &error);
      }
      break;
    case OPT_TYPE_ENUM:
      *static_cast<uint32_t *>(variable) = static_cast<uint32_t>(value);
      break;
    case OPT_TYPE_SET:
      *static_cast<uint64_t *>(variable) = static_cast<uint64_t>(value);
      break;
    case OPT_TYPE_DOUBLE:
      *static_cast<double *>(variable) = static_cast<double>(value);
      break;
    default:
      break;
  }
}

void init_variables(const OPTION_DEF *options) {
  for (const OPTION_DEF *row = options; row && row->name; row++) {
    if (row->max_value_ptr) init_one_value(row, row->max_value_ptr, row->max_value);
    if (row->value) init_one_value(row, row->value, row->def_value);
    if ((row->var_type & OPT_ASK_ADDR) && getopt_get_addr_hook) {
      int error = 0;
      void *variable = getopt_get_addr_hook("", 0, row, &error);
      if (!error) init_one_value(row, variable, row->def_value);
    }
  }
}

int set_value(const OPTION_DEF *option, void *variable, char *text, bool maximum) {
  if (maximum) {
    if (!option->max_value_ptr) return GETOPT_ERR_NO_VARIABLE;
    variable = option->max_value_ptr;
  }
  if (!variable || !text) return 0;
  const uint32_t type = option->var_type & OPT_TYPE_MASK;
  int64_t number = 0;
  switch (type) {
    case OPT_TYPE_BOOL:
      *static_cast<xo_bool *>(variable) = strtol(text, nullptr, 10) != 0;
      return 0;
    case OPT_TYPE_INT:
    case OPT_TYPE_LONG:
    case OPT_TYPE_LL:
    case OPT_TYPE_UINT:
    case OPT_TYPE_ULONG:
    case OPT_TYPE_ULL:
      if (!eval_num_suffix(text, option->name, &number)) return GETOPT_ERR_UNKNOWN_SUFFIX;
      if (is_signed_type(type)) {
        int64_t v = getopt_ll_limit_value(number, option, nullptr);
        if (type == OPT_TYPE_LL)
          *static_cast<int64_t *>(variable) = v;
        else
          *static_cast<int32_t *>(variable) = static_cast<int32_t>(v);
      } else {
        // A negative number for an unsigned variable is raised to the lower bound instead of
        // wrapping round to a huge value.
        xo_bool adjusted = 0;
        uint64_t v = getopt_ull_limit_value(number < 0 ? 0 : static_cast<uint64_t>(number), option,
                                            &adjusted);
        if (adjusted || number < 0)
          getopt_error_reporter(1, "option '%s': unsigned value %s adjusted to %" PRIu64,
                                option->name, text, v);
        if (type == OPT_TYPE_ULL)
          *static_cast<uint64_t *>(variable) = v;
        else
          *static_cast<uint32_t *>(variable) = static_cast<uint32_t>(v);
      }
      return 0;
    case OPT_TYPE_STR:
      *static_cast<char **>(variable) = text;
      return 0;
    case OPT_TYPE_STR_ALLOC: {
      int error = 0;
      store_text_copy(static_cast<char **>(variable), text, &error);
      return error;
    }
    case OPT_TYPE_ENUM: {
      if (!option->typelib) return GETOPT_ERR_ARGUMENT_INVALID;
      int pos = find_keyword(text, option->typelib, FIND_KEYWORD_NO_REPLACE);
      if (pos > 0) {
        *static_cast<uint32_t *>(variable) = static_cast<uint32_t>(pos - 1);
        return 0;
      }
      long n = complete_number(text);
      if (n < 0 || static_cast<unsigned long>(n) >= option->typelib->count)
        return GETOPT_ERR_ARGUMENT_INVALID;
      *static_cast<uint32_t *>(variable) = static_cast<uint32_t>(n);
      return 0;
    }
    case OPT_TYPE_SET: {
      if (!option->typelib) return GETOPT_ERR_ARGUMENT_INVALID;
      int bad = 0;
      uint64_t set = find_keyword_set(text, option->typelib, &bad);
      if (bad) return GETOPT_ERR_ARGUMENT_INVALID;
      *static_cast<uint64_t *>(variable) = set;
      return 0;
    }
    case OPT_TYPE_DOUBLE:
      return set_double(option, static_cast<double *>(variable), text);
    default:
      return 0;
  }
}

}  // namespace quarn::getopt
