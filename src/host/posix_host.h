// The real host: a POSIX process with its terminal, clock and environment.
#pragma once

#include <string>

#include "host/host.h"

namespace kestrel {

/// Draws the screen on a terminal with ANSI sequences when standard output
/// is one, reads keys from standard input (a terminal in non-canonical,
/// non-echo mode for the run), and removes this run's temporary and lock
/// files when SIGINT, SIGTERM or SIGHUP ends the process.
class PosixHost : public Host {
 public:
  PosixHost();
  ~PosixHost() override;

  /// Puts the terminal in its run mode and installs the signal handlers.
  void begin();
  /// Ends the run's use of the terminal: the final screen goes to standard
  /// output when it is not a terminal; the terminal's own attributes and
  /// mode come back when it is.
  void finish(const Screen& screen);

  std::int64_t monotonicMs() override;
  std::int64_t wallClockNs() override;
  void sleepUntil(std::int64_t deadline) override;
  std::optional<std::string> takeKey() override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string workingDirectory() override;
  void screenChanged(const Screen& screen, int row, int firstCol, int lastCol) override;
  void cursorMoved(const Screen& screen) override;

 private:
  void readInput(int timeoutMs);
  void emit(const std::string& bytes);

  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool inputEnded_ = false;
  bool began_ = false;
  std::string pending_;
  std::string workingDirectory_;
};

/// The final screen as text: 25 rows of UTF-8, trailing blanks removed, each
/// followed by a line feed.
std::string screenDump(const Screen& screen);

/// The ANSI sequence that selects a PC attribute (fg 0-15, blink, bg 0-7).
std::string sgrFor(int fg, bool blink, int bg);

}  // namespace kestrel
