/*
 * Runs a command as a child process and returns a stdio stream that feeds its standard input. On
 * Windows the C runtime does both halves; elsewhere a pipe and posix_spawn do, and the child's id
 * is kept from open to close. There is room for one id, so each open needs its close before the
 * next.
 */
#include "pager.h"

#ifdef _WIN32

FILE *Pager::open(const std::string &command) { return _popen(command.c_str(), "w"); }
void Pager::close(FILE *out) { _pclose(out); }

#else

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

FILE *Pager::open(const std::string &command) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // If the child kept the write end, it would never see the end of its input.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int failed = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (failed) {
    ::close(fds[1]);
    return nullptr;
  }
  // A pager that quits before the end makes writes fail instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  pid_ = pid;
  return fdopen(fds[1], "w");
}

void Pager::close(FILE *out) {
  // Closing comes first: the command sees the end of its input only then, and waiting earlier
  // could block forever.
  fclose(out);
  if (pid_ > 0) {
    int status;
    while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

#endif
