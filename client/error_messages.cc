// The client error messages, exported as client_errors (index = code - 2000).
#include "quarn.h"

extern "C" {

// Position alone ties a message to its code, so an unused code keeps its slot: without the entry
// for 2028, each later message would move down by one. Many entries are printf formats, and their
// conversions must match in order and type what the raising code passes. For 2019, at index 19,
// report_unknown_charset passes the name and then the directory; "%-.32s" and "%-.100s" cut them
// to 32 and 100 bytes. A text in parentheses is one element made of adjacent literals. The empty
// string stays last, after the highest code's message.
const char *client_errors[] = {
    "Unknown Quarn error",                                                // 2000
    "Can't create UNIX socket (%d)",                                      // 2001
    "Can't connect to local Quarn server through socket '%-.100s' (%d)",  // 2002
    "Can't connect to Quarn server on '%-.100s' (%d)",                    // 2003
    "Can't create TCP/IP socket (%d)",                                    // 2004
    "Unknown Quarn server host '%-.100s' (%d)",                           // 2005
    "Quarn server has gone away",                                         // 2006
    "Protocol mismatch; server version = %d, client version = %d",        // 2007
    "Quarn client ran out of memory",                                     // 2008
    "Wrong host info",                                                    // 2009
    "Localhost via UNIX socket",                                          // 2010
    "%-.100s via TCP/IP",                                                 // 2011
    "Error in server handshake",                                          // 2012
    "Lost connection to Quarn server during query",                       // 2013
    "Commands out of sync; you can't run this command now",               // 2014
    "Named pipe: %-.32s",                                                 // 2015
    "Can't wait for named pipe to host: %-.64s  pipe: %-.32s (%lu)",      // 2016
    "Can't open named pipe to host: %-.64s  pipe: %-.32s (%lu)",          // 2017
    "Can't set state of named pipe to host: %-.64s  pipe: %-.32s (%lu)",  // 2018
    "Can't initialize character set %-.32s (path: %-.100s)",              // 2019
    "Got packet bigger than 'max_allowed_packet' bytes",                  // 2020
    "Embedded server",                                                    // 2021
    "Error on SHOW SLAVE STATUS:",                                        // 2022
    "Error on SHOW SLAVE HOSTS:",                                         // 2023
    "Error connecting to slave:",                                         // 2024
    "Error connecting to master:",                                        // 2025
    "SSL connection error",                                               // 2026
    "Malformed packet",                                                   // 2027
    "Unused error code",                                                  // 2028 (never raised)
    "Invalid use of null pointer",                                        // 2029
    "Statement not prepared",                                             // 2030
    "No data supplied for parameters in prepared statement",              // 2031
    "Data truncated",                                                     // 2032
    "No parameters exist in the statement",                               // 2033
    "Invalid parameter number",                                           // 2034
    "Can't send long data for non-string/non-binary data types (parameter: %d)",     // 2035
    "Using unsupported buffer type: %d  (parameter: %d)",                            // 2036
    "Shared memory: %-.100s",                                                        // 2037
    "Can't open shared memory; client could not create request event (%lu)",         // 2038
    "Can't open shared memory; no answer event received from server (%lu)",          // 2039
    "Can't open shared memory; server could not allocate file mapping (%lu)",        // 2040
    "Can't open shared memory; server could not get pointer to file mapping (%lu)",  // 2041
    "Can't open shared memory; client could not allocate file mapping (%lu)",        // 2042
    "Can't open shared memory; client could not get pointer to file mapping (%lu)",  // 2043
    "Can't open shared memory; client could not create %s event (%lu)",              // 2044
    "Can't open shared memory; no answer from server (%lu)",                         // 2045
    "Can't open shared memory; cannot send request event to server (%lu)",           // 2046
    "Wrong or unknown protocol",                                                     // 2047
    "Invalid connection handle",                                                     // 2048
    ("Connection using old (pre-4.1.1) authentication protocol refused (client option "
     "'secure_auth' enabled)"),                                                          // 2049
    "Row retrieval was canceled by quarn_stmt_close() call",                             // 2050
    "Attempt to read column without prior row fetch",                                    // 2051
    "Prepared statement contains no metadata",                                           // 2052
    "Attempt to read a row while there is no result set associated with the statement",  // 2053
    "This feature is not implemented yet",                                               // 2054
    "Lost connection to Quarn server at '%s', system error: %d",                         // 2055
    "Statement closed indirectly because of a preceeding %s() call",                     // 2056
    ("The number of columns in the result set differs from the number of bound buffers. You "
     "must reset the statement, rebind the result set columns, and execute the statement "
     "again"),  // 2057
    ("A connect driven by polling runs over TCP/IP only, not over a named pipe or shared "
     "memory"),  // 2058
    ("A connect driven by polling cannot use TLS: connect with quarn_real_connect for "
     "TLS"),  // 2059
    ""};

}  // extern "C"

// The codes run from CERR_MIN_ERROR to CERR_MAX_ERROR inclusive, which gives the difference plus
// one messages, and the closing empty string adds one more: 2000 to 2059 is 59 + 2 = 61 elements.
// A new code therefore needs its message before the empty string and a raised CERR_MAX_ERROR in
// the same change. A comma lost between two messages joins them into one element and fails here
// too. Only the count is checked: two messages in swapped places still compile, so the order has
// to be kept by hand.
static_assert(sizeof(client_errors) / sizeof(client_errors[0]) ==
                  CERR_MAX_ERROR - CERR_MIN_ERROR + 2,
              "one message per client error code, then the empty string");
