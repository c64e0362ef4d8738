/* Stream a large result row by row with quarn_use_result: memory stays constant however many
 * rows arrive.
 *
 *   stream_rows [-h host] [-P port] [-u user] [-p password] [-D database] [query]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarn.h"

/* Runs one query and reads its rows as they arrive, adding up row count and value bytes and
   printing the first three rows as a sample. Options may come in any order, and the last argument
   that is not an option with its value replaces the built-in query, which generates 100000 rows.
   Each failure path reports the error, closes the handle and exits with 1. */
int main(int argc, char **argv) {
  const char *host = "127.0.0.1", *user = "root", *password = "", *database = NULL;
  const char *query =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "SELECT i, i * i AS square, printf('row %d', i) AS label FROM n";
  unsigned port = 0;
  unsigned long rows = 0, bytes = 0;
  int i;
  QUARN *handle;
  QUARN_RES *result;
  QUARN_ROW row;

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
      query = argv[i];
  }
  handle = quarn_init(NULL);
  /* The test for null comes first, so connecting is tried only with a real handle, and the message
     below can tell the two failures apart. */
  if (handle == NULL ||
      quarn_real_connect(handle, host, user, password, database, port, NULL, 0) == NULL) {
    fprintf(stderr, "cannot connect: %s\n", handle ? quarn_error(handle) : "out of memory");
    quarn_close(handle);
    return 1;
  }
  /* result is assigned only after the query succeeded; a failure of either call ends in the same
     report. */
  if (quarn_query(handle, query) != 0 || (result = quarn_use_result(handle)) == NULL) {
    fprintf(stderr, "ERROR %u: %s\n", (unsigned)quarn_errno(handle), quarn_error(handle));
    quarn_close(handle);
    return 1;
  }
  while ((row = quarn_fetch_row(result)) != NULL) {
    /* Fetched anew for each row, since the lengths belong to the row just read. */
    uint32_t *lengths = quarn_fetch_lengths(result);
    uint32_t c;
    for (c = 0; c < quarn_num_fields(result); ++c) bytes += lengths[c];
    if (rows < 3) {
      for (c = 0; c < quarn_num_fields(result); ++c)
        printf("%s%s", c ? "\t" : "", row[c] ? row[c] : "NULL");
      putchar('\n');
    }
    ++rows;
  }
  /* A null row ends the loop both after the last row and when reading breaks off midway; only the
     error number tells a complete stream from a cut one. */
  if (quarn_errno(handle) != 0) {
    fprintf(stderr, "ERROR %u: %s\n", (unsigned)quarn_errno(handle), quarn_error(handle));
    quarn_free_result(result);
    quarn_close(handle);
    return 1;
  }
  printf("...\n%lu rows, %lu bytes of values streamed\n", rows, bytes);
  quarn_free_result(result);
  quarn_close(handle);
  return 0;
}
