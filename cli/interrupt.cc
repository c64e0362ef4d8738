#include "interrupt.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include "client_options.h"
#include "connection.h"
#include "quarn.h"

namespace {

std::atomic<bool> cancelled{false};
std::atomic<bool> running{false};
std::atomic<uint32_t> running_thread{0};
bool interactive_session = false;
std::mutex kill_lock;  // one KILL QUERY at a time

// Opens a second connection and asks the server to stop the statement of the first.
void send_kill_query(uint32_t thread_id) {
  std::lock_guard lock(kill_lock);
  if (!running.load() || running_thread.load() != thread_id) return;  // it ended meanwhile
  quarn_thread_init();
  QUARN *killer = quarn_init(nullptr);
  // The shell waits for this connection before it goes on: it must not hang on a dead server.
  uint32_t wait_seconds = 10;
  bool configured = killer && configure_connection(killer);
  if (configured) {
    if (!settings.connect_timeout) quarn_options(killer, QUARN_OPT_CONNECT_TIMEOUT, &wait_seconds);
    quarn_options(killer, QUARN_OPT_READ_TIMEOUT, &wait_seconds);
    quarn_options(killer, QUARN_OPT_WRITE_TIMEOUT, &wait_seconds);
  }
  if (configured && connect_with_settings(killer, nullptr)) {
    std::string kill = "KILL QUERY " + std::to_string(thread_id);
    if (quarn_real_query(killer, kill.data(), static_cast<uint32_t>(kill.size())) != 0)
      fprintf(stderr, "ERROR %u (%s): %s\n", quarn_errno(killer), quarn_sqlstate(killer),
              quarn_error(killer));
  } else if (killer) {
    fprintf(stderr, "Could not cancel the statement: ERROR %u (%s): %s\n", quarn_errno(killer),
            quarn_sqlstate(killer), quarn_error(killer));
  }
  quarn_close(killer);
  quarn_thread_end();
}

// What Ctrl-C does; true when it was handled here (not ending the program).
bool on_interrupt();

#ifdef _WIN32

BOOL WINAPI console_handler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  return on_interrupt() ? TRUE : FALSE;
}

std::atomic<bool> prompt_interrupted{false};

void at_prompt_interrupt() { prompt_interrupted = true; }

#else

int wake_pipe[2] = {-1, -1};

void at_prompt_interrupt() {
  char b = 'c';
  (void)!write(wake_pipe[1], &b, 1);
}

void signal_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (!on_interrupt()) {
      // Not ours to handle: end the program as an unhandled Ctrl-C does.
      signal(SIGINT, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      raise(SIGINT);
    }
  }
}

#endif

bool on_interrupt() {
  if (running.load()) {
    uint32_t id = running_thread.load();
    if (!cancelled.exchange(true) && id != 0) std::thread(send_kill_query, id).detach();
    return true;
  }
  if (interactive_session) {
    at_prompt_interrupt();
    return true;
  }
  return false;
}

}  // namespace

void install_interrupt_handler(bool interactive) {
  interactive_session = interactive;
#ifdef _WIN32
  SetConsoleCtrlHandler(console_handler, TRUE);
#else
  if (pipe(wake_pipe) == 0) {
    fcntl(wake_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(wake_pipe[1], F_SETFD, FD_CLOEXEC);
    fcntl(wake_pipe[0], F_SETFL, O_NONBLOCK);
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // inherited by every thread started from here on
  std::thread(signal_thread).detach();
#endif
}

void statement_started(uint32_t thread_id) {
  cancelled = false;
  running_thread = thread_id;
  running = true;
}

bool statement_ended() {
  std::lock_guard lock(kill_lock);  // a KILL being sent finishes first
  running = false;
  return cancelled.exchange(false);
}

const std::atomic<bool> *cancel_flag() { return &cancelled; }

int prompt_interrupt_fd() {
#ifdef _WIN32
  return -1;
#else
  return wake_pipe[0];
#endif
}

bool consume_prompt_interrupt() {
#ifdef _WIN32
  return prompt_interrupted.exchange(false);
#else
  bool any = false;
  char buffer[16];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) any = true;
  return any;
#endif
}
