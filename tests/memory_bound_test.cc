// Each mode of the real binary in a 16 MiB address space: a run and
// --check on a configuration of 1,000,000 lines, a run whose statistics
// count a call log of 100,000 calls, --show on a bulletin far larger than
// that. Memory must not grow with the input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "callers/call_log.h"
#include "services/web_text.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;

constexpr rlim_t kAddressSpace = 16 * 1024 * 1024;

// In the child, before the program starts: at most 16 MiB of address space.
void boundedMemory() {
  const rlimit limit{kAddressSpace, kAddressSpace};
  setrlimit(RLIMIT_AS, &limit);
}

class MemoryBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve far more address space than the bound";
#endif
    testing::copySampleBoard(dir);
  }

  std::string run(const std::vector<std::string>& args, int* status) {
    const std::vector<std::string> env = {"KESTREL_DRIVE_C=" + dir.path(), "PATH=C:\\WC",
                                          "WCNODEID=1", "TERM=dumb"};
    return testing::runBinaryWith(dir.at("WC"), args, env, std::string(20, 'x'), status,
                                  boundedMemory);
  }

  TempDir dir;
};

TEST_F(MemoryBoundTest, ARunAndCheckOnAMillionLineConfiguration) {
  // Indented keys and repeated EXCLUDE= lines: each one a note for --check.
  std::string config =
      "BBSNAME=The Kestrel's Nest\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
      "SAVEFILE=C:\\WC\\KESTREL.SAV\r\nWRITE=C:\\WC\\BULL\\LASTCALL.BBS /COUNT=20\r\n";
  for (int i = 0; i < 500000; ++i) config += "  WRITE=C:\\WC\\X.BBS\r\nEXCLUDE=SYSOP ADMIN\r\n";
  testing::writeFile(dir.at("WC/KESTREL.CFG"), config);

  int status = -1;
  const std::string check = run({"--check"}, &status);
  EXPECT_EQ(status, 0) << check.substr(0, 2000);
  EXPECT_NE(check.find(" more lines that a run ignores or lets a later line replace"),
            std::string::npos)
      << check.substr(0, 2000);

  const std::string screen = run({}, &status);
  EXPECT_EQ(status, 0) << screen;
  EXPECT_NE(screen.find("Output file is updated."), std::string::npos) << screen;
  EXPECT_TRUE(testing::fileExists(dir.at("WC/BULL/LASTCALL.BBS")));
}

TEST_F(MemoryBoundTest, ARunCountsAHundredThousandCallLogForItsStatistics) {
  // The sample board writes its statistics three ways; its log here holds
  // 100,000 calls of the last 30 days, so every line is counted.
  const CivilTime today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }();
  std::string log;
  for (int i = 0; i < 100000; ++i) {
    LoggedCall call;
    call.node = 1 + i % 4;
    call.name = "CALLER " + std::to_string(i);
    call.location = "Anytown, ST";
    call.rate = "2400";
    call.baud = 2400;
    call.date = dateOfDay(daysSinceEpoch(today) - 29 + i * 30 / 100000);
    call.time = CivilTime{0, 0, 0, i % 24, i % 60};
    log += callLogLine(call);
  }
  testing::writeFile(dir.at("WC/CALLS.LOG"), log);

  int status = -1;
  const std::string screen = run({}, &status);
  EXPECT_EQ(status, 0) << screen;
  const std::string json = testing::readFile(dir.at("WC/BULL/STATS.JSN"));
  EXPECT_NE(json.find("\"totals\": {\"calls\": 100"), std::string::npos) << json.substr(0, 600);
  EXPECT_NE(testing::readFile(dir.at("WC/BULL/STATS.CLR")).find("In 30 days"), std::string::npos);
}

TEST_F(MemoryBoundTest, ShowStreamsABulletinOfAnySize) {
  // 256 MiB of blanks without a line end; KESTREL_SHOW_HUGE=1 makes it 2 GiB
  // (about 13 s).
  const bool longRun = std::getenv("KESTREL_SHOW_HUGE") != nullptr;
  const off_t size = longRun ? off_t{2048} * 1024 * 1024 : off_t{256} * 1024 * 1024;
  const std::string path = dir.at("WC/BULL/HUGE.BBS");
  testing::writeFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  // Under the shell's ulimit -v, its output counted by wc.
  const std::string count = dir.at("count"), status = dir.at("status");
  const std::string command = "ulimit -v " + std::to_string(kAddressSpace / 1024) + " && { '" +
                              std::string(KESTREL_BINARY) + "' --show '" + path + "'; echo $? > '" +
                              status + "'; } | wc -c > '" + count + "'";
  ASSERT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0) << command;
  EXPECT_EQ(testing::readFile(status), "0\n");
  // Byte 0 is drawn as a blank: as many bytes out as in.
  EXPECT_EQ(std::stoll(testing::readFile(count)), static_cast<long long>(size));
}

}  // namespace
}  // namespace kestrel
