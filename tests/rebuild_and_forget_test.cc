// kestrel --rebuild and kestrel --forget NAME on a real board, run by the
// real binary: the bytes of every output after a KESTREL.CFG change, a
// caller gone from every file in every encoding while every other call
// stays byte for byte, and forgetting runs killed outright (SIGKILL) at any
// moment, after which the board is as it was before or as it is after.
//
// CI makes 20 kills; KESTREL_FORGET_KILLS=300 makes three hundred.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "callers/forgotten_names.h"
#include "host/ascii_text.h"
#include "interbbs/received_store.h"
#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kConfig =
    "BBSNAME=The Forgetful Board\r\n"
    "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
    "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
    "CALLLOG=C:\\WC\\CALLS.LOG\r\n"
    "WRITE=C:\\WC\\BULL\\LAST.BBS /SHOWNODE\r\n"
    "WRITE=C:\\WC\\BULL\\LAST.CLR /COLOR /CLS /COUNT=10\r\n"
    "WRITE=C:\\WC\\BULL\\ONCE.BBS /SHOWNODE /COLLAPSE=60\r\n"
    "WRITE=C:\\WC\\BULL\\LAST.HTM /HTML /SHOWNODE\r\n"
    "WRITE=C:\\WC\\BULL\\LAST.JSN /JSON\r\n"
    "WRITE=C:\\WC\\BULL\\STATS.CLR /STATS /COLOR\r\n"
    "WRITE=C:\\WC\\BULL\\STATS.HTM /STATS /HTML\r\n"
    "WRITE=C:\\WC\\BULL\\STATS.JSN /STATS /JSON\r\n";

// The caller to forget, MARY ÄBERG (the A with two dots is byte 0x8E of
// code page 437), stored once in capitals and once in small letters; a
// caller whose name holds hers is kept.
const std::string kMary =
    "MARY \x8E"
    "BERG";
const std::string kMarySmall =
    "Mary \x8E"
    "berg";
const std::string kMaryAnne =
    "MARYANNE \x8E"
    "BERG";
// As a sysop types it on a UTF-8 terminal.
const std::string kAsked =
    "mary \xC3\x84"
    "berg";

/// Days from 1 January 1900 to today, as a node record holds its date.
std::uint16_t today() {
  return static_cast<std::uint16_t>(std::time(nullptr) / 86400 + 25567);
}

std::vector<std::string> env(const TempDir& board, int node, const std::string& metrics = "") {
  std::vector<std::string> e = {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC",
                                "WCNODEID=" + std::to_string(node), "TERM=dumb", "TZ=UTC"};
  if (!metrics.empty()) e.push_back("KESTREL_METRICS=" + metrics);
  return e;
}

int run(const TempDir& board, int node, const std::vector<std::string>& args = {"--unattended"},
        const std::string& input = "", std::string* out = nullptr,
        const std::string& metrics = "") {
  int status = -1;
  const std::string said =
      testing::runBinaryWith(board.at("WC"), args, env(board, node, metrics), input, &status);
  if (out) *out = said;
  return status;
}

/// The board's calls: each name calls on its node, at its minute of today.
void makeCalls(const TempDir& board, const std::string& metrics = "") {
  writeFile(board.at("WC/KESTREL.CFG"), kConfig);
  std::filesystem::create_directories(board.at("WC/BULL"));
  const std::vector<std::pair<std::string, int>> calls = {{"JOHN SMITH", 1}, {kMary, 2},
                                                          {kMaryAnne, 3},    {"JOHN SMITH", 1},
                                                          {kMarySmall, 4},   {"SUE O'HARA", 2}};
  std::vector<testing::NodeRecordSpec> records(4);
  int minute = 0;
  for (const auto& [name, node] : calls) {
    testing::NodeRecordSpec& r = records[static_cast<std::size_t>(node - 1)];
    r.name = name;
    r.location = "ANYTOWN, ST";
    r.dayCount = today();
    r.seconds = 60 * ++minute;
    writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile(records));
    ASSERT_EQ(run(board, node, {"--unattended"}, "", nullptr, metrics), 0);
  }
}

/// Every file of the board but its own inputs, by path below the board.
std::map<std::string, std::string> snapshot(const TempDir& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string().substr(board.path().size() + 1);
    if (path == "WC/NODEINFO.DAT" || path == "WC/KESTREL.CFG") continue;
    files[path] = readFile(entry.path().string());
  }
  return files;
}

/// The forms in which a page, a document or a bulletin could hold her
/// name, in capitals (the files' letters are folded before the search).
const std::vector<std::string> kMaryForms = {
    "MARY \x8E"
    "BERG",
    "MARY \xC3\x84"
    "BERG",
    "MARY \\U00C4BERG",
    "MARY &#196;BERG",
    "MARY &#XC4;BERG",
    "MARY &AUML;BERG"};

std::vector<std::string> filesNaming(const std::map<std::string, std::string>& files) {
  std::vector<std::string> naming;
  for (const auto& [path, bytes] : files) {
    const std::string folded = upperCased(bytes);
    for (const std::string& form : kMaryForms)
      if (folded.find(form) != std::string::npos) {
        naming.push_back(path);
        break;
      }
  }
  return naming;
}

/// The lines of a text, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
    lines.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> withoutMary(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (filesNaming({{"", line}}).empty()) kept.push_back(line);
  return kept;
}

double metricsSum(const std::string& text, const std::string& prefix) {
  double sum = 0;
  for (const std::string& line : linesOf(text))
    if (line.starts_with(prefix)) sum += std::atof(line.c_str() + line.rfind(' '));
  return sum;
}

TEST(RebuildAndForgetTest, ForgettingTakesTheNameOutOfEveryFileAndKeepsEveryOtherCall) {
  TempDir board, metrics;
  const std::string prom = metrics.at("kestrel.prom");
  makeCalls(board, prom);
  // A call of hers waits for the call log (the log could not be written).
  writeFile(board.at("WC/KESTREL.LAG"),
            "{\"node\":2,\"name\":\"MARY \xC3\x84"
            "BERG\",\"location\":\"Anytown, ST\",\"rate\":"
            "\"2400\",\"baud\":2400,\"date\":\"2026-12-25\",\"time\":\"21:05\",\"when\":"
            "\"2026-12-25T21:05:00+01:00\"}\n");
  // Boards of the InterBBS network have heard of her, and of another.
  ReceivedStore heard;
  heard.source = "JAM C:\\FIDO\\FSXDAT";
  for (const std::string& alias : {kMarySmall, std::string("JOHN SMITH")}) {
    ReceivedCall call;
    call.fields = {alias, "OTHER BOARD", "12/25/26", "21:05", "ELSEWHERE", "DOS", "bbs.example"};
    call.msgid = "1:2/3 " + std::to_string(heard.calls.size() + 1);
    heard.calls.push_back(call);
  }
  writeFile(board.at("WC/KESTREL.IBB"), storeText(heard));
  const auto before = snapshot(board);
  // She is in every output and form before, and in the save file and log.
  std::vector<std::string> everyFile;
  for (const auto& [path, bytes] : before)
    if (!path.starts_with("WC/BULL/STATS") && path != "WC/KESTREL.ERR") everyFile.push_back(path);
  EXPECT_EQ(filesNaming(before), everyFile);

  // Asked and refused: nothing changes.
  std::string said;
  EXPECT_EQ(run(board, 1, {"--forget", kAsked}, "n\n", &said), 0);
  EXPECT_NE(said.find("2 calls in the save file C:\\WC\\KESTREL.SAV"), std::string::npos) << said;
  EXPECT_NE(said.find("2 calls in the call log C:\\WC\\CALLS.LOG"), std::string::npos) << said;
  EXPECT_NE(said.find("1 call waiting for the call log in C:\\WC\\KESTREL.LAG"), std::string::npos)
      << said;
  EXPECT_NE(said.find("Nothing removed."), std::string::npos) << said;
  EXPECT_EQ(snapshot(board), before);
  EXPECT_EQ(run(board, 1, {"--forget", kAsked}, "", &said), 0);  // no answer at all
  EXPECT_EQ(snapshot(board), before);

  EXPECT_EQ(run(board, 1, {"--forget", kAsked}, "yes\n", &said, prom), 0) << said;
  const auto after = snapshot(board);
  EXPECT_EQ(filesNaming(after), std::vector<std::string>{}) << said;
  for (const char* line :
       {"kestrel: removed 2 calls from the save file C:\\WC\\KESTREL.SAV",
        "kestrel: removed 3 calls from the call log C:\\WC\\CALLS.LOG",
        "kestrel: rewrote C:\\WC\\BULL\\LAST.HTM", "kestrel: cannot recall: InterBBS posts"})
    EXPECT_NE(said.find(line), std::string::npos) << line << said;
  // Every other call, byte for byte, in its order.
  EXPECT_EQ(linesOf(after.at("WC/CALLS.LOG")), withoutMary(linesOf(before.at("WC/CALLS.LOG"))));
  EXPECT_EQ(linesOf(after.at("WC/KESTREL.SAV")), withoutMary(linesOf(before.at("WC/KESTREL.SAV"))));
  EXPECT_NE(after.at("WC/BULL/LAST.BBS").find(kMaryAnne), std::string::npos);
  EXPECT_NE(after.at("WC/KESTREL.IBB").find("OTHER BOARD"), std::string::npos);
  EXPECT_FALSE(testing::fileExists(board.at("KESTREL.JRN")));

  // The metrics count the calls once: the rewritten log's calls are not
  // counted again when the next call comes.
  testing::NodeRecordSpec next;
  next.name = "NEW CALLER";
  next.dayCount = today();
  next.seconds = 3600;
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({next}));
  ASSERT_EQ(run(board, 1, {"--unattended"}, "", nullptr, prom), 0);
  const std::string text = readFile(prom);
  EXPECT_EQ(metricsSum(text, "kestrel_calls_total{"), 7) << text;
  EXPECT_NE(text.find("kestrel_tasks_total{task=\"forget\",status=\"0\"} 1\n"), std::string::npos)
      << text;
  EXPECT_TRUE(filesNaming({{"", text}, {"", readFile(prom + ".state")}}).empty());
}

TEST(RebuildAndForgetTest, RebuildAfterAConfigChangeGivesTheBytesOfARunAndRewritesOnlyWhatDiffers) {
  TempDir a, b;
  makeCalls(a);
  std::filesystem::copy(
      a.path(), b.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::string changed = kConfig;
  changed.replace(changed.find(" /COUNT=10"), 10, " /COUNT=3");
  changed += "WRITE=C:\\WC\\BULL\\NEW.BBS /SHOWNODE /COUNT=2\r\n";
  for (const TempDir* board : {&a, &b}) writeFile(board->at("WC/KESTREL.CFG"), changed);
  const auto before = snapshot(a);
  struct stat stats;
  ASSERT_EQ(stat(a.at("WC/BULL/STATS.JSN").c_str(), &stats), 0);

  std::string said;
  ASSERT_EQ(run(a, 1, {"--rebuild"}, "", &said), 0) << said;
  // The same call run again on the other copy: already recorded, it mends.
  ASSERT_EQ(run(b, 1), 0);
  const auto rebuilt = snapshot(a);
  EXPECT_EQ(rebuilt, snapshot(b));

  // Exactly the files whose bytes differ are rewritten, and listed.
  std::vector<std::string> differ, listed;
  for (const auto& [path, bytes] : rebuilt)
    if (!before.contains(path) || before.at(path) != bytes) differ.push_back(path);
  for (const std::string& line : linesOf(said))
    if (line.starts_with("kestrel: rewrote C:\\WC\\")) {
      std::string name = line.substr(std::string("kestrel: rewrote C:\\").size());
      name.pop_back();
      std::replace(name.begin(), name.end(), '\\', '/');
      listed.push_back(name);
    }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, differ) << said;
  EXPECT_EQ(differ, (std::vector<std::string>{"WC/BULL/LAST.CLR", "WC/BULL/NEW.BBS"}));
  struct stat again;
  ASSERT_EQ(stat(a.at("WC/BULL/STATS.JSN").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, stats.st_ino);

  // Nothing left to do: nothing rewritten.
  ASSERT_EQ(run(a, 1, {"--rebuild"}, "", &said), 0);
  EXPECT_NE(said.find("none rewritten"), std::string::npos) << said;
  EXPECT_EQ(snapshot(a), rebuilt);
}

TEST(RebuildAndForgetTest, AListOfRenamesThatIsNotKestrelsIsLeftAlone) {
  TempDir board;
  makeCalls(board);
  const std::string cfg = readFile(board.at("WC/KESTREL.CFG"));
  writeFile(board.at("WC/.kestrel-x-1-1.tmp"), "BBSNAME=TAKEN OVER\r\n");
  const std::string journal = "kestrel-renames 1\n" + board.at("WC/.kestrel-x-1-1.tmp") + "\t" +
                              board.at("WC/KESTREL.CFG") + "\n";
  writeFile(board.at("KESTREL.JRN"), journal);
  ASSERT_EQ(run(board, 1, {"--rebuild"}), 0);
  EXPECT_EQ(readFile(board.at("WC/KESTREL.CFG")), cfg);
  EXPECT_EQ(readFile(board.at("KESTREL.JRN")), journal);
}

pid_t startForget(const TempDir& board) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(board.at("WC").c_str()) != 0) _exit(126);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    std::vector<std::string> e = env(board, 1);
    std::vector<char*> envp;
    for (std::string& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string name = kAsked;
    char forget[] = "--forget", yes[] = "--yes";
    char* argv[] = {const_cast<char*>(KESTREL_BINARY), forget, name.data(), yes, nullptr};
    execve(KESTREL_BINARY, argv, envp.data());
    _exit(127);
  }
  return pid;
}

/// The board without the temporary files a killed run leaves behind.
std::map<std::string, std::string> withoutLeftovers(std::map<std::string, std::string> files,
                                                    int* leftovers) {
  for (auto it = files.begin(); it != files.end();) {
    if (std::filesystem::path(it->first).filename().string().starts_with(".kestrel-")) {
      ++*leftovers;
      it = files.erase(it);
    } else {
      ++it;
    }
  }
  return files;
}

/// The board's files with its memory of forgotten names, whose key each
/// forgetting run draws afresh, in place of what it says of her.
std::map<std::string, std::string> withMemoryRead(std::map<std::string, std::string> files) {
  const auto at = files.find("WC/KESTREL.FGT");
  if (at == files.end()) return files;
  const std::optional<ForgottenNames> memory = parsedForgotten(at->second);
  at->second = !memory                        ? "no memory of KESTREL's"
               : isForgotten(*memory, kAsked) ? "remembers her"
                                              : "does not remember her";
  return files;
}

TEST(RebuildAndForgetTest, AKilledForgettingLeavesTheBoardAsBeforeOrAsAfter) {
  const int wanted = testing::countFromEnvironment("KESTREL_FORGET_KILLS", 20);
  TempDir model, done;
  makeCalls(model);
  const auto before = snapshot(model);
  std::filesystem::copy(
      model.path(), done.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(startForget(done), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const auto after = withMemoryRead(snapshot(done));
  ASSERT_NE(after, before);
  ASSERT_EQ(after.at("WC/KESTREL.FGT"), "remembers her");

  // Its files are replaced in its first few milliseconds; the rest is the
  // rebuild of the outputs and the screen's pauses. Most kills aim there.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> early(0, 10000), any(0, span.count());
  int kills = 0, asBefore = 0, asAfter = 0, leftovers = 0;
  for (int tries = 0; kills < wanted && tries < 4 * wanted; ++tries) {
    TempDir board;
    std::filesystem::copy(model.path(), board.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const pid_t pid = startForget(board);
    std::this_thread::sleep_for(std::chrono::microseconds(tries % 4 ? early(random) : any(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) continue;
    ++kills;
    // The next run on the board completes what the killed one began.
    ASSERT_EQ(run(board, 1, {"--rebuild", "--unattended"}), 0);
    const auto now = withMemoryRead(withoutLeftovers(snapshot(board), &leftovers));
    if (now == before) {
      ++asBefore;
    } else {
      EXPECT_EQ(now, after) << "kill " << kills << " left the board neither as before nor after";
      ++asAfter;
    }
  }
  std::printf("%d kills: %d boards as before, %d as after, %d temporary files left\n", kills,
              asBefore, asAfter, leftovers);
  EXPECT_GE(kills, wanted / 2) << "the kills came too late to hit the runs";
}

}  // namespace
}  // namespace kestrel
