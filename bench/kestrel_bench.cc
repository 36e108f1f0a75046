// In-process benchmarks: a whole run on the virtual clock, set against the
// complete floor of its reads and writes (the raw system calls on paths
// worked out beforehand, the lock file and each output's stat included), the same run on boards
// whose names differ in letter case and whose bulletin directory holds thousands of other files,
// and the CPU a pause costs on the real clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_board.h"
#include "callers/call_log.h"
#include "console/console.h"
#include "host/fake_host.h"
#include "host/posix_host.h"
#include "run/program.h"
#include "run/run_state.h"

namespace kestrel {
namespace {

using bench::Board;
using bench::BoardShape;

/// One whole run; false unless it ended with its normal final message.
bool runOnce(const Board& board) {
  FakeHost host(board.workingDirectory().string());
  host.setEnv("KESTREL_DRIVE_C", board.root().string());
  host.setEnv("WCNODEID", "1");
  Run r(host);
  runProgram(r);
  return r.screen.rowText(23).find("Output files are updated.") != std::string::npos;
}

// A steady-state call (the bulletins exist) or a board's first call;
// arguments: small letters (0/1), other files in the bulletin directory,
// first call (0/1).
void BM_WholeRun(benchmark::State& state) {
  const bool firstCall = state.range(2) != 0;
  Board board(BoardShape{state.range(0) != 0, static_cast<int>(state.range(1))});
  if (!runOnce(board)) state.SkipWithError("the run did not end normally");
  for (auto _ : state) {
    state.PauseTiming();
    board.resetHistory();
    if (firstCall) board.removeBulletins();
    state.ResumeTiming();
    if (!runOnce(board)) state.SkipWithError("the run did not end normally");
  }
}
BENCHMARK(BM_WholeRun)
    ->ArgNames({"small_letters", "other_files", "first_call"})
    ->Args({0, 0, 0})
    ->Args({0, 10000, 0})
    ->Args({1, 10000, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1000, 0})
    ->Args({1, 10000, 1})
    ->Unit(benchmark::kMillisecond);

// One line of the call log read as the newest calls are (every field kept)
// and as the usage counts read the rest (node, date and time); argument:
// counted (0/1).
void BM_CallLogLine(benchmark::State& state) {
  const std::string line =
      "{\"node\":3,\"name\":\"CALLER NUMBER 4999\",\"location\":\"Sometown, ST\","
      "\"rate\":\"28800\",\"baud\":28800,\"date\":\"2026-12-25\",\"time\":\"14:03\","
      "\"when\":\"2026-12-25T14:03:00+01:00\"}";
  const kestrel::CallFields fields =
      state.range(0) != 0 ? kestrel::CallFields::Counted : kestrel::CallFields::All;
  for (auto _ : state) benchmark::DoNotOptimize(kestrel::parseCallLogLine(line, fields));
}
BENCHMARK(BM_CallLogLine)->ArgNames({"counted"})->Arg(0)->Arg(1);

// The usage statistics on a board with a long call log: the same steady-state
// run with and without the three statistics outputs; arguments: calls in the
// log (0: no CALLLOG=), statistics (0/1).
void BM_StatsRun(benchmark::State& state) {
  BoardShape shape;
  shape.loggedCalls = static_cast<int>(state.range(0));
  shape.stats = state.range(1) != 0;
  Board board(shape);
  if (!runOnce(board)) state.SkipWithError("the run did not end normally");
  for (auto _ : state) {
    state.PauseTiming();
    board.resetHistory();
    state.ResumeTiming();
    if (!runOnce(board)) state.SkipWithError("the run did not end normally");
  }
}
BENCHMARK(BM_StatsRun)
    ->ArgNames({"logged_calls", "stats"})
    ->Args({0, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

// Reads a file whole, as the floor reads the run's inputs.
bool readWhole(const std::string& path) {
  static char buffer[1 << 16];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
  }
  return close(fd) == 0 && n == 0;
}

// The start and the end of an old output, as much as a run reads to know
// its own file.
bool readEnds(const std::string& path, off_t size) {
  static char buffer[2048];
  if (size == 0) return true;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = read(fd, buffer, sizeof buffer) >= 0;
  if (size > 2048) ok = ok && pread(fd, buffer, 64, size - 64) >= 0;
  return close(fd) == 0 && ok;
}

// One output as the floor writes it: every path and byte known beforehand.
struct FloorFile {
  std::string target;
  std::string temp;
  std::string dir;
  std::string bytes;
  mode_t mode;
  bool durable;
};

// The complete floor of a steady-state run: read KESTREL.CFG, make the
// lock file, read NODEINFO.DAT and the save file; for each output, look at
// the old file (stat, its start and its end), open a new temporary file, write its bytes, keep the
// old file's permission bits, flush the save file, close, rename over the
// old file, and flush the save file's directory; remove the lock file.
// Nothing else, on paths worked out beforehand.
void BM_TrueFloor(benchmark::State& state) {
  Board board;
  if (!runOnce(board)) state.SkipWithError("the run did not end normally");
  const std::string config = board.at("WC/KESTREL.CFG").string();
  const std::string lock = board.at("KESTREL.PUK").string();
  const std::string inputs[] = {board.at("WC/NODEINFO.DAT").string(),
                                board.at("WC/KESTREL.SAV").string()};
  std::vector<FloorFile> files;
  for (const bench::Output& out : board.outputs()) {
    struct stat st {};
    stat(out.hostPath.c_str(), &st);
    const std::string dir = out.hostPath.substr(0, out.hostPath.rfind('/'));
    files.push_back({out.hostPath, dir + "/.floor.tmp", dir, bench::get(out.hostPath),
                     static_cast<mode_t>(st.st_mode & 07777), out.durable});
  }
  for (auto _ : state) {
    state.PauseTiming();
    board.resetHistory();
    state.ResumeTiming();
    bool read = readWhole(config);
    const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    read = read && lockFd >= 0 && close(lockFd) == 0;
    for (const std::string& in : inputs) read = read && readWhole(in);
    if (!read) state.SkipWithError("a floor read failed");
    for (const FloorFile& f : files) {
      struct stat old;
      const int fd = lstat(f.target.c_str(), &old) == 0 && readEnds(f.target, old.st_size)
                         ? open(f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                         : -1;
      bool ok = fd >= 0 &&
                write(fd, f.bytes.data(), f.bytes.size()) == static_cast<ssize_t>(f.bytes.size());
      ok = ok && fchmod(fd, f.mode) == 0 && fsync(fd) == 0;
      ok = close(fd) == 0 && ok && rename(f.temp.c_str(), f.target.c_str()) == 0;
      if (ok && f.durable) {
        const int dfd = open(f.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dfd >= 0 && fsync(dfd) == 0 && close(dfd) == 0;
      }
      if (!ok) state.SkipWithError("a floor write failed");
    }
    if (unlink(lock.c_str()) != 0) state.SkipWithError("the floor's lock stayed");
  }
}
BENCHMARK(BM_TrueFloor)->Unit(benchmark::kMillisecond);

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
