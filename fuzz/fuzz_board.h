// A small board for the fuzz targets: each input becomes one file of the
// board, and the whole program runs on it to one of its endings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel::fuzzing {

/// The files of a board, by name relative to drive C.
struct BoardFiles {
  std::string config;     ///< KESTREL.CFG ("" leaves it out)
  std::string nodeInfo;   ///< WC/NODEINFO.DAT
  std::string saveFile;   ///< WC/KESTREL.SAV ("" leaves it out)
  std::string doorSys;    ///< DOOR.SYS ("" leaves it out)
  bool setNodeId = true;  ///< WCNODEID=2
};

/// A configuration naming the board's files and three bulletins.
std::string standardConfig();
/// A NODEINFO.DAT with calls on nodes 1 to 3.
std::string standardNodeInfo();
/// A save file of a few calls as an earlier run wrote it.
std::string standardSaveFile();

/// Lays the board out in a fresh directory, runs KESTREL in-process on the
/// fake host and checks what must hold after every ending: every history
/// line is at most 79 characters. Aborts on a violation.
void runBoard(const BoardFiles& files);

}  // namespace kestrel::fuzzing
