// The real host: a POSIX process with its terminal, clock and environment.
#pragma once

#include <string>

#include "host/host.h"
#include "host/terminal_painter.h"

namespace kestrel {

/// Draws the screen on a terminal of 80 x 25 or more with ANSI sequences
/// when standard output is one, reads keys from standard input (a terminal
/// in non-canonical, non-echo mode for the run), and removes this run's
/// temporary and lock files when SIGINT, SIGTERM or SIGHUP ends the process.
///
/// The screen goes out in batches: the changes of one moment are sent
/// together when the run next waits (sleepUntil) and when it ends, and
/// only while the terminal takes them without waiting. A terminal that
/// stalls holds back drawing, never the run: what it missed is sent as one
/// difference once it takes output again.
class PosixHost : public Host {
 public:
  PosixHost();
  ~PosixHost() override;

  /// Puts the terminal in its run mode and installs the signal handlers.
  void begin();
  /// Ends the run's use of the terminal: the final screen goes to standard
  /// output as text when it is not a terminal fit for drawing; the
  /// terminal's own attributes and mode come back when it is.
  void finish(const Screen& screen);

  std::int64_t monotonicMs() override;
  std::int64_t wallClockNs() override;
  void sleepUntil(std::int64_t deadline) override;
  void sleepUntilWoken(std::int64_t deadline, int wakeFd) override;
  std::optional<std::string> takeKey() override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string workingDirectory() override;
  unsigned chance(unsigned bound) override;
  void screenChanged(const Screen& screen, int row, int firstCol, int lastCol) override;
  void cursorMoved(const Screen& screen) override;
  void reportEnding(std::string_view report) override;

  /// How long the end of a run waits for a terminal to take the last frame.
  static constexpr int kFinalDrawMs = 100;

 private:
  void serve(std::int64_t deadline, bool drainOnly, int wakeFd = -1);
  bool readInput();
  bool wantKeys() const;
  void noteSignals();
  void composeFrame();
  bool sendPending();
  void dropTerminal();

  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool drawing_ = false;       // a terminal fit for drawing (80 x 25 or more)
  bool everDrawn_ = false;     // frames were sent to it
  bool terminalGone_ = false;  // hung up: nothing more is sent
  bool dirty_ = false;         // the model changed since the last frame
  bool inputEnded_ = false;
  bool began_ = false;
  const Screen* screen_ = nullptr;
  TerminalPainter painter_;
  std::string unsent_;    // the frame on its way to the terminal...
  std::size_t sent_ = 0;  // ...and how much of it has gone
  std::string pending_;   // keys read, not yet taken
  std::string workingDirectory_;
};

/// The final screen as text: 25 rows of UTF-8, trailing blanks removed, each
/// followed by a line feed.
std::string screenDump(const Screen& screen);

}  // namespace kestrel
