// Whole runs as processes, their CPU taken from wait4 to a tenth of a
// millisecond, each case interleaved with the one it is set against and
// given as the median of the per-round ratios.
//
//   kestrel_process_bench [PAIRS]   a steady-state call (the bulletins
//       exist), unattended, against a floor process that makes only the
//       same reads and writes: the lock file made and removed, each output
//       looked at (its start and end read) and replaced and flushed before
//       its rename; PAIRS pairs (default 20), taken alternately.
//   --syscalls   the system calls of that run against the floor's, both
//       whole processes traced the same way (strace -f), by call and by path;
//       with --small-letters or --new-outputs, on that figure's board.
//   --small-letters [--other-files N]   the call on a board stored in small
//       letters against the same board in capitals, N other files (default
//       10,000) beside the bulletins of both.
//   --new-outputs [--logged-calls N]   the call on a board with every output
//       beyond the classic bulletins (the page, the document and the feed of
//       the last callers, the statistics and today's callers in their forms,
//       a call log of N calls, default 100,000) against the same 41
//       bulletins alone; a second number after PAIRS is N too.
//   --queue N [--bulletins B] [--rounds R]   N nodes started together,
//       unattended, until the last has ended, against the sum of their single
//       runs; with 50 and with 3 bulletins unless B is given, R rounds each.
//   --nodes N   N nodes started together, each with keys that end its own
//       pauses once it holds the lock, against the sum of the same runs.
//   --dir DIR   the boards in DIR (default /tmp): a tmpfs, a disk.
//   --ci   each figure briefly, failing (status 1) past a generous bound.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_board.h"
#include "services/calendar.h"
#include "system_calls.h"

namespace kestrel::bench {
namespace {

namespace fs = std::filesystem;

struct Process {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
};

struct Usage {
  double cpuMs = 0;
  double wallMs = 0;
  bool ok = false;
};

// Starts `argv` in `dir` with only `env`, standard input from `in` and
// standard output to `out`.
Process spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const fs::path& dir, const fs::path& in, const fs::path& out) {
  Process p;
  p.start = std::chrono::steady_clock::now();
  p.pid = fork();
  if (p.pid == 0) {
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    vars.push_back(nullptr);
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  return p;
}

Usage await(const Process& p) {
  int status = 0;
  rusage ru{};
  Usage u;
  if (wait4(p.pid, &status, 0, &ru) != p.pid) return u;
  u.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p.start).count();
  u.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
            (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return u;
}

struct Options {
  int pairs = 20;
  std::string dir = "/tmp";
  int otherFiles = 10000;
  int loggedCalls = 100000;
  int bulletins = 0;  ///< the queue's: 0 for both of 50 and of 3
  int rounds = 3;     ///< the queue's
  bool ci = false;
  /// The board --syscalls counts on: "small-letters", "new-outputs" or
  /// the standard one ("").
  std::string board;
};

struct Node {
  const Board& board;
  fs::path keys, screen;
  int number;

  std::vector<std::string> command(bool unattended) const {
    std::vector<std::string> argv = {KESTREL_BINARY};
    if (unattended) argv.push_back("--unattended");
    return argv;
  }
  std::vector<std::string> environment() const {
    return {"TERM=dumb", "KESTREL_DRIVE_C=" + board.root().string(),
            "WCNODEID=" + std::to_string(number)};
  }
  Process start(bool unattended = false) const {
    return spawn(command(unattended), environment(), board.workingDirectory(), keys, screen);
  }
  bool updated() const {
    return get(screen).find("Output files are updated.") != std::string::npos;
  }
};

// Where a node's keys and screen are kept: beside the board's drive, not in
// its root, whose changes wake the nodes that wait for the lock there.
fs::path scratch(const Board& board) {
  return board.root() / "T";
}

fs::path keysFile(const Board& board) {
  const fs::path keys = scratch(board) / "keys";
  put(keys, std::string(20, 'x'));
  return keys;
}

BoardShape shapeFor(const Options& o) {
  BoardShape shape;
  shape.now = localNow();
  shape.parent = o.dir;
  return shape;
}

// The bytes at the end of a call log that hold the calls of the
// statistics' period (30 days up to the newest call's day) and the line
// before them, which shows the period has begun.
std::size_t periodBytes(const std::string& log) {
  const auto dayOf = [&](std::size_t lineStart) {
    const std::size_t at = log.find("\"date\":\"", lineStart);
    if (at == std::string::npos) return 0L;
    const std::string date = log.substr(at + 8, 10);
    return daysSinceEpoch(CivilTime{std::atoi(date.c_str()), std::atoi(date.c_str() + 5),
                                    std::atoi(date.c_str() + 8)});
  };
  std::size_t start = log.size() > 0 ? log.rfind('\n', log.size() - 2) : std::string::npos;
  const long newest = dayOf(start == std::string::npos ? 0 : start + 1);
  while (start != std::string::npos && start > 0) {
    const std::size_t before = log.rfind('\n', start - 1);
    const std::size_t line = before == std::string::npos ? 0 : before + 1;
    start = before;
    if (dayOf(line) <= newest - 30) return log.size() - line;
  }
  return log.size();
}

// The floor's command line on a board of its own: the run's reads (the
// time zone's file among them) and its lock file (in capitals, as a run
// makes it where none is), then each output looked at and replaced with as
// many bytes as the run wrote to it, the call log's line appended, the lock
// removed, then the screen's bytes.
std::vector<std::string> floorCommand(const Board& ran, const Board& board,
                                      std::size_t screenBytes) {
  std::vector<std::string> argv = {KESTREL_FLOOR, "-r", board.at("WC/KESTREL.CFG").string(), "-l",
                                   (board.root() / "KESTREL.PUK").string()};
  for (const char* in : {"WC/NODEINFO.DAT", "WC/KESTREL.SAV"}) {
    argv.push_back("-r");
    argv.push_back(board.at(in).string());
  }
  // The time zone, once: the outputs are dated in the board's local time.
  if (access("/etc/localtime", R_OK) == 0) argv.insert(argv.end(), {"-r", "/etc/localtime"});
  // Of the call log, what the run's outputs need of it: its newest calls
  // back to the first of the statistics' period.
  if (board.logBytes() > 0)
    argv.insert(argv.end(), {"-t", board.at("WC/CALLS.LOG").string(),
                             std::to_string(periodBytes(get(board.at("WC/CALLS.LOG"))))});
  for (std::size_t i = 0; i < board.outputs().size(); ++i) {
    const Output& out = board.outputs()[i];
    const std::string& written = ran.outputs()[i].hostPath;
    char mode[8];
    const auto bits = fs::status(written).permissions() & fs::perms::mask;
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(bits));
    argv.insert(argv.end(), {out.durable ? "-s" : "-w", out.hostPath,
                             std::to_string(fs::file_size(written)), mode});
  }
  if (board.logBytes() > 0) {
    const auto line = fs::file_size(ran.at("WC/CALLS.LOG")) - ran.logBytes();
    argv.insert(argv.end(), {"-a", board.at("WC/CALLS.LOG").string(), std::to_string(line)});
  }
  argv.insert(argv.end(),
              {"-u", (board.root() / "KESTREL.PUK").string(), "-o", std::to_string(screenBytes)});
  return argv;
}

void print(const char* what, std::vector<Usage> runs) {
  auto median = [&](auto field) {
    std::vector<double> v;
    for (const Usage& u : runs) v.push_back(u.*field);
    std::sort(v.begin(), v.end());
    return std::vector<double>{v.front(), v[v.size() / 2], v.back()};
  };
  const auto cpu = median(&Usage::cpuMs), wall = median(&Usage::wallMs);
  std::printf("%-22s CPU %6.1f %6.1f %6.1f ms   wall %7.1f %7.1f %7.1f ms\n", what, cpu[0], cpu[1],
              cpu[2], wall[0], wall[1], wall[2]);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Takes `pairs` pairs of `first` and `second`, each pair in the other
// order than the one before, prints both, and returns the median of the
// pairs' CPU ratios of `first` to `second`. Each measure ends the benchmark
// when its run fails.
double comparePairs(int pairs, const char* firstName, const std::function<Usage()>& first,
                    const char* secondName, const std::function<Usage()>& second) {
  std::vector<Usage> firsts, seconds;
  for (int i = 0; i < pairs; ++i) {
    if (i % 2) {
      seconds.push_back(second());
      firsts.push_back(first());
    } else {
      firsts.push_back(first());
      seconds.push_back(second());
    }
  }
  std::printf("%d pairs, min / median / max\n", pairs);
  print(firstName, firsts);
  print(secondName, seconds);
  std::vector<double> cpu, wall, firstCpu, secondCpu;
  for (int i = 0; i < pairs; ++i) {
    cpu.push_back(firsts[i].cpuMs / seconds[i].cpuMs);
    wall.push_back(firsts[i].wallMs / seconds[i].wallMs);
    firstCpu.push_back(firsts[i].cpuMs);
    secondCpu.push_back(seconds[i].cpuMs);
  }
  std::printf(
      "median of the pairs' ratios: CPU %.2fx, wall %.2fx (ratio of the CPU medians %.2fx)\n",
      median(cpu), median(wall), median(firstCpu) / median(secondCpu));
  return median(cpu);
}

// The file system a directory is on, as the figures name it.
const char* fileSystem(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) return "unknown";
  switch (fs.f_type) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    default:
      return "another file system";
  }
}

void printLoad() {
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("load average %.2f %.2f %.2f on %ld cores\n", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
}

// One unattended steady-state call on the node's board, which must end
// with its normal final message.
Usage measureCall(const Node& node) {
  node.board.resetHistory();
  const Usage u = await(node.start(true));
  if (!u.ok || !node.updated()) std::puts("a run did not end normally"), exit(1);
  return u;
}

// A node's first call on its board, after which its outputs are its own.
bool warm(const Node& node) {
  const bool ok = await(node.start(true)).ok && node.updated();
  if (!ok) std::printf("the first run failed; its screen:\n%s\n", get(node.screen).c_str());
  return ok;
}

// A steady-state run and its floor, each on a board of its own.
struct RunAndFloor {
  Board board, floorBoard;
  Node node;
  std::vector<std::string> floor;
  fs::path floorScreen;

  explicit RunAndFloor(const BoardShape& shape)
      : board(shape),
        floorBoard(shape),
        node{board, keysFile(board), scratch(board) / "screen.txt", 1},
        floorScreen(scratch(floorBoard) / "screen.txt") {
    fs::create_directories(scratch(floorBoard));
  }
  bool prepare() {
    if (!warm(node)) return false;
    floor = floorCommand(board, floorBoard, fs::file_size(node.screen));
    // The floor's outputs hold bytes, as the run's do, before it is measured.
    return measureFloor().ok;
  }
  Usage measureFloor() const {
    floorBoard.resetHistory();
    const Usage u = await(spawn(floor, {}, floorBoard.root(), "/dev/null", floorScreen));
    if (!u.ok) std::puts("the floor process failed"), exit(1);
    return u;
  }
};

int steadyState(const Options& o) {
  RunAndFloor rf(shapeFor(o));
  if (!rf.prepare()) return 1;
  std::printf("boards in %s (%s)\n", o.dir.c_str(), fileSystem(o.dir));
  const double ratio = comparePairs(
      o.pairs, "steady-state run", [&] { return measureCall(rf.node); }, "floor process",
      [&] { return rf.measureFloor(); });
  printLoad();
  return o.ci && ratio > 2 ? std::printf("FAIL  run vs floor %.2fx over 2\n", ratio), 1 : 0;
}

// The strace command that traces `argv` into `trace`, children and threads
// included, each descriptor shown with its path.
std::vector<std::string> traced(const std::string& trace, std::vector<std::string> argv) {
  std::vector<std::string> strace = {"/usr/bin/strace", "-f", "-qq", "-y", "-o", trace, "--"};
  strace.insert(strace.end(), argv.begin(), argv.end());
  return strace;
}

int systemCalls(const Options& o) {
  if (access("/usr/bin/strace", X_OK) != 0) return std::puts("strace is not installed"), 77;
  BoardShape shape = shapeFor(o);
  // The board of another figure, counted the same way.
  if (o.board == "small-letters") {
    shape.smallLetters = true;
    shape.otherFiles = o.otherFiles;
  } else if (o.board == "new-outputs") {
    shape.newOutputs = true;
    shape.loggedCalls = o.loggedCalls;
  }
  RunAndFloor rf(shape);
  if (!rf.prepare()) return 1;
  const std::string runTrace = (scratch(rf.board) / "run.trace").string();
  const std::string floorTrace = (scratch(rf.floorBoard) / "floor.trace").string();
  rf.board.resetHistory();
  const Usage run = await(spawn(traced(runTrace, rf.node.command(true)), rf.node.environment(),
                                rf.board.workingDirectory(), rf.node.keys, rf.node.screen));
  if (!run.ok || !rf.node.updated()) return std::puts("the traced run failed"), 1;
  rf.floorBoard.resetHistory();
  if (!await(spawn(traced(floorTrace, rf.floor), {}, rf.floorBoard.root(), "/dev/null",
                   rf.floorScreen))
           .ok)
    return std::puts("the traced floor failed"), 1;
  const CallCount runCount = countCalls(runTrace, rf.board.root().string());
  const CallCount floorCount = countCalls(floorTrace, rf.floorBoard.root().string());
  std::printf("one steady-state call, %zu outputs, boards in %s (%s)\n", rf.board.outputs().size(),
              o.dir.c_str(), fileSystem(o.dir));
  printComparison(runCount, floorCount);
  // System calls do not depend on the machine's load: the bound catches a
  // run that comes to do twice the floor's work.
  if (o.ci && runCount.total > 2 * floorCount.total)
    return std::printf("FAIL  %ld system calls, over twice the floor's %ld\n", runCount.total,
                       floorCount.total),
           1;
  return 0;
}

// The same call on a board stored in small letters, as an emulator keeps
// it, against the board in the configuration's capitals, both with
// `otherFiles` other files in the bulletin directory.
int smallLetters(const Options& o) {
  BoardShape exactShape = shapeFor(o), smallShape = shapeFor(o);
  exactShape.otherFiles = smallShape.otherFiles = o.otherFiles;
  smallShape.smallLetters = true;
  Board exact(exactShape), small(smallShape);
  const Node exactNode{exact, keysFile(exact), scratch(exact) / "screen.txt", 1};
  const Node smallNode{small, keysFile(small), scratch(small) / "screen.txt", 1};
  if (!warm(exactNode) || !warm(smallNode)) return 1;
  std::printf("%d other files beside the bulletins, boards in %s (%s)\n", o.otherFiles,
              o.dir.c_str(), fileSystem(o.dir));
  const double ratio = comparePairs(
      o.pairs, "small letters", [&] { return measureCall(smallNode); }, "capitals",
      [&] { return measureCall(exactNode); });
  printLoad();
  return o.ci && ratio > 2.2 ? std::printf("FAIL  small letters %.2fx over 2.2\n", ratio), 1 : 0;
}

// The board with every output added since the classic bulletins against
// the same board with only its 41 bulletins (50 outputs are the most a
// board has); then the floors of the two boards against each other, what
// the outputs' own reads and writes cost without any run's work.
int newOutputs(const Options& o) {
  BoardShape allShape = shapeFor(o), noneShape = shapeFor(o);
  allShape.newOutputs = true;
  allShape.loggedCalls = o.loggedCalls;
  noneShape.bulletins = kBulletins - kNewOutputs;
  RunAndFloor none(noneShape), all(allShape);
  if (!none.prepare() || !all.prepare()) return 1;
  std::printf(
      "%zu outputs and a call log of %d calls against the save file and %zu bulletins "
      "alone, boards in %s (%s)\n",
      all.board.outputs().size(), o.loggedCalls, none.board.outputs().size() - 1, o.dir.c_str(),
      fileSystem(o.dir));
  const double ratio = comparePairs(
      o.pairs, "all new outputs", [&] { return measureCall(all.node); }, "bulletins only",
      [&] { return measureCall(none.node); });
  std::printf("their floors, the same reads and writes alone:\n");
  comparePairs(
      o.pairs, "floor, new outputs", [&] { return all.measureFloor(); }, "floor, bulletins",
      [&] { return none.measureFloor(); });
  printLoad();
  return o.ci && ratio > 2.8 ? std::printf("FAIL  new outputs %.2fx over 2.8\n", ratio), 1 : 0;
}

// Bytes the process has read so far (its own I/O counter), or -1 once it
// has ended.
long long bytesRead(pid_t pid) {
  std::FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (!io) return -1;
  long long rchar = -1;
  if (std::fscanf(io, "rchar: %lld", &rchar) != 1) rchar = -1;
  std::fclose(io);
  return rchar;
}

bool ended(pid_t pid) {
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return true;
  char state = 'Z';
  const int got = std::fscanf(stat, "%*d %*s %c", &state);
  std::fclose(stat);
  return got != 1 || state == 'Z';
}

int nodesTogether(const Options& o, int count) {
  BoardShape shape = shapeFor(o);
  shape.nodes = count;
  Board board(shape);
  const fs::path keys = keysFile(board);
  std::vector<Node> nodes;
  for (int n = 1; n <= count; ++n)
    nodes.push_back({board, keys, scratch(board) / ("screen" + std::to_string(n) + ".txt"), n});
  double sum = 0;
  for (const Node& n : nodes) sum += await(n.start()).wallMs;
  board.resetHistory();

  // Together, each node's keys come through a pipe of its own and are
  // written once the node holds the lock (it has read the save file), so
  // they end its own pauses and not the tries of its wait for the others.
  const long long saveFileBytes = static_cast<long long>(fs::file_size(board.at("WC/KESTREL.SAV")));
  std::vector<int> feeds;
  for (Node& n : nodes) {
    n.keys = scratch(board) / ("keys" + std::to_string(n.number));
    if (mkfifo(n.keys.c_str(), 0600) != 0) return std::puts("mkfifo failed"), 1;
    feeds.push_back(open(n.keys.c_str(), O_RDWR));  // a writer, so no open waits
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<Process> running;
  for (const Node& n : nodes) running.push_back(n.start());
  for (bool waiting = true; waiting;) {
    waiting = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (feeds[i] < 0) continue;
      const bool holdsLock = bytesRead(running[i].pid) >= saveFileBytes;
      if (holdsLock || ended(running[i].pid)) {
        if (holdsLock && write(feeds[i], std::string(20, 'x').data(), 20) != 20)
          return std::puts("writing keys failed"), 1;
        close(feeds[i]);
        feeds[i] = -1;
      } else {
        waiting = true;
      }
    }
    if (waiting) usleep(500);
  }
  int updated = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    await(running[i]);
    updated += nodes[i].updated();
  }
  const double together =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d nodes: one by one %.0f ms in sum; together %.0f ms (%d updated): %.2fx\n", count,
              sum, together, updated, together / sum);
  return updated == count ? 0 : 1;
}

// `count` nodes started together, unattended, until the last has ended
// (each has logged its call), against the sum of the same runs one by one.
double queueRatio(const Options& o, int count, int bulletins) {
  BoardShape shape = shapeFor(o);
  shape.nodes = count;
  shape.bulletins = bulletins;
  Board board(shape);
  const fs::path keys = keysFile(board);
  std::vector<Node> nodes;
  for (int n = 1; n <= count; ++n)
    nodes.push_back({board, keys, scratch(board) / ("screen" + std::to_string(n) + ".txt"), n});
  if (!warm(nodes[0])) return -1;
  board.resetHistory();
  double sum = 0, sumCpu = 0, togetherCpu = 0;
  for (const Node& n : nodes) {
    const Usage u = await(n.start(true));
    if (!u.ok || !n.updated()) return std::puts("a single run failed"), -1;
    sum += u.wallMs;
    sumCpu += u.cpuMs;
  }
  board.resetHistory();
  const auto start = std::chrono::steady_clock::now();
  std::vector<Process> running;
  for (const Node& n : nodes) running.push_back(n.start(true));
  int updated = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Usage u = await(running[i]);
    updated += u.ok && nodes[i].updated();
    togetherCpu += u.cpuMs;
  }
  const double together =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%d nodes, %d bulletins: one by one %.0f ms in sum (CPU %.0f ms); together %.0f ms "
      "until the last ended (CPU %.0f ms; %d logged): %.2fx\n",
      count, bulletins, sum, sumCpu, together, togetherCpu, updated, together / sum);
  return updated == count ? together / sum : -1;
}

// The queue with the given bulletins (both the boards when 0),
// `rounds` times each, the boards in turn; medians of the rounds' ratios.
int queue(const Options& o, int count, int bulletins, int rounds) {
  std::vector<int> boards = bulletins > 0 ? std::vector<int>{bulletins} : std::vector<int>{50, 3};
  std::map<int, std::vector<double>> ratios;
  for (int r = 0; r < rounds; ++r) {
    for (int b : boards) {
      const double ratio = queueRatio(o, count, b);
      if (ratio < 0) return 1;
      ratios[b].push_back(ratio);
    }
  }
  int failed = 0;
  for (int b : boards) {
    const double m = median(ratios[b]);
    std::printf(
        "%d nodes together, %d bulletins: median of %d rounds %.2fx the sum of single runs\n",
        count, b, rounds, m);
    if (o.ci && m > 3)
      failed = std::printf("FAIL  %d nodes, %d bulletins: %.2fx over 3\n", count, b, m);
  }
  printLoad();
  return failed ? 1 : 0;
}

// Each figure briefly, with bounds that a loaded machine of two cores stays
// within but a run that costs twice what it does now does not (a queue: one
// that drains no faster than a grid of waits).
int ci(Options o) {
  o.ci = true;
  o.pairs = 6;
  int failed = 0;
  failed |= systemCalls(o) == 1;
  failed |= steadyState(o) != 0;
  o.otherFiles = 10000;
  failed |= smallLetters(o) != 0;
  o.loggedCalls = 2000;
  failed |= newOutputs(o) != 0;
  failed |= queue(o, 32, 0, 1) != 0;
  return failed;
}

}  // namespace
}  // namespace kestrel::bench

int main(int argc, char** argv) {
  using namespace kestrel::bench;
  Options o;
  std::string mode = "steady";
  int count = 0, numbers = 0;
  bool syscalls = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) std::fprintf(stderr, "%s wants a value\n", a.c_str()), exit(64);
      return std::string(argv[++i]);
    };
    if (a == "--syscalls") {
      syscalls = true;
    } else if (a == "--small-letters" || a == "--new-outputs" || a == "--ci") {
      mode = a.substr(2);
    } else if (a == "--queue" || a == "--nodes") {
      mode = a.substr(2);
      count = std::atoi(value().c_str());
    } else if (a == "--pairs") {
      o.pairs = std::atoi(value().c_str());
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "--other-files") {
      o.otherFiles = std::atoi(value().c_str());
    } else if (a == "--logged-calls") {
      o.loggedCalls = std::atoi(value().c_str());
    } else if (a == "--bulletins") {
      o.bulletins = std::atoi(value().c_str());
    } else if (a == "--rounds") {
      o.rounds = std::atoi(value().c_str());
    } else if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0]))) {
      (numbers++ == 0 ? o.pairs : o.loggedCalls) = std::atoi(a.c_str());
    } else {
      std::fprintf(stderr,
                   "usage: %s [PAIRS] [--syscalls | --small-letters | --new-outputs | "
                   "--queue N | --nodes N | --ci] [--dir DIR] [--other-files N] "
                   "[--logged-calls N] [--bulletins B] [--rounds N] [--pairs N]\n",
                   argv[0]);
      return 64;
    }
  }
  if (o.pairs < 1 || o.rounds < 1 ||
      ((mode == "queue" || mode == "nodes") && (count < 1 || count > 255))) {
    std::fprintf(stderr, "PAIRS wants 1 or more, nodes 1 to 255\n");
    return 64;
  }
  if (syscalls) {
    if (mode == "small-letters" || mode == "new-outputs") o.board = mode;
    return systemCalls(o);
  }
  if (mode == "small-letters") return smallLetters(o);
  if (mode == "new-outputs") return newOutputs(o);
  if (mode == "queue") return queue(o, count, o.bulletins, o.rounds);
  if (mode == "nodes") return nodesTogether(o, count);
  if (mode == "ci") return ci(o);
  return steadyState(o);
}
