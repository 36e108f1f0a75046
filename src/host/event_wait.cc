#include "host/event_wait.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace kestrel {

Descriptor takeSignalsAsEvents() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return Descriptor(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
}

std::vector<int> takeSignals(int signals) {
  std::vector<int> taken;
  signalfd_siginfo info;
  for (;;) {
    const ssize_t n = read(signals, &info, sizeof info);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof info)) return taken;
    taken.push_back(static_cast<int>(info.ssi_signo));
  }
}

std::vector<bool> waitForAny(const std::vector<int>& fds, std::int64_t timeoutMs) {
  std::vector<pollfd> polled;
  for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
  const int timeout =
      timeoutMs < 0 ? -1 : static_cast<int>(timeoutMs > INT_MAX ? INT_MAX : timeoutMs);
  int n;
  do {
    n = poll(polled.data(), polled.size(), timeout);
  } while (n < 0 && errno == EINTR);
  std::vector<bool> ready(fds.size(), false);
  for (std::size_t i = 0; n > 0 && i < polled.size(); ++i)
    ready[i] = fds[i] >= 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return ready;
}

std::int64_t monotonicNowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

std::int64_t wallNowSeconds() {
  return static_cast<std::int64_t>(time(nullptr));
}

std::string localStamp() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string signalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
}

}  // namespace kestrel
