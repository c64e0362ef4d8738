// Stand-in for the file layer (the strings engineer's runtime/file*.cc replaces it): no file
// can be found, so definition files contribute nothing.
#include "runtime/file.h"

extern "C" {

XO_STAT *xo_stat(const char *, XO_STAT *, int) { return nullptr; }
int xo_open(const char *, int, int) { return -1; }
int xo_close(int, int) { return -1; }
size_t xo_read(int, unsigned char *, size_t, int) { return XO_FILE_ERROR; }

}  // extern "C"
