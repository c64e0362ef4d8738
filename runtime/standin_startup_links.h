// Calls of start-up into other engineers' code that is not on main yet, declared here:
// reset_charset_registry (charsets) and client_errors (session).
#pragma once

extern "C" {
void reset_charset_registry(void);
extern const char *client_errors[];
}
