// DOOR.SYS as a door drop file holds it, read when WCNODEID gives no node.
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel::fuzzing;
  BoardFiles files;
  files.config = standardConfig();
  files.nodeInfo = standardNodeInfo();
  files.saveFile = standardSaveFile();
  files.doorSys.assign(reinterpret_cast<const char*>(data), size);
  if (files.doorSys.empty()) files.doorSys = "\r\n";
  files.setNodeId = false;
  runBoard(files);
  return 0;
}
