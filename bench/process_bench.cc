// Whole runs as processes, their CPU taken from wait4 to a tenth of a
// millisecond.
//
//   kestrel_process_bench [PAIRS]   a steady-state call (the bulletins
//       exist), unattended, against a floor process that makes only the
//       same reads and writes, the lock file and each output's stat
//       included; PAIRS pairs (default 20), taken alternately.
//   kestrel_process_bench --nodes N   N nodes started together, each with
//       keys that end its own pauses once it holds the lock, against the
//       sum of the same N runs one by one.
//   kestrel_process_bench --new-outputs [PAIRS] [LOGGED]   the call on a
//       board with every output beyond the classic bulletins (a call log
//       of LOGGED calls, default 100,000) against the same board with its
//       bulletins alone.
//   kestrel_process_bench --small-letters [PAIRS]   the steady-state call
//       on a board stored in small letters against the same board in
//       capitals, both with 10,000 other files beside the bulletins.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench_board.h"
#include "services/calendar.h"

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

struct Node {
  const Board& board;
  fs::path keys, screen;
  int number;

  Process start(bool unattended = false) const {
    std::vector<std::string> argv = {KESTREL_BINARY};
    if (unattended) argv.push_back("--unattended");
    return spawn(argv,
                 {"TERM=dumb", "KESTREL_DRIVE_C=" + board.root().string(),
                  "WCNODEID=" + std::to_string(number)},
                 board.workingDirectory(), keys, screen);
  }
  bool updated() const {
    return get(screen).find("Output files are updated.") != std::string::npos;
  }
};

fs::path keysFile(const Board& board) {
  const fs::path keys = board.root() / "keys";
  put(keys, std::string(20, 'x'));
  return keys;
}

// The floor's command line on a board of its own: the run's reads and its
// lock file, then each output looked at and replaced with as many bytes as
// the run wrote to it, the lock removed, then the screen's bytes.
std::vector<std::string> floorCommand(const Board& ran, const Board& board,
                                      std::size_t screenBytes) {
  std::vector<std::string> argv = {KESTREL_FLOOR, "-r", board.at("WC/KESTREL.CFG").string(), "-l",
                                   board.at("KESTREL.PUK").string()};
  for (const char* in : {"WC/NODEINFO.DAT", "WC/KESTREL.SAV"}) {
    argv.push_back("-r");
    argv.push_back(board.at(in).string());
  }
  for (std::size_t i = 0; i < board.outputs().size(); ++i) {
    const Output& out = board.outputs()[i];
    const std::string& written = ran.outputs()[i].hostPath;
    char mode[8];
    const auto bits = fs::status(written).permissions() & fs::perms::mask;
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(bits));
    argv.insert(argv.end(), {out.durable ? "-s" : "-w", out.hostPath,
                             std::to_string(fs::file_size(written)), mode});
  }
  argv.insert(argv.end(),
              {"-u", board.at("KESTREL.PUK").string(), "-o", std::to_string(screenBytes)});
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

double medianCpu(std::vector<Usage> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Usage& a, const Usage& b) { return a.cpuMs < b.cpuMs; });
  return runs[runs.size() / 2].cpuMs;
}

// Takes `pairs` pairs of `first` and `second`, each pair in the other
// order than the one before, and prints both and the CPU ratio of `first`
// to `second`. Each measure ends the benchmark when its run fails.
int comparePairs(int pairs, const char* firstName, const std::function<Usage()>& first,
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
  std::vector<double> ratios;
  for (int i = 0; i < pairs; ++i) ratios.push_back(firsts[i].cpuMs / seconds[i].cpuMs);
  std::sort(ratios.begin(), ratios.end());
  std::printf("CPU ratio of the medians: %.2f; median of the pairs' ratios: %.2f\n",
              medianCpu(firsts) / medianCpu(seconds), ratios[ratios.size() / 2]);
  return 0;
}

// One unattended steady-state call on the node's board, which must end
// with its normal final message.
Usage measureCall(const Node& node) {
  node.board.resetHistory();
  const Usage u = await(node.start(true));
  if (!u.ok || !node.updated()) std::puts("a run did not end normally"), exit(1);
  return u;
}

int steadyState(int pairs) {
  Board board, floorBoard;
  const Node node{board, keysFile(board), board.root() / "screen.txt", 1};
  if (!await(node.start(true)).ok || !node.updated()) return std::puts("the first run failed"), 1;
  const std::vector<std::string> floor =
      floorCommand(board, floorBoard, fs::file_size(board.root() / "screen.txt"));
  const fs::path devNull = "/dev/null", floorScreen = floorBoard.root() / "screen.txt";
  return comparePairs(
      pairs, "steady-state run", [&] { return measureCall(node); }, "floor process",
      [&] {
        const Usage u = await(spawn(floor, {}, floorBoard.root(), devNull, floorScreen));
        if (!u.ok) std::puts("the floor process failed"), exit(1);
        return u;
      });
}

// The same call on a board stored in small letters, as an emulator keeps
// it, against the board in the configuration's capitals, both with 10,000
// other files in the bulletin directory.
int smallLetters(int pairs) {
  Board exact(BoardShape{false, 10000}), small(BoardShape{true, 10000});
  const Node exactNode{exact, keysFile(exact), exact.root() / "screen.txt", 1};
  const Node smallNode{small, keysFile(small), small.root() / "screen.txt", 1};
  for (const Node* n : {&exactNode, &smallNode}) {
    if (!await(n->start(true)).ok || !n->updated()) return std::puts("the first run failed"), 1;
  }
  return comparePairs(
      pairs, "small letters", [&] { return measureCall(smallNode); }, "exact case",
      [&] { return measureCall(exactNode); });
}

// The board with every output added since the classic bulletins (page,
// document, feed, statistics and today's callers in their forms, and a call
// log of `logged` calls ending a minute ago) against the same board with
// only its 41 bulletins (50 outputs are the most a board has).
int newOutputs(int pairs, int logged) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  BoardShape shape;
  shape.newOutputs = true;
  shape.loggedCalls = logged;
  shape.logDay = daysSinceEpoch(CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
  shape.logMinute = std::max(0, local.tm_hour * 60 + local.tm_min - 1);
  BoardShape bulletinsOnly;
  bulletinsOnly.bulletins = kBulletins - kNewOutputs;
  Board classic(bulletinsOnly), all(shape);
  const Node classicNode{classic, keysFile(classic), classic.root() / "screen.txt", 1};
  const Node allNode{all, keysFile(all), all.root() / "screen.txt", 1};
  for (const Node* n : {&classicNode, &allNode}) {
    if (!await(n->start(true)).ok || !n->updated())
      return std::printf("the first run failed:\n%s\n", get(n->screen).c_str()), 1;
  }
  return comparePairs(
      pairs, "all new outputs", [&] { return measureCall(allNode); }, "bulletins only",
      [&] { return measureCall(classicNode); });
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

int nodesTogether(int count) {
  Board board(BoardShape{false, 0, count});
  const fs::path keys = keysFile(board);
  std::vector<Node> nodes;
  for (int n = 1; n <= count; ++n)
    nodes.push_back({board, keys, board.root() / ("screen" + std::to_string(n) + ".txt"), n});
  double sum = 0;
  for (const Node& n : nodes) sum += await(n.start()).wallMs;
  board.resetHistory();

  // Together, each node's keys come through a pipe of its own and are
  // written once the node holds the lock (it has read the save file), so
  // they end its own pauses and not the tries of its wait for the others.
  const long long saveFileBytes = static_cast<long long>(fs::file_size(board.at("WC/KESTREL.SAV")));
  std::vector<int> feeds;
  for (Node& n : nodes) {
    n.keys = board.root() / ("keys" + std::to_string(n.number));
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

}  // namespace
}  // namespace kestrel::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--nodes")
    return kestrel::bench::nodesTogether(std::atoi(argv[2]));
  if (argc >= 2 && std::string(argv[1]) == "--new-outputs")
    return kestrel::bench::newOutputs(argc > 2 ? std::atoi(argv[2]) : 20,
                                      argc > 3 ? std::atoi(argv[3]) : 100000);
  if (argc >= 2 && std::string(argv[1]) == "--small-letters")
    return kestrel::bench::smallLetters(argc > 2 ? std::atoi(argv[2]) : 20);
  return kestrel::bench::steadyState(argc > 1 ? std::atoi(argv[1]) : 20);
}
