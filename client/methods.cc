// The one operation table that quarn_real_connect installs in every handle it connects.
#include "client/client.h"

extern "C" {

const QUARN_METHODS client_methods = {
    read_query_result,        // 0
    advanced_command,         // 1
    read_rows,                // 2
    use_result,               // 3
    fetch_lengths,            // 4
    flush_use_result,         // 5
    list_fields,              // 6
    read_prepare_result,      // 7
    stmt_execute,             // 8
    read_binary_rows,         // 9
    unbuffered_fetch,         // 10
    nullptr,                  // 11: empty
    read_statistics,          // 12
    read_query_result,        // 13: next_result
    read_change_user_result,  // 14
    read_binary_rows,         // 15: read_rows_from_cursor
};

}  // extern "C"
