// The board the benchmarks run on: 299 stored calls and 50 colour
// bulletins of 300 callers, in a scratch directory of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::bench {

inline constexpr int kBulletins = 50;
/// The outputs beyond the classic bulletins that a board of newOutputs has.
inline constexpr int kNewOutputs = 9;

struct BoardShape {
  /// The board's files and directories stored in small letters, as an
  /// emulator keeps them; the configuration names them in capitals.
  bool smallLetters = false;
  /// Other files in the bulletin directory.
  int otherFiles = 0;
  /// Nodes with a caller in NODEINFO.DAT (1 to 8).
  int nodes = 1;
  /// Calls in the call log (CALLLOG=, when above 0), 137 a day up to the
  /// day of the run: 100,000 calls are two years of a busy board. Such a
  /// board has 47 bulletins, leaving room for the statistics.
  int loggedCalls = 0;
  /// The usage statistics as a bulletin, a page and a JSON document.
  bool stats = false;
  /// Bulletins, when not 0; else 50, or 47 on a board with a call log.
  int bulletins = 0;
  /// Every output beyond the classic bulletins, added to 41 of them:
  /// the last callers as a page, a document and a feed, the statistics and
  /// today's callers in their three forms, and the call log (loggedCalls
  /// calls in it).
  bool newOutputs = false;
  /// The local day (days since 1970-01-01) and minute of the log's newest
  /// call, the others before it, 137 a day; a day of 0 means the fake
  /// host's clock, the calls spread over the whole of 1 January 2026.
  long logDay = 0;
  int logMinute = 0;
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

  /// Puts the save file back to its 299 calls, and the call log to its
  /// own calls, so that the next run records and logs its call again; the
  /// bulletins stay (a steady-state call).
  void resetHistory() const;
  /// Removes the bulletins, as before a board's first call.
  void removeBulletins() const;
  /// The save file, then every bulletin.
  const std::vector<Output>& outputs() const { return outputs_; }

 private:
  BoardShape shape_;
  std::filesystem::path root_;
  std::string history_;
  std::uintmax_t logSize_ = 0;
  std::vector<Output> outputs_;
};

/// Whole-file helpers for setting a board up.
void put(const std::filesystem::path& path, const std::string& bytes);
std::string get(const std::filesystem::path& path);

}  // namespace kestrel::bench
