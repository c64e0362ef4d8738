// Stand-in for tls_library_end (nothing to release before the TLS layer exists); the net
// engineer's TLS layer replaces this file.
extern "C" void tls_library_end(void) {}
