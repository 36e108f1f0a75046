#include "host/posix_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "host/cleanup.h"
#include "host/cp437.h"
#include "host/screen.h"

namespace kestrel {

namespace {

// Kept where the signal handler can reach it without allocating.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalSaved = 0;
volatile std::sig_atomic_t outputTerminal = 0;

constexpr char kRestoreDisplay[] = "\x1b[0m\x1b[?7h\x1b[?25h";

void restoreTerminal() {
  if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  if (outputTerminal) {
    ssize_t ignored = write(STDOUT_FILENO, kRestoreDisplay, sizeof kRestoreDisplay - 1);
    (void)ignored;
  }
}

extern "C" void onSignal(int sig) {
  removeGuardedFiles();
  restoreTerminal();
  _exit(128 + sig);
}

std::int64_t clockNs(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// PC palette order (blue, green, cyan, red ...) to ANSI order (red, green,
// yellow, blue ...).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string sgrFor(int fg, bool blink, int bg) {
  std::string s = "\x1b[0";
  if (blink) s += ";5";
  s += ";" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiColour[fg & 7]);
  s += ";" + std::to_string(40 + kAnsiColour[bg & 7]) + "m";
  return s;
}

std::string screenDump(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) out += screen.rowText(row) + "\n";
  return out;
}

PosixHost::PosixHost() {
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
  char buf[PATH_MAX];
  workingDirectory_ = getcwd(buf, sizeof buf) ? buf : "/";
}

PosixHost::~PosixHost() {
  if (began_) restoreTerminal();
}

void PosixHost::begin() {
  began_ = true;
  // The handlers first, so no signal can leave the terminal in its run mode.
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  if (inputIsTerminal_ && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
    terminalSaved = 1;
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  outputTerminal = outputIsTerminal_ ? 1 : 0;
  if (outputIsTerminal_) emit("\x1b[?7l");  // no autowrap: row 25 never scrolls
}

void PosixHost::finish(const Screen& screen) {
  // On a terminal the last status display stays standing, the cursor at
  // the start of row 24 where EndProgram left it.
  if (!outputIsTerminal_) emit(screenDump(screen));
  restoreTerminal();
  terminalSaved = 0;
  outputTerminal = 0;
  began_ = false;
}

std::int64_t PosixHost::monotonicMs() {
  return clockNs(CLOCK_MONOTONIC) / 1000000;
}

std::int64_t PosixHost::wallClockNs() {
  return clockNs(CLOCK_REALTIME);
}

void PosixHost::readInput(int timeoutMs) {
  if (inputEnded_) return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int rc = poll(&p, 1, timeoutMs);
  if (rc <= 0) return;
  char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    pending_.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of a pipe or file. A terminal in non-canonical mode reads 0 when
    // no key is waiting, so it is never at its end.
    if (!inputIsTerminal_) inputEnded_ = true;
  }
}

void PosixHost::sleepUntil(std::int64_t deadline) {
  for (;;) {
    const std::int64_t now = monotonicMs();
    if (now >= deadline) return;
    const int left = static_cast<int>(deadline - now);
    if (inputEnded_ || pending_.size() >= 64) {
      timespec ts{left / 1000, (left % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    } else {
      const std::size_t before = pending_.size();
      readInput(left);
      // A terminal that answers at once with nothing would spin: sleep instead.
      if (pending_.size() == before && !inputEnded_ && monotonicMs() < deadline) {
        timespec ts{0, 10 * 1000000L};
        nanosleep(&ts, nullptr);
      }
    }
  }
}

std::optional<std::string> PosixHost::takeKey() {
  if (pending_.empty()) readInput(0);
  if (pending_.empty()) return std::nullopt;
  std::size_t length = 1;
  if (inputIsTerminal_ && pending_[0] == '\x1b' && pending_.size() > 1 &&
      (pending_[1] == '[' || pending_[1] == 'O')) {
    // An escape sequence (function or arrow key) is one key.
    length = 2;
    while (length < pending_.size()) {
      const unsigned char c = static_cast<unsigned char>(pending_[length++]);
      if (c >= 0x40 && c <= 0x7e) break;
    }
  }
  std::string key = pending_.substr(0, length);
  pending_.erase(0, length);
  return key;
}

std::optional<std::string> PosixHost::environment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string PosixHost::workingDirectory() {
  return workingDirectory_;
}

void PosixHost::screenChanged(const Screen& screen, int row, int firstCol, int lastCol) {
  if (!outputIsTerminal_) return;
  std::string out = "\x1b[" + std::to_string(row) + ";" + std::to_string(firstCol) + "H";
  int lastFg = -1, lastBg = -1;
  bool lastBlink = false;
  for (int col = firstCol; col <= lastCol; ++col) {
    const Cell& c = screen.cell(row, col);
    if (c.fg != lastFg || c.bg != lastBg || c.blink != lastBlink) {
      out += sgrFor(c.fg, c.blink, c.bg);
      lastFg = c.fg;
      lastBg = c.bg;
      lastBlink = c.blink;
    }
    out += cp437Glyph(c.ch);
  }
  emit(out);
  cursorMoved(screen);
}

void PosixHost::cursorMoved(const Screen& screen) {
  if (!outputIsTerminal_) return;
  emit("\x1b[" + std::to_string(screen.row()) + ";" + std::to_string(screen.col()) + "H");
}

void PosixHost::emit(const std::string& bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace kestrel
