/* A C99 program against the public header alone: init a handle, set every option, read the
 * errors, close it. Run under ASan or valgrind it must report nothing. */
#include <stdio.h>
#include <string.h>

#include "quarn.h"

/* Takes one library-allocated handle from init through its options to close, then does a shorter
   round with a record the caller owns. The program makes no connect call. Each expectation goes
   through check, which adds to this counter instead of stopping, so one run reports all the
   mismatches it reaches. main turns the count into the exit status. */
static int failures = 0;

/* Prints the label and returns in either case, so a caller whose next lines depend on the result
   has to test it again itself. */
static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(void) {
  QUARN *handle = quarn_init(NULL);
  QUARN on_stack;
  uint32_t seconds = 5, protocol = QUARN_PROTOCOL_TCP, zero = 0, ssl_mode = QUARN_SSL_MODE_REQUIRED;
  char yes = 1;
  unsigned int code;

  check(handle != NULL, "quarn_init");
  /* The calls below read through the handle, so this failure ends the run at once instead of only
     being counted. */
  if (handle == NULL) return 1;
  check(quarn_errno(handle) == 0, "no error at first");
  check(strcmp(quarn_error(handle), "") == 0, "empty message at first");
  check(strcmp(quarn_sqlstate(handle), "00000") == 0, "SQLSTATE 00000 at first");
  /* With no handle to ask, the state is a fixed one, different from the "00000" of a fresh handle. */
  check(strcmp(quarn_sqlstate(NULL), "08001") == 0, "SQLSTATE of no handle");

  check(quarn_options(handle, QUARN_OPT_CONNECT_TIMEOUT, &seconds) == 0, "connect timeout");
  check(quarn_options(handle, QUARN_OPT_COMPRESS, NULL) == 0, "compress");
  check(quarn_options(handle, QUARN_OPT_NAMED_PIPE, NULL) == 0, "named pipe");
  check(quarn_options(handle, QUARN_OPT_INIT_COMMAND, "set names latin1") == 0, "init command");
  /* Setting an option a second time matters for ownership: under a leak checker, the first value
     must be released as well as the second. */
  check(quarn_options(handle, QUARN_OPT_INIT_COMMAND, "set autocommit=1") == 0, "init command 2");
  check(quarn_options(handle, QUARN_OPT_READ_DEFAULT_FILE, "/nonexistent/xo.cnf") == 0, "file");
  check(quarn_options(handle, QUARN_OPT_READ_DEFAULT_GROUP, "client") == 0, "group");
  check(quarn_options(handle, QUARN_OPT_SET_CHARSET_DIR, "/usr/share/quarn") == 0, "dir");
  check(quarn_options(handle, QUARN_OPT_SET_CHARSET_NAME, "utf8") == 0, "charset");
  /* A null value and a pointer to zero must both be accepted; they are the two ways this option is
     given. */
  check(quarn_options(handle, QUARN_OPT_LOCAL_INFILE, NULL) == 0, "local infile on");
  check(quarn_options(handle, QUARN_OPT_LOCAL_INFILE, &zero) == 0, "local infile off");
  check(quarn_options(handle, QUARN_OPT_PROTOCOL, &protocol) == 0, "protocol");
  check(quarn_options(handle, QUARN_OPT_SHARED_MEMORY_BASE_NAME, "BASE1") == 0, "shm 1");
  check(quarn_options(handle, QUARN_OPT_SHARED_MEMORY_BASE_NAME, "BASE2") == 0, "shm 2");
  check(quarn_options(handle, QUARN_OPT_READ_TIMEOUT, &seconds) == 0, "read timeout");
  check(quarn_options(handle, QUARN_OPT_WRITE_TIMEOUT, &seconds) == 0, "write timeout");
  check(quarn_options(handle, 13, &seconds) == 1, "code 13 refused");
  /* Steps through the codes by number, so the range must have no gap that quarn_options refuses. */
  for (code = QUARN_OPT_METHOD_14; code <= QUARN_OPT_METHOD_16; ++code)
    check(quarn_options(handle, code, NULL) == 0, "method option");
  check(quarn_options(handle, QUARN_OPT_CLIENT_STRING, "c99 test") == 0, "client string");
  check(quarn_options(handle, QUARN_OPT_SECURE_AUTH, &yes) == 0, "secure auth");
  check(quarn_options(handle, QUARN_OPT_REPORT_DATA_TRUNCATION, &yes) == 0, "truncation");
  check(quarn_options(handle, QUARN_OPT_RECONNECT, &yes) == 0, "reconnect");
  check(quarn_options(handle, QUARN_OPT_SSL_VERIFY_SERVER_CERT, &yes) == 0, "verify cert");
  check(quarn_options(handle, QUARN_OPT_SSL_MODE, &ssl_mode) == 0, "ssl mode");
  check(quarn_options(handle, 23, &seconds) == 1, "code 23 refused");
  check(quarn_ssl_set(handle, "key.pem", "cert.pem", "ca.pem", "/etc/ssl", "AES128-SHA") == 0,
        "ssl set");
  /* Null stands for each setting not given this time, and a repeated call must still return 0. */
  check(quarn_ssl_set(handle, NULL, "cert2.pem", NULL, NULL, NULL) == 0, "ssl set again");
  /* Codes 13 and 23 were refused above, so this also shows that a refusal is told by the return
     value alone and leaves the error number at 0. */
  check(quarn_errno(handle) == 0, "options set no error");
  /* The table starts at CERR_MIN_ERROR, so an error number is made an index by subtracting it. The
     null test comes first because strcmp needs a string. */
  check(client_errors[CERR_SERVER_GONE - CERR_MIN_ERROR] != NULL &&
            strcmp(client_errors[CERR_SERVER_GONE - CERR_MIN_ERROR],
                   "Quarn server has gone away") == 0,
        "exported message table");
  check(strcmp(quarn_get_client_info(), "5.1.54") == 0, "client info");
  /* The number packs the version text: 5 * 10000 + 1 * 100 + 54 = 50154. */
  check(quarn_get_client_version() == 50154UL, "client version");
  quarn_close(handle);

  /* For a caller's record, init returns the same pointer. The close below must release what the
     record holds, here the init command, but not the record itself, which lives on the stack. */
  check(quarn_init(&on_stack) == &on_stack, "init of a caller record");
  check(quarn_options(&on_stack, QUARN_OPT_INIT_COMMAND, "select 1") == 0, "init command");
  quarn_close(&on_stack);
  /* There is no result to check: a crash here would be the failure. */
  quarn_close(NULL);
  return failures == 0 ? 0 : 1;
}
