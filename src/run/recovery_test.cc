// A run for a call that is already recorded: it completes what an earlier
// run for that call left undone, and touches nothing when nothing is.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/fake_host.h"
#include "run/program.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::centredBand;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::vector<std::string> kOutputs = {"WC/KESTREL.SAV", "WC/BULL/B1.BBS", "WC/BULL/B2.BBS",
                                           "WC/BULL/B3.BBS"};

std::string config(const std::string& extra = "", const std::string& b2Switches = " /COUNT=5") {
  return "BBSNAME=The Mended Board\r\n"
         "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
         "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
         "WRITE=C:\\WC\\BULL\\B1.BBS /SHOWNODE\r\n"
         "WRITE=C:\\WC\\BULL\\B2.BBS /COLOR /CLS" +
         b2Switches +
         "\r\n"
         "WRITE=C:\\WC\\BULL\\B3.BBS\r\n" +
         extra;
}

/// A fake host that notes every file the run opens.
struct NotingHost : FakeHost {
  using FakeHost::FakeHost;
  int faultFor(FileOp op, const std::string& hostPath) override {
    if (op == FileOp::Open || op == FileOp::Create) opened.push_back(hostPath);
    return FakeHost::faultFor(op, hostPath);
  }
  std::vector<std::string> opened;
};

/// Which file stands at a path: inode and time of last change.
std::pair<ino_t, std::int64_t> identity(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {st.st_ino,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

/// A board whose node 2 call has been logged by one whole run.
struct RecordedBoard {
  TempDir dir;
  std::map<std::string, std::string> logged;  ///< every output after that run

  RecordedBoard() {
    writeFile(dir.at("WC/KESTREL.CFG"), config());
    testing::NodeRecordSpec other, caller;
    other.name = "OTHER CALLER";
    caller.name = "MENDED CALLER";
    writeFile(dir.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({other, caller}));
    std::filesystem::create_directories(dir.at("WC/BULL"));
    Ran first = run();
    EXPECT_EQ(first.row(23), centredBand("Output files are updated."));
    for (const std::string& out : kOutputs) logged[out] = readFile(dir.at(out));
  }

  struct Ran {
    std::vector<std::string> rows;
    std::vector<std::string> opened;
    /// Columns 2 to 78 of a row.
    std::string row(int r) const { return rows[r - 1].substr(3, rows[r - 1].size() - 6); }
    /// The screen list's entry on a row, from column 15, without the blanks after it.
    std::string listed(int r) const {
      const std::string text = row(r).substr(13);
      return text.substr(0, text.find_last_not_of(' ') + 1);
    }
  };

  /// Runs node 2 once, the whole program.
  Ran run() {
    NotingHost host(dir.path() + "/WC");
    host.setEnv("KESTREL_DRIVE_C", dir.path());
    host.setEnv("WCNODEID", "2");
    kestrel::Run r(host);
    runProgram(r);
    Ran ran;
    for (int row = 1; row <= 25; ++row) ran.rows.push_back(r.screen.rowText(row));
    ran.opened = host.opened;
    return ran;
  }
};

TEST(RecoveryTest, OutputsLeftBehindByAnEarlierRunAreRewrittenAndListed) {
  RecordedBoard b;
  // The earlier run was cut short after the save file and the first bulletin.
  writeFile(b.dir.at("WC/BULL/B2.BBS"), testing::oldBulletin("the list before the call"));
  std::filesystem::remove(b.dir.at("WC/BULL/B3.BBS"));
  const auto saveFile = identity(b.dir.at("WC/KESTREL.SAV"));
  const auto first = identity(b.dir.at("WC/BULL/B1.BBS"));

  const RecordedBoard::Ran again = b.run();
  for (const std::string& out : kOutputs) EXPECT_EQ(readFile(b.dir.at(out)), b.logged[out]) << out;
  EXPECT_EQ(identity(b.dir.at("WC/KESTREL.SAV")), saveFile);  // as it should be: not written
  EXPECT_EQ(identity(b.dir.at("WC/BULL/B1.BBS")), first);
  EXPECT_EQ(again.row(7).substr(8, 22), " Writing output files:");
  EXPECT_EQ(again.listed(9), std::string(10, ' ') + "# 2 C:\\WC\\BULL\\B2.BBS");
  EXPECT_EQ(again.listed(10), std::string(10, ' ') + "# 3 C:\\WC\\BULL\\B3.BBS");
  EXPECT_EQ(again.row(11), std::string(77, ' '));
  EXPECT_EQ(again.row(23), centredBand("Output files are updated."));
}

TEST(RecoveryTest, NothingLeftUndoneWritesNothing) {
  RecordedBoard b;
  std::map<std::string, std::pair<ino_t, std::int64_t>> before;
  for (const std::string& out : kOutputs) before[out] = identity(b.dir.at(out));
  const RecordedBoard::Ran again = b.run();
  for (const std::string& out : kOutputs) {
    EXPECT_EQ(identity(b.dir.at(out)), before[out]) << out;
    EXPECT_EQ(readFile(b.dir.at(out)), b.logged[out]) << out;
  }
  EXPECT_EQ(again.row(7), std::string(77, ' '));  // no writing pass on the screen
  EXPECT_EQ(again.row(20), centredBand("Updating caller information."));
  EXPECT_EQ(again.row(23), centredBand("Output files are unchanged - call excluded."));
  EXPECT_EQ(testing::listDir(b.dir.at("WC/BULL")),
            (std::vector<std::string>{"B1.BBS", "B2.BBS", "B3.BBS"}));
}

TEST(RecoveryTest, AChangedConfigurationIsAppliedForACallAlreadyRecorded) {
  RecordedBoard b;
  writeFile(b.dir.at("WC/KESTREL.CFG"),
            config("WRITE=C:\\WC\\BULL\\B4.BBS /COUNT=1\r\n", " /COLOR /CLS /COUNT=2"));
  const auto first = identity(b.dir.at("WC/BULL/B1.BBS"));
  const RecordedBoard::Ran again = b.run();
  EXPECT_EQ(identity(b.dir.at("WC/BULL/B1.BBS")), first);
  EXPECT_NE(readFile(b.dir.at("WC/BULL/B2.BBS")), b.logged["WC/BULL/B2.BBS"]);
  EXPECT_NE(readFile(b.dir.at("WC/BULL/B2.BBS")).find("LOG OF LAST 2 CALLERS"), std::string::npos);
  const std::string fourth = readFile(b.dir.at("WC/BULL/B4.BBS"));
  EXPECT_NE(fourth.find("LOG OF LAST 1 CALLERS"), std::string::npos);
  EXPECT_NE(fourth.find("MENDED CALLER"), std::string::npos);
  EXPECT_EQ(again.listed(9), std::string(10, ' ') + "# 2 C:\\WC\\BULL\\B2.BBS");
  EXPECT_EQ(again.listed(10), std::string(10, ' ') + "# 4 C:\\WC\\BULL\\B4.BBS");
  EXPECT_EQ(again.row(23), centredBand("Output files are updated."));

  // Run once more: now nothing is left to do.
  EXPECT_EQ(b.run().row(23), centredBand("Output files are unchanged - call excluded."));
}

TEST(RecoveryTest, AnExcludedCallReadsAndWritesNoOutput) {
  RecordedBoard b;
  writeFile(b.dir.at("WC/KESTREL.CFG"), config("EXCLUDE=MENDED CALLER\r\n"));
  writeFile(b.dir.at("WC/BULL/B2.BBS"), testing::oldBulletin("the list before the call"));
  const std::string left = b.dir.at("WC/BULL/.kestrel-gone-4242-1.tmp");
  writeFile(left, "partial");
  testing::setModified(left, 1000000000);  // long ago
  const RecordedBoard::Ran again = b.run();
  EXPECT_EQ(readFile(b.dir.at("WC/BULL/B2.BBS")), testing::oldBulletin("the list before the call"));
  for (const std::string& path : again.opened) {
    for (const std::string& out : kOutputs) EXPECT_NE(path, b.dir.at(out)) << "opened";
  }
  EXPECT_TRUE(fileExists(left)) << "an excluded run writes in no directory";
  EXPECT_EQ(again.row(23), centredBand("Output files are unchanged - call excluded."));

  // The same call no longer excluded: recorded already, so the bulletin is
  // mended, and the left file of a run long gone is swept away.
  writeFile(b.dir.at("WC/KESTREL.CFG"), config());
  EXPECT_EQ(b.run().row(23), centredBand("Output files are updated."));
  EXPECT_EQ(readFile(b.dir.at("WC/BULL/B2.BBS")), b.logged["WC/BULL/B2.BBS"]);
  EXPECT_FALSE(fileExists(left));
}

}  // namespace
}  // namespace kestrel
