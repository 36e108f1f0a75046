// The switches of a WRITE= entry: any text behind a valid bulletin name.
#include <string>

#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel::fuzzing;
  std::string switches(reinterpret_cast<const char*>(data), size);
  // One configuration line: the entry ends at its line end.
  const std::size_t end = switches.find_first_of("\r\n\x1a");
  if (end != std::string::npos) switches.resize(end);
  BoardFiles files;
  files.config = standardConfig() + "WRITE=C:\\WC\\FUZZ.BBS " + switches + "\r\n";
  files.nodeInfo = standardNodeInfo();
  files.saveFile = standardSaveFile();
  runBoard(files);
  return 0;
}
