/* A program built against an installed (or embedded) libquarn, the way an application is: it
 * takes run_example.sh's arguments (-h HOST -P PORT -u USER -D DATABASE), runs one query against
 * the test server and prints its answer. It exits non-zero unless the library reports its own
 * version and the query returns the row expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarn.h"

int main(int argc, char **argv) {
  const char *host = "127.0.0.1", *user = "root", *db = "test";
  unsigned int port = 0;
  QUARN *q;
  QUARN_RES *res;
  QUARN_ROW row;
  int i, ok;

  for (i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "-h") == 0)
      host = argv[i + 1];
    else if (strcmp(argv[i], "-P") == 0)
      port = (unsigned int)atoi(argv[i + 1]);
    else if (strcmp(argv[i], "-u") == 0)
      user = argv[i + 1];
    else if (strcmp(argv[i], "-D") == 0)
      db = argv[i + 1];
  }
  if (strcmp(quarn_get_client_info(), "5.1.54") != 0 || quarn_get_client_version() != 50154) {
    fprintf(stderr, "unexpected client version %s\n", quarn_get_client_info());
    return 1;
  }
  q = quarn_init(NULL);
  if (q == NULL) return 1;
  if (!quarn_real_connect(q, host, user, "", db, port, NULL, 0) ||
      quarn_query(q, "SELECT 6 * 7") != 0 || (res = quarn_store_result(q)) == NULL) {
    fprintf(stderr, "ERROR %u (%s): %s\n", quarn_errno(q), quarn_sqlstate(q), quarn_error(q));
    quarn_close(q);
    return 1;
  }
  row = quarn_fetch_row(res);
  ok = row != NULL && row[0] != NULL && strcmp(row[0], "42") == 0;
  printf("libquarn %s: SELECT 6 * 7 gives %s\n", quarn_get_client_info(),
         row != NULL && row[0] != NULL ? row[0] : "(nothing)");
  quarn_free_result(res);
  quarn_close(q);
  return ok ? 0 : 1;
}
