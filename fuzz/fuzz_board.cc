#include "fuzz_board.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "callers/history_line.h"
#include "callers/node_record.h"
#include "host/ascii_text.h"
#include "host/fake_host.h"
#include "run/program.h"
#include "run/run_state.h"

namespace kestrel::fuzzing {

namespace {

void put(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string record(int lengthOfSecurity, const std::string& security, const std::string& name,
                   const std::string& location, unsigned baud, unsigned days, unsigned seconds) {
  NodeRecordText r;
  r.securityLength = lengthOfSecurity;
  r.security = security;
  r.name = name;
  r.location = location;
  r.baud = static_cast<std::uint16_t>(baud);
  r.dayCount = static_cast<std::uint16_t>(days);
  r.seconds = static_cast<std::int32_t>(seconds);
  return encodeNodeRecord(r);
}

}  // namespace

std::string standardConfig() {
  return "BBSNAME=The Fuzzing Board\r\n"
         "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
         "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
         "EXCLUDE=SYSOP ADMIN\r\n"
         "BYPASS=255\r\n"
         "TRANSLATE=38400,28800\r\n"
         "WRITE=C:\\WC\\B1.BBS /SHOWNODE /COUNT=20\r\n"
         "WRITE=C:\\WC\\B2.BBS /COLOR /CLS\r\n"
         "WRITE=C:\\WC\\B3.BBS\r\n";
}

std::string standardNodeInfo() {
  return std::string(kNodeRecordSize, '\0') +
         record(2, "20", "JOHN DOE", "ANYTOWN, ST", 2400, 46000, 75900) +
         record(2, "30", "MARY ROE", "OTHERTOWN, XX", 0, 46000, 75000) +
         record(3, "255", "SYSOP", "THE BOARD", 38400, 46000, 80000);
}

std::string standardSaveFile() {
  auto call = [](std::string_view time, int node, std::string_view rate, std::string_view name,
                 std::string_view from) {
    return composeHistoryLine({"12/20", time, node, rate, padRight(name, kHistoryName.width),
                               padRight(from, kHistoryLocation.width)}) +
           "\r\n";
  };
  return "\r\n\r\n\r\n\r\n \r\n                             LOG OF LAST 300 CALLERS\r\n \r\n"
         " Date   Time   Node  Baud   Caller                    From\r\n" +
         std::string(kHistoryLineWidth, static_cast<char>(205)) + "\r\n" +
         call(" 9:05pm", 1, " 2400", "JOHN DOE", "Anytown, ST") +
         call(" 8:47pm", 3, "LOCAL", "ANN POE", "Elsewhere, YY") + " \r\n<EOF>\r\n";
}

void runBoard(const BoardFiles& files) {
  static const std::filesystem::path base = [] {
    std::string tmpl = "/tmp/kestrel-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    return std::filesystem::path(tmpl);
  }();
  const std::filesystem::path dir = base / "board";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "WC");
  if (!files.config.empty()) put(dir / "WC" / "KESTREL.CFG", files.config);
  put(dir / "WC" / "NODEINFO.DAT", files.nodeInfo);
  if (!files.saveFile.empty()) put(dir / "WC" / "KESTREL.SAV", files.saveFile);
  if (!files.doorSys.empty()) put(dir / "WC" / "DOOR.SYS", files.doorSys);

  FakeHost host((dir / "WC").string());
  host.setEnv("KESTREL_DRIVE_C", dir.string());
  host.setEnv("PATH", "C:\\WC");
  if (files.setNodeId) host.setEnv("WCNODEID", "2");
  Run run(host);
  runProgram(run);
  for (const std::string& line : run.history) {
    if (line.size() > 79) {
      std::fprintf(stderr, "history line of %zu characters\n", line.size());
      std::abort();
    }
  }
}

}  // namespace kestrel::fuzzing
