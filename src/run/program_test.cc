#include "run/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "host/files.h"
#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::TestRun;

TEST(ProgramTest, BareRunDrawsFrameAndEndsAtRow24) {
  TempDir dir;
  TestRun t(dir.path());
  t.start();
  EXPECT_EQ(
      t.row(1), "╔" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 77; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(t.run->screen.row(), 24);
  EXPECT_EQ(t.run->screen.col(), 1);
}

// A host whose environment look-up fails the way a library call can.
struct ThrowingHost : FakeHost {
  using FakeHost::FakeHost;
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "WCNODEID") throw std::out_of_range("position past the end");
    return FakeHost::environment(name);
  }
};

TEST(ProgramTest, AnyOtherFaultOfTheRunIsReportedAsAnInternalFailure) {
  TempDir dir;
  ThrowingHost host(dir.path());
  kestrel::Run run(host);
  runProgram(run);
  EXPECT_EQ(run.screen.rowText(21),
            "║" + std::string(30, ' ') + " ++ TRACEBACK: 51" + std::string(30, ' ') + "║");
  EXPECT_NE(testing::readFile(dir.at("KESTREL.ERR")).find(" ++ TRACEBACK: 51\r\n"),
            std::string::npos);
  EXPECT_EQ(run.screen.row(), 24);
  EXPECT_EQ(run.screen.col(), 1);
}

// A sweep for temporary files left by runs now gone lists each output
// directory, so a writing run sweeps only when it took over a lock file left
// behind (only a run killed outright leaves either) or when chance picks it.
TEST(ProgramTest, ARunSweepsLeftTemporariesWhenItTookOverALeftLockOrByChance) {
  struct Case {
    const char* what;
    bool staleLock;
    bool chosenByChance;
    bool swept;
  };
  const Case cases[] = {
      {"an ordinary run", false, false, false},
      {"a run that broke a stale lock", true, false, true},
      {"a run chosen by chance", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeBoard(dir, 1);
    TestRun t(dir.path());
    t.host.setEnv("WCNODEID", "1");
    const std::string left = dir.at("WC/.kestrel-other-box-4242-79.tmp");
    testing::writeFile(left, "partial");
    testing::setModified(left, t.host.wallSeconds() - 2 * kLeftTemporaryAgeSeconds);
    if (c.staleLock) {
      testing::writeFile(dir.at("KESTREL.PUK"), "");
      testing::setModified(dir.at("KESTREL.PUK"), t.host.wallSeconds() - 600);
    }
    if (c.chosenByChance) t.host.setChance(0);
    EXPECT_EQ(t.start(), 0);
    EXPECT_NE(t.row(23).find("updated."), std::string::npos) << t.screen();
    EXPECT_EQ(testing::fileExists(left), !c.swept);
  }
}

// Each directory is listed at most once per run, into an index that
// answers every later name in it, on a board in exact case and on one
// stored in small letters, as an emulator keeps it, with a crowd of other
// files beside the bulletins. The drive's root, where the lock is, is
// listed afresh by the lock pass, which must see a lock that another node
// made meanwhile; the lock's creation adds no listing. A sweep for left
// temporary files is included.
TEST(ProgramTest, AWholeRunListsEachDirectoryAtMostOnce) {
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "small letters" : "exact case");
    TempDir dir;
    auto name = [&](std::string upper) { return small ? lowerCased(upper) : upper; };
    testing::writeBoard(dir, 1);
    std::string cfg = testing::readFile(dir.at("KESTREL.CFG"));
    for (int i = 1; i <= 5; ++i)
      cfg += "WRITE=C:\\WC\\BULL\\CALLS" + std::to_string(i) + ".BBS\r\n";
    std::filesystem::remove(dir.at("KESTREL.CFG"));
    testing::writeFile(dir.at(name("KESTREL.CFG")), cfg);
    std::filesystem::rename(dir.at("WC"), dir.at(name("WC")));
    testing::writeFile(dir.at(name("WC/CALLERS.TXT")), "");
    for (int i = 1; i <= 5; ++i)
      testing::writeFile(dir.at(name("WC/BULL/CALLS" + std::to_string(i) + ".BBS")), "");
    for (int i = 0; i < 300; ++i)
      testing::writeFile(dir.at(name("WC/BULL/MSG" + std::to_string(i))), "");
    TestRun t(dir.path());
    t.host.setEnv("WCNODEID", "1");
    t.host.setChance(0);  // this run sweeps
    EXPECT_EQ(t.start(), 0);
    EXPECT_NE(t.row(23).find("updated."), std::string::npos) << t.screen();
    std::map<std::string, int> listings;
    for (const std::string& d : t.host.listedDirectories()) ++listings[d];
    // The drive's root, where the lock is: in exact case only the lock
    // pass lists it, and its look serves every later name there; in small
    // letters the configuration's names there need a listing first.
    EXPECT_EQ(listings[dir.path()], small ? 2 : 1) << "the drive's root, where the lock is";
    EXPECT_EQ(listings[dir.at(name("WC/BULL"))], 1);
    for (const auto& [d, count] : listings) {
      if (d != dir.path()) {
        EXPECT_EQ(count, 1) << d;
      }
    }
    for (int i = 1; i <= 5; ++i) {
      const std::string bulletin = name("WC/BULL/CALLS" + std::to_string(i) + ".BBS");
      EXPECT_NE(testing::readFile(dir.at(bulletin)), "");
      // Each output is looked at once, under the lock, and opened once to
      // tell it is KESTREL's; the writer replaces it under the name found.
      const std::string hostName = "/" + bulletin.substr(bulletin.rfind('/') + 1);
      EXPECT_EQ(t.host.looksAt(hostName), 1) << bulletin;
      EXPECT_EQ(t.host.opensOf(hostName), 1) << bulletin;
    }
    // The save file: once as the configuration is read, once for its
    // reading and once under the lock, for its writing and the check
    // that no bulletin is written over it.
    EXPECT_EQ(t.host.looksAt(name("/CALLERS.TXT")), 3);
    EXPECT_EQ(testing::listDir(dir.at(name("WC/BULL"))).size(), 305u);
  }
}

// Unattended, a run skips every timed pause and reads no key, and shows,
// ends and leaves the files exactly as a run at the screen does.
TEST(ProgramTest, AnUnattendedRunSkipsEveryTimedPauseAndEndsTheSameWay) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> board;
    int node;
    std::function<void(FakeHost&)> fault;
    int status;
    const char* shows;
  };
  const std::string board =
      "BBSNAME=Kestrel Test Board\r\n"
      "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
      "SAVEFILE=C:\\WC\\CALLERS.TXT\r\n";
  auto withBulletins = [&](const TempDir& dir) {
    testing::writeBoard(dir, 1);
    // A bad name (a pause of its own) and more bulletins than the list has
    // rows (a pause for each full page).
    std::string cfg = board + "WRITE=C:\\WC\\BAD NAME.BBS\r\n";
    for (int i = 1; i <= 12; ++i)
      cfg += "WRITE=C:\\WC\\B" + std::to_string(i) + ".BBS /COUNT=5\r\n";
    testing::writeFile(dir.at("KESTREL.CFG"), cfg);
  };
  const Case cases[] = {
      {"a logged call with bulletins", withBulletins, 1, nullptr, 0, "Output files are updated."},
      {"a call already recorded",
       [&](const TempDir& dir) {
         withBulletins(dir);
         TestRun first(dir.path());
         first.host.setEnv("WCNODEID", "1");
         first.run->console.setUnattended(true);
         first.start();
       },
       1, nullptr, 0, "unchanged - call excluded."},
      {"no valid data", [](const TempDir& dir) { testing::writeBoard(dir, 1); }, 2, nullptr, 1,
       "No valid data found"},
      {"a run-time failure (a short DOOR.SYS)",
       [](const TempDir& dir) {
         testing::writeBoard(dir, 1);
         testing::writeFile(dir.at("DOOR.SYS"), "COM1:\r\n");
       },
       0, nullptr, 5, "strike any key"},
      {"a plain-language failure (access refused)",
       [](const TempDir& dir) { testing::writeBoard(dir, 1); }, 1,
       [](FakeHost& host) { host.failNext(FileOp::Rename, EACCES, 1); }, 5, "DOS REFUSES ACCESS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string screens[2];
    std::string files[2];
    for (int unattended = 0; unattended <= 1; ++unattended) {
      TempDir dir;
      c.board(dir);
      TestRun t(dir.path());
      if (c.node) t.host.setEnv("WCNODEID", std::to_string(c.node));
      if (c.fault) c.fault(t.host);
      t.host.addKey("x", 999999);  // a key that no wait may ever see
      t.run->console.setUnattended(unattended == 1);
      EXPECT_EQ(t.start(), c.status) << t.screen();
      if (unattended)
        EXPECT_EQ(t.host.sleptMs(), 0);
      else
        EXPECT_GE(t.host.sleptMs(), 1000);
      screens[unattended] = t.screen();
      files[unattended] = testing::readFile(dir.at("WC/CALLERS.TXT")) + "|" +
                          testing::readFile(dir.at("WC/B12.BBS")) + "|" +
                          std::to_string(testing::fileExists(dir.at("KESTREL.PUK")));
    }
    EXPECT_NE(screens[1].find(c.shows), std::string::npos) << screens[1];
    EXPECT_EQ(screens[1], screens[0]);
    EXPECT_EQ(files[1], files[0]);
  }
}

// The lock's wait is the one wait an unattended run keeps: its tries and
// their count, without reading a key (a space would cancel it).
TEST(ProgramTest, AnUnattendedRunStillWaitsItsTurnAndReadsNoKey) {
  TempDir dir;
  testing::writeBoard(dir, 1);
  testing::writeFile(dir.at("KESTREL.PUK"), "");
  TestRun t(dir.path());
  t.host.setEnv("WCNODEID", "1");
  testing::setModified(dir.at("KESTREL.PUK"), t.host.wallSeconds());
  t.run->console.setUnattended(true);
  t.host.addKey(" ", 0);
  std::int64_t releasedAt = 0;
  t.host.onSleep = [&](std::int64_t now) {
    if (releasedAt == 0 && now >= 7000) {
      std::remove(dir.at("KESTREL.PUK").c_str());
      releasedAt = now;
    }
  };
  EXPECT_EQ(t.start(), 0) << t.screen();
  EXPECT_NE(t.row(23).find("updated."), std::string::npos) << t.screen();
  // The third try saw the release at once.
  EXPECT_LT(releasedAt, 9000);
  EXPECT_EQ(t.host.sleptMs(), releasedAt);

  // Nobody ever releases it: 50 tries of 3 seconds, then the cancel message.
  TestRun waiting(dir.path());
  waiting.host.setEnv("WCNODEID", "1");
  testing::writeFile(dir.at("KESTREL.PUK"), "");
  testing::setModified(dir.at("KESTREL.PUK"), waiting.host.wallSeconds());
  waiting.run->console.setUnattended(true);
  waiting.host.onSleep = [&](std::int64_t) {
    testing::setModified(dir.at("KESTREL.PUK"), waiting.host.wallSeconds());
  };
  EXPECT_EQ(waiting.start(), 2);
  EXPECT_EQ(waiting.host.sleptMs(), 150000);
  EXPECT_NE(waiting.row(10).find("PROGRAM CANCELLED"), std::string::npos) << waiting.screen();
}

}  // namespace
}  // namespace kestrel
