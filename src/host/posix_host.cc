#include "host/posix_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <random>

#include "host/cleanup.h"
#include "host/clock.h"
#include "host/screen.h"
#include "host/signal_epilogue.h"
#include "host/status_descriptor.h"

namespace kestrel {

namespace {

// Kept where the signal handlers can reach them without allocating.
struct termios savedTerminal;  // the terminal's own mode
struct termios keyTerminal;    // the run's: keys one at a time, no echo
volatile std::sig_atomic_t terminalSaved = 0;
volatile std::sig_atomic_t keyModeSet = 0;      // the terminal is in the run's mode now
volatile std::sig_atomic_t displayChanged = 0;  // frames went out: attributes to restore
volatile std::sig_atomic_t drawFd = STDOUT_FILENO;
volatile std::sig_atomic_t drawFdShared = 1;  // drawFd is standard output's own description
volatile std::sig_atomic_t drawFdFlags = 0;   // its file status flags as found
volatile std::sig_atomic_t continued = 0;     // SIGCONT came since the run last looked
volatile std::sig_atomic_t resized = 0;       // SIGWINCH came since the run last looked

constexpr char kRestoreDisplay[] = "\x1b[0m\x1b[?7h\x1b[?25h";
// Before the job stops: the shell's lines go below the status screen.
constexpr char kLeaveDisplay[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n";

// Writes what the terminal takes at once. Standard output's description is
// shared with the shell, so when no description of our own could be opened
// it is non-blocking only for the length of the call.
ssize_t writeWithoutWaiting(const char* data, std::size_t size) {
  if (drawFdShared) fcntl(drawFd, F_SETFL, drawFdFlags | O_NONBLOCK);
  const ssize_t n = write(drawFd, data, size);
  const int err = errno;
  if (drawFdShared) fcntl(drawFd, F_SETFL, drawFdFlags);
  errno = err;
  return n;
}

// True unless the terminal belongs to another job of this session; a
// terminal that is not this process's controlling terminal counts as its own.
bool inForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// A job in the background leaves the terminal alone: touching it would stop
// the process (SIGTTOU), and the shell has set the terminal its way.
void restoreTerminal(const char* display, std::size_t length) {
  if (keyModeSet && inForeground(STDIN_FILENO)) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  keyModeSet = 0;
  if (displayChanged && inForeground(drawFd)) {
    ssize_t ignored = writeWithoutWaiting(display, length);
    (void)ignored;
  }
  displayChanged = 0;
}

void setKeyMode() {
  if (terminalSaved && !keyModeSet && inForeground(STDIN_FILENO) &&
      tcsetattr(STDIN_FILENO, TCSANOW, &keyTerminal) == 0) {
    keyModeSet = 1;
  }
}

extern "C" void onSignal(int sig) {
  removeGuardedFiles();
  restoreTerminal(kRestoreDisplay, sizeof kRestoreDisplay - 1);
  runSignalEpilogue(sig);  // when armed, it ends the process with 128 + sig itself
  _exit(128 + sig);
}

void installStopHandler();
extern "C" void onContinue(int);

// ^Z: the terminal gets its own mode back, then the process stops as it
// would have without a handler.
extern "C" void onStop(int) {
  const int err = errno;
  restoreTerminal(kLeaveDisplay, sizeof kLeaveDisplay - 1);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here, until SIGCONT
  installStopHandler();
  // A job whose shell is gone is not stopped at all (the system discards the
  // signal), and no SIGCONT follows: take the terminal back here as well.
  onContinue(SIGCONT);
  errno = err;
}

// fg: keys are read one at a time again at once; the screen is drawn anew
// at the next frame.
extern "C" void onContinue(int) {
  const int err = errno;
  setKeyMode();
  continued = 1;
  errno = err;
}

extern "C" void onResize(int) {
  resized = 1;
}

// `restart`: the run goes on after the handler, and no file operation of
// the run may fail with EINTR because of it.
void installHandler(int sig, void (*handler)(int), bool restart) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = restart ? SA_RESTART : 0;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void installStopHandler() {
  installHandler(SIGTSTP, onStop, true);
}

// Room for the status screen: 80 x 25 or more. A terminal that reports no
// size (a serial line) is taken to have room.
bool fitsStatusScreen() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    return true;
  }
  return ws.ws_row >= Screen::kRows && ws.ws_col >= Screen::kCols;
}

// A description of the terminal of our own, so that it can be non-blocking
// without changing standard output for the shell that shares it.
void openDrawingDescription() {
  drawFd = STDOUT_FILENO;
  drawFdShared = 1;
  drawFdFlags = fcntl(STDOUT_FILENO, F_GETFL);
  char name[256];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return;
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat ours, theirs;
  if (fstat(fd, &ours) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 && S_ISCHR(ours.st_mode) &&
      ours.st_rdev == theirs.st_rdev) {
    drawFd = fd;
    drawFdShared = 0;
  } else {
    close(fd);
  }
}

void napMs(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Writes all of `bytes` to standard output (a file or a pipe), waiting as
// long as it takes.
void writeAll(const std::string& bytes) {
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

std::int64_t clockNs(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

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
  if (began_) restoreTerminal(kRestoreDisplay, sizeof kRestoreDisplay - 1);
}

void PosixHost::begin() {
  began_ = true;
  keepTimeZone();
  // A write past a file-size limit fails with EFBIG, as a full disk does.
  signal(SIGXFSZ, SIG_IGN);
  // The handlers first, so no signal can leave the terminal in its run mode.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) installHandler(sig, onSignal, false);
  struct sigaction previous {};
  if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    installStopHandler();
  }
  installHandler(SIGCONT, onContinue, true);
  installHandler(SIGWINCH, onResize, true);
  if (inputIsTerminal_ && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
    keyTerminal = savedTerminal;
    keyTerminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keyTerminal.c_cc[VMIN] = 0;
    keyTerminal.c_cc[VTIME] = 0;
    terminalSaved = 1;
    setKeyMode();
  }
  if (outputIsTerminal_) {
    openDrawingDescription();
    drawing_ = fitsStatusScreen();
  }
}

void PosixHost::finish(const Screen& screen) {
  screen_ = &screen;
  const std::int64_t deadline = monotonicMs() + kFinalDrawMs;
  noteSignals();
  if (!outputIsTerminal_) {
    writeAll(screenDump(screen));
  } else if (terminalGone_) {
    // Nothing can be shown any more.
  } else if (drawing_) {
    // The last status display stays standing, the cursor at the start of
    // row 24 where EndProgram left it.
    serve(deadline, true);
  } else {
    // Too small a terminal gets the final screen as text, like a log; what
    // was drawn before it shrank is cleared away first.
    unsent_ = everDrawn_ ? "\x1b[0m\x1b[?7h\x1b[H\x1b[2J" : "";
    unsent_ += screenDump(screen);
    sent_ = 0;
    serve(deadline, true);
  }
  restoreTerminal(kRestoreDisplay, sizeof kRestoreDisplay - 1);
  terminalSaved = 0;
  if (!drawFdShared) close(drawFd);
  drawFd = STDOUT_FILENO;
  drawFdShared = 1;
  began_ = false;
}

std::int64_t PosixHost::monotonicMs() {
  return clockNs(CLOCK_MONOTONIC) / 1000000;
}

std::int64_t PosixHost::wallClockNs() {
  return clockNs(CLOCK_REALTIME);
}

bool PosixHost::wantKeys() const {
  return !inputEnded_ && pending_.size() < 64 && (!inputIsTerminal_ || inForeground(STDIN_FILENO));
}

bool PosixHost::readInput() {
  char buf[256];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of a pipe or file. A terminal in non-canonical mode reads 0 when
    // no key is waiting, so it is never at its end.
    if (!inputIsTerminal_) inputEnded_ = true;
  }
  return false;
}

void PosixHost::noteSignals() {
  if (continued) {
    // The shell has had the terminal meanwhile.
    continued = 0;
    painter_.forget();
    unsent_.clear();
    sent_ = 0;
    dirty_ = true;
  }
  if (resized && outputIsTerminal_ && !terminalGone_) {
    resized = 0;
    const bool fits = fitsStatusScreen();
    if (drawing_ && !fits) {
      unsent_.clear();
      sent_ = 0;
    }
    drawing_ = fits;
    painter_.forget();
    dirty_ = true;
  }
}

void PosixHost::composeFrame() {
  noteSignals();
  if (!drawing_ || !dirty_ || !screen_ || !unsent_.empty() || !inForeground(drawFd)) return;
  painter_.update(*screen_, unsent_);
  sent_ = 0;
  dirty_ = false;
  if (!unsent_.empty()) {
    displayChanged = 1;
    everDrawn_ = true;
  }
}

bool PosixHost::sendPending() {
  bool moved = false;
  while (sent_ < unsent_.size()) {
    const ssize_t n = writeWithoutWaiting(unsent_.data() + sent_, unsent_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      moved = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return moved;
    } else {
      dropTerminal();
      return true;
    }
  }
  unsent_.clear();
  sent_ = 0;
  return true;
}

// The terminal is gone (hung up) or refuses output: the run goes on
// without it.
void PosixHost::dropTerminal() {
  drawing_ = false;
  terminalGone_ = true;
  displayChanged = 0;
  unsent_.clear();
  sent_ = 0;
}

void PosixHost::serve(std::int64_t deadline, bool drainOnly, int wakeFd) {
  bool inputQuiet = false;  // the input was ready but gave nothing
  for (;;) {
    composeFrame();
    const bool sending = !unsent_.empty() && !terminalGone_ && inForeground(drawFd);
    if (drainOnly && !sending) return;
    const std::int64_t now = monotonicMs();
    int timeout = static_cast<int>(std::clamp<std::int64_t>(deadline - now, 0, INT_MAX));
    pollfd fds[3];
    nfds_t count = 0;
    int keysAt = -1, outputAt = -1, wakeAt = -1;
    if (wakeFd >= 0) {
      wakeAt = static_cast<int>(count);
      fds[count++] = {wakeFd, POLLIN, 0};
    }
    if (!drainOnly && !inputQuiet && wantKeys()) {
      keysAt = static_cast<int>(count);
      fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    if (sending) {
      outputAt = static_cast<int>(count);
      fds[count++] = {drawFd, POLLOUT, 0};
    }
    // A terminal that answers at once with nothing would spin: look again
    // a little later.
    if (inputQuiet) timeout = std::min(timeout, 10);
    int ready = 0;
    if (count == 0) {
      napMs(timeout);
    } else {
      ready = poll(fds, count, timeout);
      if (ready < 0 && errno != EINTR) napMs(std::min(timeout, 10));
    }
    inputQuiet = false;
    if (ready > 0) {
      if (keysAt >= 0 && fds[keysAt].revents != 0) {
        inputQuiet = !readInput();
        // A waiter that asked to be woken gets its key at once.
        if (wakeFd >= 0 && !inputQuiet && !pending_.empty()) return;
      }
      if (wakeAt >= 0 && fds[wakeAt].revents != 0) return;
      if (outputAt >= 0 && fds[outputAt].revents != 0 && !sendPending()) {
        napMs(std::min(timeout, 10));
      }
    }
    if (monotonicMs() >= deadline) return;
  }
}

void PosixHost::sleepUntil(std::int64_t deadline) {
  serve(deadline, false);
}

void PosixHost::sleepUntilWoken(std::int64_t deadline, int wakeFd) {
  serve(deadline, false, wakeFd);
}

std::optional<std::string> PosixHost::takeKey() {
  if (pending_.empty() && wantKeys()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) readInput();
  }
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

void PosixHost::reportEnding(std::string_view report) {
  if (const char* fd = std::getenv(kStatusFdVariable)) writeStatusDescriptor(fd, report);
}

unsigned PosixHost::chance(unsigned bound) {
  static std::minstd_rand numbers{std::random_device{}()};
  return bound == 0 ? 0 : static_cast<unsigned>(numbers() % bound);
}

std::string PosixHost::workingDirectory() {
  return workingDirectory_;
}

void PosixHost::screenChanged(const Screen& screen, int, int, int) {
  screen_ = &screen;
  dirty_ = true;
}

void PosixHost::cursorMoved(const Screen& screen) {
  screen_ = &screen;
  dirty_ = true;
}

}  // namespace kestrel
