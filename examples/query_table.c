/* Connect, run queries, and print each stored result as a table.
 *
 *   query_table [-h host] [-P port] [-u user] [-p password] [-D database] [query ...]
 *
 * Without queries it runs a short tour of the sample database. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarn.h"

/* Sends SQL to a server and draws each stored result as a bordered text table. main reads the
   connection options, connects, and hands each query text to run, which walks through the results
   of that text and passes those with columns to print_table. That function measures the columns
   first, then prints the header and rows between borders drawn here. A border takes widths[c] + 2
   dashes per column, for the blank on either side of a value: one column of width 4 gives
   +------+. */
static void print_rule(const uint32_t *widths, uint32_t columns) {
  uint32_t c, i;
  for (c = 0; c < columns; ++c) {
    putchar('+');
    for (i = 0; i < widths[c] + 2; ++i) putchar('-');
  }
  puts("+");
}

/* Prints a stored result: column widths come from the names and the longest values. */
static void print_table(QUARN_RES *result) {
  uint32_t columns = quarn_num_fields(result);
  QUARN_FIELD *fields = quarn_fetch_fields(result);
  /* At least one element is requested, because calloc may return null for zero bytes and that
     would look like exhausted memory. */
  uint32_t *widths = calloc(columns ? columns : 1, sizeof(uint32_t));
  QUARN_ROW row;
  uint32_t c;
  if (widths == NULL) return;
  for (c = 0; c < columns; ++c) {
    widths[c] = fields[c].name_length;
    if (fields[c].max_length > widths[c]) widths[c] = fields[c].max_length;
    if (widths[c] < 4) widths[c] = 4; /* room for NULL */
  }
  print_rule(widths, columns);
  for (c = 0; c < columns; ++c) printf("| %-*s ", (int)widths[c], fields[c].name);
  puts("|");
  print_rule(widths, columns);
  while ((row = quarn_fetch_row(result)) != NULL) {
    for (c = 0; c < columns; ++c) {
      const char *value = row[c] != NULL ? row[c] : "NULL";
      /* Numeric columns are right-aligned so that their digits line up, others left-aligned; a
         NULL follows its column's type. */
      if (IS_NUM_FIELD(&fields[c]) || fields[c].type == TYPE_NUMERIC)
        printf("| %*s ", (int)widths[c], value);
      else
        printf("| %-*s ", (int)widths[c], value);
    }
    puts("|");
  }
  print_rule(widths, columns);
  printf("%lu row%s in set\n\n", (unsigned long)quarn_num_rows(result),
         quarn_num_rows(result) == 1 ? "" : "s");
  free(widths);
}

/* Runs one query (possibly several statements) and prints every result it produces. */
static int run(QUARN *handle, const char *query) {
  int status;
  printf("quarn> %s\n", query);
  if (quarn_query(handle, query) != 0) {
    fprintf(stderr, "ERROR %u (%s): %s\n\n", (unsigned)quarn_errno(handle), quarn_sqlstate(handle),
            quarn_error(handle));
    return 1;
  }
  do {
    /* Null has two meanings here: with a field count of 0 the statement returns no rows, so the
       affected count is printed; otherwise fetching the result failed and run gives up on the rest
       of the text. */
    QUARN_RES *result = quarn_store_result(handle);
    if (result != NULL) {
      print_table(result);
      quarn_free_result(result);
    } else if (quarn_field_count(handle) == 0) {
      printf("Query OK, %lu row%s affected\n\n", (unsigned long)quarn_affected_rows(handle),
             quarn_affected_rows(handle) == 1 ? "" : "s");
    } else {
      fprintf(stderr, "ERROR %u: %s\n\n", (unsigned)quarn_errno(handle), quarn_error(handle));
      return 1;
    }
    status = quarn_next_result(handle);
  } while (status == 0);
  /* Status 0 repeats the loop, so a negative value here means the results are used up and a
     positive one is an error, counted as one failure. */
  return status > 0;
}

int main(int argc, char **argv) {
  const char *host = "127.0.0.1", *user = "root", *password = "", *database = NULL;
  unsigned port = 0;
  int i, failures = 0, queries = 0;
  QUARN *handle;
  static const char *const tour[] = {
      "SELECT * FROM city ORDER BY id",
      "SELECT c.name AS city, m.taken, m.celsius, m.note FROM measurement m "
      "JOIN city c ON c.id = m.city_id ORDER BY m.celsius DESC",
      "SELECT country, COUNT(*) AS cities, SUM(population) AS people FROM city "
      "GROUP BY country ORDER BY people DESC; SELECT VERSION() AS server"};

  handle = quarn_init(NULL);
  if (handle == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  /* Stops at the first argument that is not an option with its value, leaving i on the first query
     for the loop after connecting. */
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-h") == 0 && i + 1 < argc)
      host = argv[++i];
    else if (strcmp(argv[i], "-P") == 0 && i + 1 < argc)
      port = (unsigned)atoi(argv[++i]);
    else if (strcmp(argv[i], "-u") == 0 && i + 1 < argc)
      user = argv[++i];
    else if (strcmp(argv[i], "-p") == 0 && i + 1 < argc)
      password = argv[++i];
    else if (strcmp(argv[i], "-D") == 0 && i + 1 < argc)
      database = argv[++i];
    else
      break;
  }
  /* The flag lets one text hold several statements, as the last tour entry does with its two. */
  if (quarn_real_connect(handle, host, user, password, database, port, NULL,
                         CAP_MULTI_STATEMENTS) == NULL) {
    fprintf(stderr, "cannot connect: %s\n", quarn_error(handle));
    quarn_close(handle);
    return 1;
  }
  printf("Connected to %s, server %s\n\n", quarn_get_host_info(handle),
         quarn_get_server_info(handle));
  for (; i < argc; ++i, ++queries) failures += run(handle, argv[i]);
  if (queries == 0)
    for (i = 0; i < (int)(sizeof(tour) / sizeof(tour[0])); ++i) failures += run(handle, tour[i]);
  quarn_close(handle);
  /* Reduced to 0 or 1 because a POSIX exit status keeps only the low 8 bits: 256 failures would
     read as success. */
  return failures == 0 ? 0 : 1;
}
