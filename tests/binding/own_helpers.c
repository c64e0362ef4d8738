/* A C99 program with functions of its own that carry the names of helpers the library exports.
 * The library must go on calling its own definitions: each of these ends the program when
 * called. It connects (the port comes from an option file), runs a query, prepares and executes
 * statements and escapes a string, all through the shared library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarn.h"

/* From test_server.cc: a private quarn-testd for this run (its port, or 0), and its stop. */
unsigned test_server_start(void);
const char *test_server_host(void);
void test_server_stop(void);

static void called(const char *name) {
  fprintf(stderr, "the program's own %s was called by the library\n", name);
  abort();
}

LIST *list_add(LIST *root, LIST *element) {
  (void)root;
  (void)element;
  called("list_add");
  return NULL;
}

char *strmov(char *destination, const char *source) {
  (void)destination;
  (void)source;
  called("strmov");
  return NULL;
}

char *int2str(int32_t value, char *destination, int radix, int upper_case) {
  (void)value;
  (void)destination;
  (void)radix;
  (void)upper_case;
  called("int2str");
  return NULL;
}

int load_defaults(const char *conf_file, const char **groups, int *argc, char ***argv) {
  (void)conf_file;
  (void)groups;
  (void)argc;
  (void)argv;
  called("load_defaults");
  return 1;
}

static int failures = 0;

static void check(int ok, const char *what, QUARN *q) {
  if (!ok) {
    fprintf(stderr, "failed: %s (%s)\n", what, q != NULL ? quarn_error(q) : "");
    ++failures;
  }
}

/* Inserts (id, name) with a prepared statement, then reads the name back with another. */
static void prepare_and_execute(QUARN *q) {
  QUARN_STMT *insert = quarn_stmt_init(q);
  QUARN_STMT *select = quarn_stmt_init(q);
  QUARN_BIND params[2], result[1];
  int32_t id = 7;
  char name[] = "seven", got[16];
  uint32_t name_length = 5, got_length = 0;
  memset(params, 0, sizeof params);
  memset(result, 0, sizeof result);
  params[0].buffer_type = TYPE_INT;
  params[0].buffer = &id;
  params[1].buffer_type = TYPE_VARSTRING;
  params[1].buffer = name;
  params[1].buffer_length = name_length;
  params[1].length = &name_length;
  check(quarn_stmt_prepare(insert, "INSERT INTO t VALUES (?, ?)", 27) == 0, "prepare insert", q);
  check(quarn_stmt_bind_param(insert, params) == 0, "bind parameters", q);
  check(quarn_stmt_execute(insert) == 0, "execute insert", q);
  check(quarn_stmt_prepare(select, "SELECT name FROM t WHERE id = 7", 31) == 0, "prepare select",
        q);
  check(quarn_stmt_execute(select) == 0, "execute select", q);
  result[0].buffer_type = TYPE_VARSTRING;
  result[0].buffer = got;
  result[0].buffer_length = sizeof got;
  result[0].length = &got_length;
  check(quarn_stmt_bind_result(select, result) == 0, "bind result", q);
  check(quarn_stmt_fetch(select) == 0, "fetch", q);
  check(got_length == 5 && memcmp(got, "seven", 5) == 0, "the row read back", q);
  quarn_stmt_close(select);
  quarn_stmt_close(insert);
}

int main(void) {
  unsigned port = test_server_start();
  char file[64], escaped[16];
  FILE *f;
  QUARN *q;
  if (port == 0) return 1;
  sprintf(file, "./own_helpers_%u.cnf", port);
  f = fopen(file, "w");
  if (f == NULL) {
    test_server_stop();
    return 1;
  }
  fprintf(f, "[client]\nport=%u\nuser=root\n", port);
  fclose(f);

  q = quarn_init(NULL);
  quarn_options(q, QUARN_OPT_READ_DEFAULT_FILE, file);
  check(quarn_real_connect(q, test_server_host(), NULL, "", "test", 0, NULL, 0) != NULL,
        "connect with the port of the option file", q);
  if (failures == 0) {
    check(quarn_query(q, "CREATE TABLE t (id INT, name VARCHAR(20))") == 0, "create", q);
    prepare_and_execute(q);
    check(quarn_real_escape_string(q, escaped, "it's", 4) == 5 && strcmp(escaped, "it\\'s") == 0,
          "escape", q);
  }
  quarn_close(q);
  remove(file);
  test_server_stop();
  return failures == 0 ? 0 : 1;
}
