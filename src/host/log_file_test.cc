#include "host/log_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "host/fake_host.h"
#include "host/run_failure.h"
#include "host/utc_offset.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(LogFileTest, AppendsRecordsAndMendsATornLastLine) {
  TempDir dir;
  FakeHost host(dir.path());
  appendRecord(host, "C:\\CALLS.LOG", "one\n");
  appendRecord(host, "C:\\CALLS.LOG", "two\n");
  EXPECT_EQ(readFile(dir.at("CALLS.LOG")), "one\ntwo\n");
  writeFile(dir.at("CALLS.LOG"), "one\ntw");  // a crash tore the last record
  appendRecord(host, "C:\\calls.log", "three\n");
  EXPECT_EQ(readFile(dir.at("CALLS.LOG")), "one\ntw\nthree\n");
}

TEST(LogFileTest, AFailedAppendLeavesTheLogAsItWas) {
  TempDir dir;
  FakeHost host(dir.path());
  writeFile(dir.at("CALLS.LOG"), "one\n");
  for (FileOp op : {FileOp::Write, FileOp::Sync}) {
    host.failNext(op, ENOSPC, 1);
    EXPECT_THROW(appendRecord(host, "C:\\CALLS.LOG", "two\n"), RunFailure);
  }
  // A failed flush cannot take back what the write put in; a failed write can.
  EXPECT_EQ(readFile(dir.at("CALLS.LOG")), "one\ntwo\n");
  mkfifo(dir.at("PIPE.LOG").c_str(), 0600);
  try {
    appendRecord(host, "C:\\PIPE.LOG", "x\n");
    FAIL();
  } catch (const RunFailure& f) {
    EXPECT_EQ(f.number, 75);
  }
}

TEST(LogFileTest, ReadsAtPositionsAndAMissingFileIsEmpty) {
  TempDir dir;
  FakeHost host(dir.path());
  EXPECT_EQ(LogFile(host, "C:\\NONE.LOG").size(), 0);
  EXPECT_THROW(LogFile(host, "C:\\NODIR\\NONE.LOG"), RunFailure);
  writeFile(dir.at("A.LOG"), "abcdef");
  LogFile log(host, "C:\\A.LOG");
  char buf[8];
  EXPECT_EQ(log.size(), 6);
  EXPECT_EQ(std::string(buf, log.readAt(4, buf, 8)), "ef");
  EXPECT_EQ(log.readAt(6, buf, 8), 0u);
}

TEST(LogFileTest, TheOffsetFollowsTheHostsTimeZone) {
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(utcOffsetSecondsAt(2026, 12, 25, 14, 3), 3600);
  EXPECT_EQ(utcOffsetSecondsAt(2026, 7, 1, 12, 0), 7200);
  setenv("TZ", "America/St_Johns", 1);
  tzset();
  EXPECT_EQ(utcOffsetSecondsAt(2026, 1, 10, 8, 0), -(3 * 3600 + 30 * 60));
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace kestrel
