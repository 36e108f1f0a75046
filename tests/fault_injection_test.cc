// Every file-system call of a whole run made to fail in turn, with each kind
// of failure the host can report: the run must reach one of its endings and
// no file may be lost or left half-written.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "host/fake_host.h"
#include "run/program.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;

const std::vector<std::string> kOutputs = {"WC/KESTREL.SAV", "WC/BULL/B1.BBS", "WC/BULL/B2.BBS",
                                           "WC/BULL/B3.BBS"};

std::string config() {
  return "BBSNAME=The Fault Line\r\n"
         "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
         "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
         "WRITE=C:\\WC\\BULL\\B1.BBS /SHOWNODE\r\n"
         "WRITE=C:\\WC\\BULL\\B2.BBS /COLOR /CLS /COUNT=5\r\n"
         "WRITE=C:\\WC\\BULL\\B3.BBS\r\n";
}

// A board whose outputs exist with old contents the run would replace.
void layOutBoard(const std::string& root) {
  testing::writeFile(root + "/WC/KESTREL.CFG", config());
  testing::NodeRecordSpec node;
  node.name = "FAULT FINDER";
  testing::writeFile(root + "/WC/NODEINFO.DAT", testing::nodeInfoFile({node, node}));
  for (const std::string& out : kOutputs)
    testing::writeFile(root + "/" + out, testing::oldBulletin("old " + out));
}

struct Outcome {
  std::map<std::string, std::string> files;
  std::vector<std::string> rows;
  bool lockLeft = false;
  bool lockCreated = false;
  bool temporaryLeft = false;
  long fileCalls = 0;
};

Outcome runBoard(long failIndex, int err) {
  TempDir dir;
  layOutBoard(dir.path());
  testing::TestRun t(dir.path() + "/WC");
  t.host.setEnv("KESTREL_DRIVE_C", dir.path());
  t.host.setEnv("WCNODEID", "2");
  if (failIndex > 0) t.host.failCall(failIndex, err);
  t.start();
  Outcome o;
  for (const std::string& out : kOutputs) o.files[out] = readFile(dir.path() + "/" + out);
  for (int r = 1; r <= 25; ++r) o.rows.push_back(t.row(r));
  o.lockLeft = testing::fileExists(dir.path() + "/KESTREL.PUK");
  o.lockCreated = t.run->lockCreated;
  for (const std::string& sub : {std::string("WC"), std::string("WC/BULL")}) {
    for (const std::string& name : testing::listDir(dir.path() + "/" + sub)) {
      if (name.find(".tmp") != std::string::npos) o.temporaryLeft = true;
    }
  }
  o.fileCalls = t.host.fileCalls();
  return o;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(FaultInjectionTest, EveryFileCallFailingLosesNothing) {
  const Outcome clean = runBoard(0, 0);
  ASSERT_TRUE(contains(clean.rows[22], "updated.")) << clean.rows[22];
  ASSERT_FALSE(clean.lockLeft);
  ASSERT_GT(clean.fileCalls, 10);

  int injected = 0;
  for (int err : {ENOENT, EACCES, ENOSPC, EIO}) {
    for (long k = 1; k <= clean.fileCalls; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " failing with errno " + std::to_string(err));
      const Outcome o = runBoard(k, err);
      ++injected;
      for (const std::string& out : kOutputs) {
        const std::string& bytes = o.files.at(out);
        EXPECT_TRUE(bytes == testing::oldBulletin("old " + out) || bytes == clean.files.at(out))
            << out << " holds neither its old nor its new bytes";
      }
      EXPECT_FALSE(o.temporaryLeft);
      const bool finished = contains(o.rows[22], " updated.") ||
                            contains(o.rows[22], " unchanged - call excluded.") ||
                            contains(o.rows[11], "No valid data found");
      const bool failed =
          contains(o.rows[20], " ++ TRACEBACK:") || contains(o.rows[21], "ECode error:") ||
          contains(o.rows[11], "ERROR!  ") || contains(o.rows[21], "DOS REFUSES ACCESS") ||
          contains(o.rows[21], "FLOPPY DISK") || contains(o.rows[21], "FAULTY FLOPPY");
      EXPECT_TRUE(finished || failed) << "no defined ending on the screen";
      if (finished) {
        EXPECT_FALSE(o.lockLeft) << "a finished run left its lock file";
      }
      if (o.lockLeft) {
        EXPECT_TRUE(failed) << "the lock file stayed after a normal ending";
      }
    }
  }
  RecordProperty("injected_faults", injected);
  std::printf("injected %d faults over %ld file calls of a run\n", injected, clean.fileCalls);
}

}  // namespace
}  // namespace kestrel
