/* The public header compiles as C99 and the shared library reports its version. */
#include <stdio.h>
#include <string.h>

#include "quarn.h"

int main(void) {
  if (strcmp(quarn_get_client_info(), "5.1.54") != 0 || quarn_get_client_version() != 50154UL) {
    fprintf(stderr, "wrong client version\n");
    return 1;
  }
  return 0;
}
