#include "host/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/error_codes.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "services/dos_services.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(DosNamesTest, NamesResolveCaseInsensitivelyInsideTheirDrive) {
  TempDir dir;
  const std::string c = dir.at("c");
  const std::string d = dir.at("d");
  writeFile(c + "/WC/NodeInfo.DAT", "n");
  writeFile(c + "/WC/exact.txt", "lower");
  writeFile(c + "/WC/EXACT.TXT", "upper");
  writeFile(c + "/WC/Mixed.txt", "M");
  writeFile(c + "/WC/mIXED.TXT", "m");
  writeFile(c + "/NODE1/DOOR.SYS", "door");
  writeFile(d + "/BBS/D.TXT", "d");
  writeFile(dir.at("NODE1/DOOR.SYS"), "outside the drive");
  struct Case {
    const char* name;
    const char* hostPath;  // below dir; nullptr: not found
    int err;
    bool onDirectory;
  } cases[] = {
      {"C:\\WC\\NODEINFO.DAT", "c/WC/NodeInfo.DAT", 0, false},
      {"c:/wc/nodeinfo.dat", "c/WC/NodeInfo.DAT", 0, false},
      {"C:\\WC\\exact.txt", "c/WC/exact.txt", 0, false},  // an exact match wins
      {"C:\\WC\\Exact.Txt", "c/WC/EXACT.TXT", 0, false},  // else the first in byte order
      {"C:\\WC\\MIXED.TXT", "c/WC/Mixed.txt", 0, false},
      {"DOOR.SYS", "c/NODE1/DOOR.SYS", 0, false},  // relative to the current directory
      {"..\\WC\\EXACT.TXT", "c/WC/EXACT.TXT", 0, false},
      {"C:\\..\\..\\NODE1\\DOOR.SYS", "c/NODE1/DOOR.SYS", 0, false},  // ".." stops at the root
      {"C:\\..\\WC\\.\\NODEINFO.DAT", "c/WC/NodeInfo.DAT", 0, false},
      {"D:\\BBS\\d.txt", "d/BBS/D.TXT", 0, false},
      {"E:\\ANY.TXT", nullptr, ENOENT, true},  // no such drive: path not found
      {"C:\\NOPE\\ANY.TXT", nullptr, ENOENT, true},
      {"C:\\WC\\EXACT.TXT\\X", nullptr, ENOTDIR, true},
      {"C:\\WC\\BAD:NAME", nullptr, ENAMETOOLONG, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testing::TestRun t(c + "/NODE1");
    t.host.setEnv("KESTREL_DRIVE_C", c);
    t.host.setEnv("KESTREL_DRIVE_D", d);
    ResolvedName r = resolveDosName(t.host, k.name);
    EXPECT_EQ(r.err, k.err);
    if (k.err) {
      EXPECT_EQ(r.onDirectory, k.onDirectory);
    }
    if (k.hostPath) {
      EXPECT_TRUE(r.exists);
      EXPECT_EQ(r.hostPath, dir.at(k.hostPath));
    } else {
      EXPECT_FALSE(r.exists);
    }
  }
}

TEST(DosNamesTest, ErrorCodesForNamesThatLeadNowhere) {
  TempDir dir;
  testing::TestRun t(dir.path());
  EXPECT_EQ(eCodeForErrno(resolveDosName(t.host, "E:\\X").err, true), 259);
  ResolvedName missing = resolveDosName(t.host, "C:\\NEW.TXT");
  EXPECT_EQ(missing.err, 0);
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.hostPath, dir.at("NEW.TXT"));  // created with the name as written
}

TEST(DosNamesTest, LinksCannotLeadOutOfTheDrive) {
  TempDir dir;
  const std::string c = dir.at("c");
  writeFile(c + "/WC/IN.TXT", "in");
  writeFile(dir.at("out/SECRET.TXT"), "secret");
  ASSERT_EQ(symlink(dir.at("out/SECRET.TXT").c_str(), (c + "/FILE.LNK").c_str()), 0);
  ASSERT_EQ(symlink(dir.at("out").c_str(), (c + "/OUTDIR").c_str()), 0);
  ASSERT_EQ(symlink(dir.at("out/NEW.TXT").c_str(), (c + "/DANGLING.TXT").c_str()), 0);
  ASSERT_EQ(symlink((c + "/WC/IN.TXT").c_str(), (c + "/INSIDE.LNK").c_str()), 0);
  testing::TestRun t(dir.path());
  t.host.setEnv("KESTREL_DRIVE_C", c);
  for (const char* name : {"C:\\FILE.LNK", "C:\\OUTDIR\\SECRET.TXT", "C:\\DANGLING.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(resolveDosName(t.host, name).err, 0);
    EXPECT_EQ(CountMatches(t.host, name), 0);
  }
  // Appending through a link that points outside creates nothing there.
  try {
    appendToFile(t.host, "C:\\DANGLING.TXT", "x");
    ADD_FAILURE() << "append through the link succeeded";
  } catch (const RunFailure&) {
  }
  EXPECT_FALSE(testing::fileExists(dir.at("out/NEW.TXT")));
  EXPECT_EQ(readWholeFile(t.host, "C:\\INSIDE.LNK"), "in");  // a link inside is fine
}

TEST(DosNamesTest, CurrentDriveIsTheDeepestMappedDriveHoldingTheWorkingDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("bbs/node1/work"));
  writeFile(dir.at("bbs/node1/work/DOOR.SYS"), "here");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> drives;
    char drive;
    const char* dosDirectory;
  } cases[] = {
      {"nothing mapped: C is the working directory", {}, 'C', ""},
      {"one drive above", {{"KESTREL_DRIVE_F", "bbs"}}, 'F', "node1\\work"},
      {"the deeper of two",
       {{"KESTREL_DRIVE_F", "bbs"}, {"KESTREL_DRIVE_G", "bbs/node1"}},
       'G',
       "work"},
      {"C mapped elsewhere", {{"KESTREL_DRIVE_C", "elsewhere"}}, 'C', ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testing::TestRun t(dir.at("bbs/node1/work"));
    for (const auto& [name, value] : k.drives) t.host.setEnv(name, dir.at(value));
    EXPECT_EQ(currentDrive(t.host), k.drive);
    EXPECT_EQ(currentDosDirectory(t.host), k.dosDirectory);
    // A bare name always means the directory the program was started in.
    EXPECT_EQ(readWholeFile(t.host, "door.sys"), "here");
  }
}

TEST(DosNamesTest, WildcardsMatchLettersInAnyCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.DAT", "nodeinfo.dat", true}, {"*.DAT", "NODEINFO.DATX", false},
               {"NODE?.*", "node1.txt", true},  {"NODE?.*", "NODE12.TXT", false},
               {"*.*", "README", true},         {"README.*", "readme", true},
               {"A*B*C", "AxxBxxC", true},      {"A*B*C", "AxxBxx", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace kestrel
