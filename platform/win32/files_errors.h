// System errors of the Windows file calls turned into the C library's errno values, which is
// what the file layer above reports.
#pragma once

#include <windows.h>

namespace quarn::platform {

int errno_from_system_error(DWORD code);
// Maps GetLastError() into errno and returns the errno value.
int set_errno_from_last_error();

}  // namespace quarn::platform
