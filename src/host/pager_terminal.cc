#include "host/pager_terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kestrel {

namespace {

termios savedTerminal;
volatile sig_atomic_t terminalChanged = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void restoreAndEnd(int sig) {
  if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  signal(sig, SIG_DFL);
  raise(sig);
}

void setHandlers(void (*handler)(int)) {
  for (int sig : kEndingSignals) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

std::optional<TerminalSize> pagingTerminal() {
  if (isatty(STDOUT_FILENO) != 1 || isatty(STDIN_FILENO) != 1) return std::nullopt;
  TerminalSize size;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 1 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

std::optional<char> waitForKey() {
  const bool changed = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (changed) {
    termios keys = savedTerminal;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    setHandlers(restoreAndEnd);
    terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }
  char key = 0;
  ssize_t n;
  while ((n = read(STDIN_FILENO, &key, 1)) < 0 && errno == EINTR) {
  }
  if (n == 1 && terminalChanged) {
    // The rest of an escape sequence (an arrow key) is one key, not more.
    termios drain = savedTerminal;
    drain.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    drain.c_cc[VMIN] = 0;
    drain.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &drain) == 0) {
      char rest[16];
      while (read(STDIN_FILENO, rest, sizeof rest) > 0) {
      }
    }
  }
  if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalChanged = 0;
  if (changed) setHandlers(SIG_DFL);
  if (n != 1) return std::nullopt;
  return key;
}

}  // namespace kestrel
