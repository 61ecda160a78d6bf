/*
 * Rewrites a status line in place and collects requests to stop from the keyboard and from
 * signals. The signal handler only sets a flag, which QuitRequested turns into a lasting answer
 * when a loop polls it. KeyWatch changes the signal handling of the whole process and the
 * terminal's mode; its destructor sets the default handlers and restores the saved mode.
 */
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace zintor_cli {
namespace {

// A handler may interrupt the program anywhere, and this is a type it can write without leaving a
// half-written value.
volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

ProgressLine::ProgressLine() : terminal_(StdoutIsTerminal()) {}

void ProgressLine::Update(const std::string& text) {
  if (!terminal_) return;
  // Returns to the start of the line, prints, then erases what a longer earlier text left behind.
  std::printf("\r%s\x1b[K", text.c_str());
  std::fflush(stdout);
  shown_ = true;
}

void ProgressLine::Finish(const std::string& summary) {
  if (shown_) std::printf("\r\x1b[K");
  std::printf("%s\n", summary.c_str());
  std::fflush(stdout);
}

struct KeyWatch::Saved {
  termios settings;
};

KeyWatch::KeyWatch() {
  ::signal(SIGINT, OnInterrupt);
  ::signal(SIGTERM, OnInterrupt);
  if (!::isatty(STDIN_FILENO)) return;
  saved_ = std::make_unique<Saved>();
  if (::tcgetattr(STDIN_FILENO, &saved_->settings) != 0) return;
  termios raw = saved_->settings;
  // Keys now arrive without Enter and are not shown. ISIG stays as it was, so Ctrl-C can still
  // raise SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

KeyWatch::~KeyWatch() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

bool KeyWatch::QuitRequested() {
  if (interrupted) quit_ = true;
  if (!active_ || quit_) return quit_;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (::poll(&input, 1, 0) > 0) {
    char key = 0;
    // At the end of input poll keeps reporting readiness while read returns 0; leaving here
    // prevents an endless loop.
    if (::read(STDIN_FILENO, &key, 1) != 1) break;
    if (key == 'q' || key == 'Q' || key == 4) quit_ = true;
  }
  return quit_;
}

}  // namespace zintor_cli
