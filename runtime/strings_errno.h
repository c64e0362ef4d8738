// Records a runtime error number for the calling thread: in its THREAD_STATE when it has one,
// and in the C library's errno, so that callers of either kind see it.
#pragma once

namespace quarn {

void set_thread_error_number(int number);

}
