// The command the watcher benchmark runs for a request: it notes when it
// started (CLOCK_REALTIME, in the file KESTREL_PROBE_FILE names), hands the
// watcher a run's report as KESTREL does, and ends at once.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
  if (const char* file = std::getenv("KESTREL_PROBE_FILE")) {
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string line =
          std::string(argc > 1 ? argv[1] : "?") + " " + std::to_string(ns) + "\n";
      if (write(fd, line.data(), line.size()) < 0) return 1;
      close(fd);
    }
  }
  if (const char* report = std::getenv("KESTREL_STATUS_FD")) {
    const std::string text = "ending=handled\noutcome=logged\ncaller=PROBE\n";
    if (write(std::atoi(report), text.data(), text.size()) < 0) return 0;
  }
  return 0;
}
