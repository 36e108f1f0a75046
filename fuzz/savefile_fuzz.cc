// The save file as an earlier run, another program or a damaged disk left it.
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel::fuzzing;
  BoardFiles files;
  files.config = standardConfig();
  files.nodeInfo = standardNodeInfo();
  files.saveFile.assign(reinterpret_cast<const char*>(data), size);
  if (files.saveFile.empty()) files.saveFile = "\r\n";
  runBoard(files);
  return 0;
}
