// The metrics file as the real binary writes it, read by the tools a sysop
// watches a host with: the format checker of the monitoring system, its
// node agent scraping the textfile directory, and a reader that loops over
// the file while runs are killed outright (SIGKILL) at any moment.
//
// CI makes 40 kills; KESTREL_METRICS_KILLS=1000 makes a thousand.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "callers/call_log.h"
#include "host/fake_host.h"
#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kConfig =
    "BBSNAME=The Metrics Board\r\n"
    "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
    "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
    "EXCLUDE=SYSOP ADMIN\r\n"
    "CALLLOG=C:\\WC\\CALLS.LOG\r\n"
    "WRITE=C:\\WC\\LAST.BBS /SHOWNODE\r\n";

/// Runs the binary for `node` in `dir` (a directory of the board at `board`,
/// drive C) with the metrics file `prom`; returns the exit status.
int runNode(const TempDir& board, const std::string& dir, int node, const std::string& prom) {
  int status = -1;
  testing::runBinaryWith(
      dir, {"--unattended"},
      {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC", "WCNODEID=" + std::to_string(node),
       "TERM=dumb", "KESTREL_METRICS=" + prom},
      "", &status);
  return status;
}

/// The standard output and exit status of a shell command.
std::string shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  for (std::size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = p ? pclose(p) : -1;
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool haveTool(const std::string& name) {
  int status = -1;
  shell("command -v " + name, &status);
  return status == 0;
}

/// The samples of a metrics file: series -> value; nothing when a line is
/// no comment and no sample, or the file does not end in its last family.
std::optional<std::map<std::string, double>> samplesOf(const std::string& text) {
  std::map<std::string, double> samples;
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::size_t start = 0;
  std::string last;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("# ")) continue;
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string::npos || blank == 0) return std::nullopt;
    char* rest = nullptr;
    const std::string number = line.substr(blank + 1);
    const double value = std::strtod(number.c_str(), &rest);
    if (number.empty() || *rest != '\0') return std::nullopt;
    samples[line.substr(0, blank)] = value;
    last = line.substr(0, blank);
  }
  if (last != "kestrel_outputs_written_total") return std::nullopt;
  return samples;
}

double sample(const std::map<std::string, double>& samples, const std::string& series) {
  const auto it = samples.find(series);
  return it == samples.end() ? -1 : it->second;
}

/// The failure numbers of the TRACEBACK entries of an error log.
std::vector<int> tracebacks(const std::string& log) {
  std::vector<int> numbers;
  const std::string mark = " ++ TRACEBACK:";
  for (std::size_t at = 0; (at = log.find(mark, at)) != std::string::npos; at += mark.size())
    numbers.push_back(std::atoi(log.c_str() + at + mark.size()));
  return numbers;
}

/// Calls of the call log by node.
std::map<int, int> loggedCalls(const TempDir& board) {
  FakeHost host(board.path());
  CallLogReader reader(host, "C:\\WC\\CALLS.LOG", CallLogReader::Order::OldestFirst);
  std::map<int, int> byNode;
  while (auto call = reader.next()) ++byNode[call->node];
  return byNode;
}

std::string callsSeries(int node, const std::string& outcome) {
  return "kestrel_calls_total{node=\"" + std::to_string(node) + "\",outcome=\"" + outcome + "\"}";
}

TEST(MetricsRunTest, EveryEndingIsCountedInAFileTheCheckerPassesAndNoNameIsInIt) {
  TempDir board, metrics;
  const std::string prom = metrics.at("kestrel.prom");
  writeFile(board.at("WC/KESTREL.CFG"), kConfig);
  // A run on node 4 whose bulletin's directory is missing fails after it
  // logged its call.
  writeFile(board.at("FAIL/KESTREL.CFG"), kConfig + "WRITE=C:\\NOPE\\LAST.BBS\r\n");
  writeFile(board.at("BAD/KESTREL.CFG"), "this is no configuration\r\n");
  testing::NodeRecordSpec john, sysop, nobody, mary;
  john.name = "JOHN SMITH";
  john.location = "SEATTLE, WA";
  sysop.name = "SYSOP";
  nobody.name = "";
  mary.name =
      "MARY \x8E"
      "BERG";  // an A with two dots in code page 437
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({john, sysop, nobody, mary}));
  const bool promtool = haveTool("promtool");
  struct Run {
    std::string dir;
    int node;
    int status;
  };
  const std::vector<Run> runs = {
      {"WC", 1, 0},    // logged
      {"WC", 1, 0},    // already recorded
      {"WC", 2, 0},    // excluded
      {"WC", 3, 1},    // no valid data
      {"BAD", 1, 3},   // configuration error
      {"FAIL", 4, 5},  // run-time failure
  };
  for (const Run& run : runs) {
    ASSERT_EQ(runNode(board, board.at(run.dir), run.node, prom), run.status) << run.dir;
    if (!promtool) continue;
    int status = -1;
    const std::string said = shell("promtool check metrics < " + prom, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
  }
  if (!promtool) std::printf("promtool not found: the format check is skipped\n");

  const std::string text = readFile(prom);
  const auto samples = samplesOf(text);
  ASSERT_TRUE(samples) << text;
  auto runs_ = [&](const char* ending, int status) {
    return sample(*samples, std::string("kestrel_runs_total{ending=\"") + ending + "\",status=\"" +
                                std::to_string(status) + "\"}");
  };
  EXPECT_EQ(runs_("call_handled", 0), 3);
  EXPECT_EQ(runs_("no_valid_data", 1), 1);
  EXPECT_EQ(runs_("configuration_error", 3), 1);
  EXPECT_EQ(runs_("run_time_failure", 5), 1);
  EXPECT_EQ(runs_("lock_not_obtained", 2), 0);
  EXPECT_EQ(sample(*samples, callsSeries(1, "logged")), 1);
  EXPECT_EQ(sample(*samples, callsSeries(1, "already_recorded")), 1);
  EXPECT_EQ(sample(*samples, callsSeries(2, "excluded")), 1);
  // Logged before its bulletin failed: the call log holds it.
  EXPECT_EQ(sample(*samples, callsSeries(4, "logged")), loggedCalls(board)[4]);
  EXPECT_EQ(loggedCalls(board)[4], 1);
  const std::vector<int> failed = tracebacks(readFile(board.at("FAIL/KESTREL.ERR")));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(sample(*samples, "kestrel_failures_total{kind=\"runtime\",number=\"" +
                                 std::to_string(failed[0]) + "\"}"),
            1);
  EXPECT_EQ(sample(*samples, "kestrel_run_duration_seconds_count"), 6);
  EXPECT_EQ(sample(*samples, "kestrel_lock_wait_seconds_count"), 5);
  EXPECT_GT(sample(*samples, "kestrel_last_success_timestamp_seconds"), 1.7e9);
  EXPECT_EQ(sample(*samples, "kestrel_build_info{version=\"" KESTREL_VERSION "\"}"), 1);
  // --check names the file, when it was written and what its state holds.
  int status = -1;
  const std::string check = testing::runBinaryWith(
      board.at("WC"), {"--check"},
      {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC", "WCNODEID=1", "KESTREL_METRICS=" + prom},
      "", &status);
  EXPECT_NE(check.find("Metrics\n  ok    metrics file " + prom + ", last written "),
            std::string::npos)
      << check;
  EXPECT_NE(check.find("seconds ago)\n  ok    state file " + prom + ".state: "), std::string::npos)
      << check;
  for (const std::string& file : {prom, prom + ".state"}) {
    const std::string bytes = readFile(file);
    for (const char* name : {"JOHN", "SMITH", "SEATTLE", "SYSOP", "MARY", "BERG", "\xC3\x84"})
      EXPECT_EQ(bytes.find(name), std::string::npos) << name << " in " << file;
  }
}

TEST(MetricsRunTest, AMetricsFileThatCannotBeWrittenIsLoggedAndTheRunDoesItsJob) {
  TempDir board;
  writeFile(board.at("WC/KESTREL.CFG"), kConfig);
  testing::NodeRecordSpec john;
  john.name = "JOHN SMITH";
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({john}));
  EXPECT_EQ(runNode(board, board.at("WC"), 1, board.at("no such directory/kestrel.prom")), 0);
  EXPECT_NE(readFile(board.at("WC/LAST.BBS")).find("JOHN SMITH"), std::string::npos);
  const std::string log = readFile(board.at("WC/KESTREL.ERR"));
  EXPECT_NE(log.find(" ++ METRICS: " + board.at("no such directory/kestrel.prom.state.lock")),
            std::string::npos)
      << log;
  EXPECT_TRUE(tracebacks(log).empty());
}

/// A loopback port nobody listens on now.
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

TEST(MetricsRunTest, TheNodeAgentScrapesTheFileWithoutError) {
  const std::string agent = "/usr/bin/prometheus-node-exporter";
  if (access(agent.c_str(), X_OK) != 0 || !haveTool("curl"))
    GTEST_SKIP() << "prometheus-node-exporter or curl not installed";
  TempDir board, metrics;
  writeFile(board.at("WC/KESTREL.CFG"), kConfig);
  testing::NodeRecordSpec john;
  john.name = "JOHN SMITH";
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({john}));
  ASSERT_EQ(runNode(board, board.at("WC"), 1, metrics.at("kestrel.prom")), 0);

  const std::string address = "127.0.0.1:" + std::to_string(freePort());
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string dir = "--collector.textfile.directory=" + metrics.path();
    const std::string listen = "--web.listen-address=" + address;
    freopen("/dev/null", "w", stderr);
    execl(agent.c_str(), agent.c_str(), "--collector.disable-defaults", "--collector.textfile",
          dir.c_str(), listen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string scraped;
  for (int i = 0; i < 100 && scraped.find("node_textfile_scrape_error") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    int status = -1;
    scraped = shell("curl -sf http://" + address + "/metrics", &status);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  for (const char* line : {
           "node_textfile_scrape_error 0\n",
           "kestrel_runs_total{ending=\"call_handled\",status=\"0\"} 1\n",
           "kestrel_calls_total{node=\"1\",outcome=\"logged\"} 1\n",
           "kestrel_build_info{version=\"" KESTREL_VERSION "\"} 1\n",
           "# TYPE kestrel_run_duration_seconds histogram\n",
           "kestrel_lock_takeovers_total{reason=\"dead_holder\"} 0\n",
       })
    EXPECT_NE(scraped.find(line), std::string::npos) << line << scraped;
  EXPECT_EQ(scraped.find("JOHN"), std::string::npos);
}

// The board of the kill test: one node, whose record the test rewrites for
// each new call.
void writeCall(const TempDir& board, int n) {
  testing::NodeRecordSpec call;
  call.name = "CALLER " + std::to_string(n);
  call.dayCount = static_cast<std::uint16_t>(46014 + n / 1000);
  call.seconds = (n % 1000) * 60;
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({call}));
}

pid_t startCall(const TempDir& board, const std::string& prom, bool unattended = true) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(board.path().c_str()) != 0) _exit(126);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    std::string node = "WCNODEID=1", path = "PATH=C:\\DOS", metrics = "KESTREL_METRICS=" + prom;
    char* envp[] = {node.data(), path.data(), metrics.data(), nullptr};
    char option[] = "--unattended";
    char* argv[] = {const_cast<char*>(KESTREL_BINARY), unattended ? option : nullptr, nullptr};
    execve(KESTREL_BINARY, argv, envp);
    _exit(127);
  }
  return pid;
}

/// Waits for a run; true when it exited (rather than being killed).
bool exited(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status);
}

TEST(MetricsRunTest, ARunEndedBySigtermIsCountedAndEndsWithItsStatus) {
  TempDir board, metrics;
  const std::string prom = metrics.at("kestrel.prom");
  writeFile(board.at("KESTREL.CFG"), kConfig);
  writeCall(board, 1);
  // Attended, the run pauses two seconds before its final message, its
  // call logged: the signal comes then.
  const pid_t run = startCall(board, prom, false);
  for (int i = 0; i < 100 && loggedCalls(board)[1] == 0; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(loggedCalls(board)[1], 1);
  ::kill(run, SIGTERM);
  int status = 0;
  waitpid(run, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const auto samples = samplesOf(readFile(prom));
  ASSERT_TRUE(samples) << readFile(prom);
  EXPECT_EQ(sample(*samples, "kestrel_runs_total{ending=\"signal\",status=\"143\"}"), 1);
  EXPECT_EQ(sample(*samples, "kestrel_runs_total{ending=\"call_handled\",status=\"0\"}"), 0);
  EXPECT_EQ(sample(*samples, callsSeries(1, "logged")), 1);
  EXPECT_EQ(sample(*samples, "kestrel_run_duration_seconds_count"), 1);
  EXPECT_FALSE(testing::fileExists(board.at("KESTREL.PUK")));
}

TEST(MetricsRunTest, KilledRunsNeverTearTheFileNorSendACounterBack) {
  const int wanted = testing::countFromEnvironment("KESTREL_METRICS_KILLS", 40);
  TempDir board, metrics;
  const std::string prom = metrics.at("kestrel.prom");
  writeFile(board.at("KESTREL.CFG"), kConfig);
  writeCall(board, 0);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(exited(startCall(board, prom)));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);

  // The reader: every file it sees is whole, and no counter is below what
  // it was in the file seen before.
  std::atomic<bool> done = false;
  int reads = 0, torn = 0, wentBack = 0;
  std::string example;
  std::thread reader([&] {
    std::map<std::string, double> seen;
    while (!done) {
      const std::string text = readFile(prom);
      const auto samples = samplesOf(text);
      ++reads;
      if (!samples) {
        ++torn;
        example = text;
        continue;
      }
      for (const auto& [series, value] : *samples) {
        const bool gauge = series.find("timestamp") != std::string::npos ||
                           series.starts_with("kestrel_build_info");
        if (!gauge && value < seen[series]) ++wentBack, example = series;
        seen[series] = value;
      }
    }
  });
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> at(0, span.count());
  int kills = 0, completed = 1, n = 1;
  for (; kills < wanted && n < 4 * wanted + 2; ++n) {
    writeCall(board, n);
    const pid_t run = startCall(board, prom);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    ::kill(run, SIGKILL);
    if (exited(run)) {
      ++completed;
      continue;
    }
    ++kills;
    if (testing::fileExists(board.at("KESTREL.PUK")))
      testing::setModified(board.at("KESTREL.PUK"), std::time(nullptr) - 600);
    ASSERT_TRUE(exited(startCall(board, prom)));
    ++completed;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << example;
  EXPECT_EQ(wentBack, 0) << example;

  const auto samples = samplesOf(readFile(prom));
  ASSERT_TRUE(samples);
  EXPECT_EQ(sample(*samples, callsSeries(1, "logged")), loggedCalls(board)[1]);
  EXPECT_EQ(loggedCalls(board)[1], n);
  double failures = 0, runs = 0;
  for (const auto& [series, value] : *samples) {
    if (series.starts_with("kestrel_failures_total")) failures += value;
    if (series.starts_with("kestrel_runs_total")) runs += value;
  }
  EXPECT_EQ(failures, static_cast<double>(tracebacks(readFile(board.at("KESTREL.ERR"))).size()));
  // A run killed after it counted itself is counted; one killed before is not.
  EXPECT_GE(runs, completed);
  EXPECT_LE(runs, completed + kills);
  std::printf("%d kills, %d runs completed, %.0f runs counted, %d calls logged, %d reads\n", kills,
              completed, runs, n, reads);
  EXPECT_GE(kills, wanted / 2) << "the kills came too late to hit the runs";
}

}  // namespace
}  // namespace kestrel
