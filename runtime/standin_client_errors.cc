// Stand-in for client_errors (empty messages, reported as unknown errors); the session
// engineer's client/error_messages.cc replaces this file.
#include "runtime/standin_startup_links.h"

extern "C" {
const char *client_errors[] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
}
