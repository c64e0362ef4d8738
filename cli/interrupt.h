// Ctrl-C. While a statement runs, a second connection with the same credentials sends
// `KILL QUERY <thread id>` for it: the server stops the statement and the connection stays. At
// the prompt the line editor sees Ctrl-C as a key (it drops the line being typed). Elsewhere it
// ends the program as usual. On Linux a thread of its own takes the signal (the others block
// it, so no read of the library is interrupted); on Windows the console control handler runs
// on a thread the system starts.
#pragma once

#include <stdint.h>

#include <atomic>

// Installs the handler; interactive: Ctrl-C never ends the program (only the prompt's quit does).
void install_interrupt_handler(bool interactive);
// A statement on the connection with this thread id starts / has ended. statement_ended says
// whether Ctrl-C cancelled it.
void statement_started(uint32_t thread_id);
bool statement_ended();
// True from a Ctrl-C during the running statement until it ends: printing stops.
const std::atomic<bool> *cancel_flag();
// The line editor waits on this descriptor too: a byte arrives on Ctrl-C at the prompt (POSIX;
// -1 elsewhere). consume_prompt_interrupt reads it and says whether one came.
int prompt_interrupt_fd();
bool consume_prompt_interrupt();
