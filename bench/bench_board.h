// The board the benchmarks run on: 299 stored calls and 50 colour
// bulletins of 300 callers, in a scratch directory of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/calendar.h"

namespace kestrel::bench {

inline constexpr int kBulletins = 50;
/// The outputs beyond the classic bulletins that a board of newOutputs has.
inline constexpr int kNewOutputs = 9;

/// The fake host's clock, on which the in-process benchmarks run.
inline constexpr CivilTime kFakeClock{2026, 1, 1, 12, 0, 0};

/// The host's local time now, for boards whose runs are whole processes.
CivilTime localNow();

struct BoardShape {
  /// The board's files and directories stored in small letters, as an
  /// emulator keeps them; the configuration names them in capitals.
  bool smallLetters = false;
  /// Other files in the bulletin directory.
  int otherFiles = 0;
  /// Nodes with a caller in NODEINFO.DAT (1 to 255).
  int nodes = 1;
  /// Calls in the call log (CALLLOG=, when above 0), 137 a day up to the
  /// day of the run: 100,000 calls are two years of a busy board. Such a
  /// board has 47 bulletins, leaving room for the statistics.
  int loggedCalls = 0;
  /// The usage statistics as a bulletin, a page and a JSON document.
  bool stats = false;
  /// The run's "now" (local time): the save file's calls, the call log and
  /// the node's call end just before it, so that the statistics and
  /// today's callers count real days.
  CivilTime now = kFakeClock;
  /// Bulletins, when not 0; else 50, or 47 on a board with a call log.
  int bulletins = 0;
  /// Every output beyond the classic bulletins, added to 41 of them:
  /// the last callers as a page, a document and a feed, the statistics and
  /// today's callers in their three forms, and the call log (loggedCalls
  /// calls in it; the save file then holds its newest calls).
  bool newOutputs = false;
  /// The directory the board is made in (a tmpfs, a disk).
  std::string parent = "/tmp";
};

/// One output of a run: its host path and whether it is flushed to disk.
struct Output {
  std::string hostPath;
  bool durable = false;
};

class Board {
 public:
  explicit Board(BoardShape shape = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::filesystem::path& root() const { return root_; }
  /// The directory a node is started in (C:\WC).
  std::filesystem::path workingDirectory() const { return at("WC"); }
  /// A host path under the root, in the board's own letter case.
  std::filesystem::path at(const std::string& upperPath) const;

  /// Puts the save file back to its 299 calls and the call log to its
  /// length, so that the next run records its call again; the bulletins
  /// stay (a steady-state call).
  void resetHistory() const;
  /// Removes the bulletins, as before a board's first call.
  void removeBulletins() const;
  /// The save file, then every bulletin, then the newer outputs.
  const std::vector<Output>& outputs() const { return outputs_; }
  const BoardShape& shape() const { return shape_; }
  /// The call log's length before any run (0 without one).
  std::uintmax_t logBytes() const { return logBytes_; }

 private:
  BoardShape shape_;
  std::filesystem::path root_;
  std::string history_;
  std::uintmax_t logBytes_ = 0;
  std::vector<Output> outputs_;
};

/// Whole-file helpers for setting a board up.
void put(const std::filesystem::path& path, const std::string& bytes);
std::string get(const std::filesystem::path& path);

}  // namespace kestrel::bench
