/*
 * Prompts for a password on the terminal and reads it up to Enter, using console calls on Windows
 * and, elsewhere, /dev/tty with its echo setting changed for the duration, so redirected input
 * does not get in the way.
 */
#include "password.h"

#include <stdio.h>

#ifdef _WIN32
#include <conio.h>

bool read_password(const char *prompt, std::string *password) {
  fputs(prompt, stderr);
  fflush(stderr);
  password->clear();
  for (;;) {
    int c = _getch();
    if (c == '\r' || c == '\n' || c == EOF) break;
    if (c == '\b') {
      // _getch delivers raw keys, so backspace is handled here; on an empty password it does
      // nothing.
      if (!password->empty()) password->pop_back();
      continue;
    }
    password->push_back(static_cast<char>(c));
  }
  fputc('\n', stderr);
  return true;
}

#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

bool read_password(const char *prompt, std::string *password) {
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  (void)!write(fd, prompt, std::char_traits<char>::length(prompt));
  termios saved{};
  bool restore = tcgetattr(fd, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the cursor leaves the prompt line.
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  password->clear();
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n' && c != '\r') password->push_back(c);
  if (restore) tcsetattr(fd, TCSAFLUSH, &saved);
  close(fd);
  return true;
}
#endif
