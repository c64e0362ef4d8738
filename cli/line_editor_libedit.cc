// The line editor on Linux: libedit, with its emacs key bindings and the session's history.
// Characters are read here rather than by libedit, so that Ctrl-C, which the signal thread
// turns into a byte on the interrupt pipe, reaches the editor as the key ^C; that key drops
// the line being typed, or does nothing at an empty prompt.
#include <errno.h>
#include <histedit.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>
#include <wchar.h>

#include <string>

#include "interrupt.h"
#include "line_input.h"

namespace {

class EditorInput : public LineInput {
 public:
  explicit EditorInput(const std::vector<std::string> &entries) {
    setlocale(LC_CTYPE, "");
    history_ = history_init();
    HistEvent ev;
    history(history_, &ev, H_SETSIZE, 1000);
    history(history_, &ev, H_SETUNIQUE, 1);
    for (const std::string &e : entries) history(history_, &ev, H_ENTER, e.c_str());
    el_ = el_init("quarn", stdin, stdout, stderr);
    el_set(el_, EL_CLIENTDATA, this);
    el_set(el_, EL_EDITOR, "emacs");
    el_set(el_, EL_HIST, history, history_);
    el_set(el_, EL_PROMPT, &EditorInput::prompt_of);
    el_set(el_, EL_GETCFN, &EditorInput::next_char);
    // The wide form keeps our (static) names; the narrow one copies them and never frees the
    // copies.
    el_wset(el_, EL_ADDFN, L"quarn-interrupt", L"Drop the line being typed",
            &EditorInput::on_interrupt);
    el_set(el_, EL_BIND, "^C", "quarn-interrupt", nullptr);
    el_source(el_, nullptr);  // ~/.editrc
  }
  ~EditorInput() override {
    el_end(el_);
    history_end(history_);
  }

  bool read(const std::string &prompt, bool statement_pending, std::string *line,
            bool *interrupted) override {
    prompt_ = prompt;
    pending_ = statement_pending;
    dropped_ = false;
    consume_prompt_interrupt();  // a Ctrl-C from before the prompt does not count
    int count = 0;
    const char *text = el_gets(el_, &count);
    *interrupted = dropped_;
    if (dropped_) {
      fputc('\n', stdout);  // the dropped line stays on the screen, as typed
      fflush(stdout);
      line->clear();
      return true;
    }
    if (!text || count <= 0) return false;
    line->assign(text, static_cast<size_t>(count));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
  }

  void remember(const std::string &entry) override {
    HistEvent ev;
    history(history_, &ev, H_ENTER, entry.c_str());
  }

 private:
  static EditorInput *self(EditLine *el) {
    void *data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<EditorInput *>(data);
  }
  static char *prompt_of(EditLine *el) { return const_cast<char *>(self(el)->prompt_.c_str()); }

  static unsigned char on_interrupt(EditLine *el, int) {
    EditorInput *me = self(el);
    const LineInfo *li = el_line(el);
    if (li->lastchar == li->buffer && !me->pending_) return CC_NORM;  // nothing to drop
    me->dropped_ = true;
    return CC_NEWLINE;
  }

  // One character from the terminal, or ^C when the interrupt pipe has a byte.
  static int next_char(EditLine *el, wchar_t *out) {
    EditorInput *me = self(el);
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {prompt_interrupt_fd(), POLLIN, 0}};
      int r = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (fds[1].fd >= 0 && (fds[1].revents & POLLIN) && consume_prompt_interrupt()) {
        *out = 3;  // ^C
        return 1;
      }
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char byte;
      ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      wchar_t wc;
      size_t used = mbrtowc(&wc, &byte, 1, &me->decode_state_);
      if (used == static_cast<size_t>(-2)) continue;  // more bytes of this character follow
      if (used == static_cast<size_t>(-1)) {
        me->decode_state_ = mbstate_t{};
        wc = static_cast<unsigned char>(byte);
      }
      *out = wc;
      return 1;
    }
  }

  EditLine *el_ = nullptr;
  History *history_ = nullptr;
  std::string prompt_;
  bool pending_ = false;
  bool dropped_ = false;
  mbstate_t decode_state_{};
};

}  // namespace

std::unique_ptr<LineInput> terminal_input(const std::vector<std::string> &history) {
  return std::make_unique<EditorInput>(history);
}
