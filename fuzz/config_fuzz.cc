// KESTREL.CFG as it comes: any bytes.
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel::fuzzing;
  BoardFiles files;
  files.config.assign(reinterpret_cast<const char*>(data), size);
  if (files.config.empty()) files.config = "\n";
  files.nodeInfo = standardNodeInfo();
  files.saveFile = standardSaveFile();
  runBoard(files);
  return 0;
}
