// NODEINFO.DAT as the board (or a damaged disk) left it.
#include "callers/node_record.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel::fuzzing;
  BoardFiles files;
  files.config = standardConfig();
  // The input is node 2's record and what follows it; node 1 stays valid.
  files.nodeInfo = standardNodeInfo().substr(0, 2 * kestrel::kNodeRecordSize);
  files.nodeInfo.append(reinterpret_cast<const char*>(data), size);
  files.saveFile = standardSaveFile();
  runBoard(files);
  return 0;
}
