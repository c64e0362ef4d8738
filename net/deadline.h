// The one deadline of a connect: every step (TCP connect, greeting, authentication, TLS
// handshake, initial commands' sending) waits at most until it, however many reads it takes.
//
// A deadline is a point on a monotonic clock in milliseconds; 0 means none. The connect keeps it
// in its transport (VIO.deadline_ms) while it runs, so a step that only has the transport, such
// as the TLS handshake, finds it there: deadline_remaining_ms(vio->deadline_ms) is the time that
// step may still wait.
#pragma once

#include <stdint.h>

#include "quarn.h"

namespace quarn {

// Milliseconds on the monotonic clock.
uint64_t monotonic_ms();
// The deadline `seconds` from now; 0 (none) when seconds is 0.
uint64_t deadline_after_seconds(uint32_t seconds);
// Milliseconds left before the deadline: -1 when there is none, 0 once it has passed; at most
// INT32_MAX.
int deadline_remaining_ms(uint64_t deadline);
// The shorter of a transport's own wait (milliseconds; 0xFFFFFFFF waits forever) and the time
// left before its deadline.
uint32_t deadline_limit_ms(uint64_t deadline, uint32_t wait_ms);

}  // namespace quarn

extern "C" {

// Bounds the transport's reads and writes by the deadline (0 lifts the bound).
void vio_set_deadline(VIO *vio, uint64_t deadline);
// For a socket transport under a deadline: waits until its socket can be read (write = false)
// or written, at most until the deadline. 0 when ready (or there is no deadline), -1 when the
// deadline passed first (the last socket error is then the system's time-out code) or the wait
// failed.
int vio_wait_within_deadline(VIO *vio, bool write);
// For a transport whose reads and writes a library makes on the socket itself (TLS): before one
// such call, cuts the socket's own read (write = false) or write time-out to what is left of the
// deadline; false, with the system's time-out code as the last error, once it has passed. After
// the call, vio_deadline_call_end puts the transport's own time-out back, keeping the call's
// last error.
bool vio_deadline_call_begin(VIO *vio, bool write);
void vio_deadline_call_end(VIO *vio, bool write);

}  // extern "C"
