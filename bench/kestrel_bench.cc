// Benchmarks of a whole run, of its floor (the same bytes written through
// the same temporary-file-and-rename calls and nothing else), and of the
// CPU a pause costs on the real clock.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "callers/node_record.h"
#include "console/console.h"
#include "host/fake_host.h"
#include "host/files.h"
#include "host/posix_host.h"
#include "run/program.h"
#include "run/run_state.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

constexpr int kBulletins = 50;

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string record(const std::string& name) {
  NodeRecordText r;
  r.security = "20";
  r.name = name;
  r.location = "ANYTOWN, ST";
  r.baud = 9600;
  r.dayCount = 46000;
  r.seconds = 75900;
  return encodeNodeRecord(r);
}

// A board with 299 stored calls and 50 bulletins of 300 lines in colour.
struct Board {
  fs::path root;
  std::string saveFile;

  Board() {
    char tmpl[] = "/tmp/kestrel-bench-XXXXXX";
    root = mkdtemp(tmpl);
    std::string cfg =
        "BBSNAME=The Benchmark Board\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
        "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n";
    for (int i = 1; i <= kBulletins; ++i)
      cfg += "WRITE=C:\\WC\\BULL\\B" + std::to_string(i) + ".BBS /COLOR /SHOWNODE /COUNT=300\r\n";
    put(root / "WC" / "KESTREL.CFG", cfg);
    put(root / "WC" / "NODEINFO.DAT", std::string(kNodeRecordSize, '\0') + record("BENCH MARK"));
    fs::create_directories(root / "WC" / "BULL");
    const std::string bar(1, static_cast<char>(179));
    saveFile = "\r\n\r\n\r\n\r\n \r\nLOG\r\n \r\nHEADER\r\n" + std::string(79, '=') + "\r\n";
    for (int i = 0; i < 299; ++i) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "11/%02d %2d:%02dpm %5d  2400 %s CALLER NUMBER %-11d Sometown, ST             ",
                    1 + i % 28, 1 + i % 11, i % 60, 1 + i % 8, bar.c_str(), i);
      saveFile += std::string(line) + "\r\n";
    }
    saveFile += " \r\n<EOF>\r\n";
    reset();
  }
  ~Board() { fs::remove_all(root); }
  void reset() const { put(root / "WC" / "KESTREL.SAV", saveFile); }

  /// One whole run; false unless it ended with its normal final message.
  bool run() const {
    FakeHost host((root / "WC").string());
    host.setEnv("KESTREL_DRIVE_C", root.string());
    host.setEnv("WCNODEID", "1");
    Run r(host);
    runProgram(r);
    return r.screen.rowText(23).find("Output files are updated.") != std::string::npos;
  }
};

void BM_WholeRun(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    state.PauseTiming();
    board.reset();
    state.ResumeTiming();
    if (!board.run()) state.SkipWithError("the run did not end normally");
  }
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

// The floor: the bytes a whole run writes, through the same calls.
void BM_WriteFloor(benchmark::State& state) {
  Board board;
  if (!board.run()) state.SkipWithError("the run did not end normally");
  std::vector<std::pair<std::string, std::string>> outputs;
  outputs.emplace_back("C:\\WC\\KESTREL.SAV", get(board.root / "WC" / "KESTREL.SAV"));
  for (int i = 1; i <= kBulletins; ++i) {
    const std::string name = "B" + std::to_string(i) + ".BBS";
    outputs.emplace_back("C:\\WC\\BULL\\" + name, get(board.root / "WC" / "BULL" / name));
  }
  FakeHost host((board.root / "WC").string());
  host.setEnv("KESTREL_DRIVE_C", board.root.string());
  for (auto _ : state) {
    state.PauseTiming();
    board.reset();
    state.ResumeTiming();
    bool first = true;
    for (const auto& [name, bytes] : outputs) {
      ReplacedFile file(host, name, first);
      file.write(bytes);
      file.commit();
      first = false;
    }
  }
}
BENCHMARK(BM_WriteFloor)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A 3-second pause on the real clock: how much CPU it burns.
void BM_PauseCpu(benchmark::State& state) {
  PosixHost host;
  Run run(host);
  for (auto _ : state) {
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run.console.timedPause(3);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent_of_wall"] = 100.0 * (cpuSeconds() - before) / wall;
  }
}
BENCHMARK(BM_PauseCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
