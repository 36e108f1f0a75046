#include "host/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "host/error_codes.h"
#include "host/fake_host.h"
#include "host/files.h"
#include "host/lock_file.h"
#include "host/name_cache.h"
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
  EXPECT_EQ(testing::readThroughHost(t.host, "C:\\INSIDE.LNK"), "in");  // a link inside is fine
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
    EXPECT_EQ(testing::readThroughHost(t.host, "door.sys"), "here");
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

long callsOf(const FakeHost& host, FileOp op) {
  const auto& log = host.callLog();
  return std::count(log.begin(), log.end(), op);
}

void replaceWith(Host& host, const std::string& dosName, const std::string& bytes) {
  ReplacedFile file(host, dosName, false);
  file.write(bytes);
  file.commit();
}

// A board stored in small letters, as an emulator keeps it, with other
// files beside the bulletins.
struct SmallLetterBoard {
  TempDir dir;
  FakeHost host{dir.path()};
  SmallLetterBoard() {
    writeFile(dir.at("wc/kestrel.cfg"), "cfg");
    for (int i = 1; i <= 3; ++i) writeFile(dir.at("wc/bull/b" + std::to_string(i) + ".bbs"), "old");
    for (int i = 0; i < 200; ++i) writeFile(dir.at("wc/bull/other" + std::to_string(i)), "");
  }
};

TEST(NameCacheTest, EachDirectoryIsListedOncePerRun) {
  SmallLetterBoard b;
  EXPECT_EQ(testing::readThroughHost(b.host, "C:\\WC\\KESTREL.CFG"), "cfg");  // lists C:\ and WC
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : {"C:\\WC\\BULL\\B1.BBS", "C:\\WC\\BULL\\B2.BBS", "C:\\WC\\BULL\\B3.BBS",
                             "C:\\WC\\BULL\\B4.BBS"}) {
      replaceWith(b.host, name, "new");
    }
  }
  EXPECT_EQ(callsOf(b.host, FileOp::List), 3);
  // Existing files keep their names; the missing one is made as written,
  // once, and found again by this run's own listing.
  for (const char* name : {"b1.bbs", "b2.bbs", "b3.bbs", "B4.BBS"})
    EXPECT_EQ(testing::readFile(b.dir.at(std::string("wc/bull/") + name)), "new") << name;
  EXPECT_EQ(testing::listDir(b.dir.at("wc/bull")).size(), 204u);
}

TEST(NameCacheTest, ShortNamesInALargeDirectoryAreFoundWithoutListingIt) {
  TempDir dir;
  for (int i = 0; i < 4000; ++i) writeFile(dir.at("BULL/msg" + std::to_string(i) + ".txt"), "");
  writeFile(dir.at("BULL/b1.bbs"), "small");
  writeFile(dir.at("BULL/B1.bbs"), "first in byte order");
  writeFile(dir.at("BULL/b2.bbs"), "two");
  FakeHost host(dir.path());
  EXPECT_EQ(testing::readThroughHost(host, "C:\\BULL\\B1.BBS"), "first in byte order");
  EXPECT_EQ(testing::readThroughHost(host, "C:\\BULL\\B2.BBS"), "two");
  EXPECT_FALSE(resolveDosName(host, "C:\\BULL\\B3.BBS").exists);
  replaceWith(host, "C:\\BULL\\B3.BBS", "new");
  EXPECT_EQ(testing::readFile(dir.at("BULL/B3.BBS")), "new");
  EXPECT_EQ(callsOf(host, FileOp::List), 0);
  // A longer name has too many forms to try: the directory is listed once.
  writeFile(dir.at("BULL/lastcall.bbs"), "long");
  EXPECT_EQ(testing::readThroughHost(host, "C:\\BULL\\LASTCALL.BBS"), "long");
  EXPECT_EQ(testing::readThroughHost(host, "C:\\BULL\\msg7.TXT"), "");
  EXPECT_EQ(callsOf(host, FileOp::List), 1);
}

// A directory large enough that the letter cases of a name of four
// letters are looked up one by one rather than the directory listed.
struct LargeDirectory {
  TempDir dir;
  LargeDirectory() {
    for (int i = 0; i < 4000; ++i) writeFile(dir.at("BULL/msg" + std::to_string(i) + ".txt"), "");
  }
  std::string found(Host& host, const std::string& dosName,
                    CaseSearch search = CaseSearch::Fresh) const {
    const ResolvedName r = resolveDosName(host, dosName, search);
    return r.exists ? r.lastComponent : "(missing)";
  }
};

TEST(NameCacheTest, LetterCasesTriedOneByOneKeepTheMatchingRule) {
  LargeDirectory d;
  for (const char* name : {"b1.bbs", "B1.bbs", "b2.bbs", "b3.BBS", "B3.bbs"})
    writeFile(d.dir.at(std::string("BULL/") + name), name);
  FakeHost host(d.dir.path());
  struct Case {
    const char* lookedUp;
    const char* found;
  } cases[] = {
      {"C:\\BULL\\B1.BBS", "B1.bbs"},  // of two letter cases, the first in byte order
      {"C:\\BULL\\b1.bbs", "b1.bbs"},  // unless an exact match is there
      {"C:\\BULL\\B2.BBS", "b2.bbs"},  // a name in small letters: the last of its cases
      {"C:\\BULL\\b3.bbs", "B3.bbs"},  // capitals sort before small letters
      {"C:\\BULL\\B4.BBS", "(missing)"},
  };
  for (int pass = 0; pass < 2; ++pass) {  // the second from what the run learned
    for (const Case& c : cases) EXPECT_EQ(d.found(host, c.lookedUp), c.found) << c.lookedUp;
  }
  EXPECT_EQ(callsOf(host, FileOp::List), 0);

  // Another program changes the directory within the same run: whatever the
  // run found is looked at again, and a name it found missing is looked for
  // again unless this run alone could have made it.
  std::filesystem::remove(d.dir.at("BULL/B1.bbs"));
  writeFile(d.dir.at("BULL/b4.bBs"), "theirs");
  writeFile(d.dir.at("BULL/B2.bbs"), "theirs");
  EXPECT_EQ(d.found(host, "C:\\BULL\\B1.BBS"), "b1.bbs");
  EXPECT_EQ(d.found(host, "C:\\BULL\\B4.BBS"), "b4.bBs");
  // A name found before is still there: what a new run finds first.
  EXPECT_EQ(d.found(host, "C:\\BULL\\B2.BBS"), "b2.bbs");
  FakeHost nextRun(d.dir.path());
  EXPECT_EQ(d.found(nextRun, "C:\\BULL\\B2.BBS"), "B2.bbs");
  EXPECT_EQ(callsOf(host, FileOp::List) + callsOf(nextRun, FileOp::List), 0);
}

TEST(NameCacheTest, LetterCasesTriedForOutputsFollowTheLockAndTheRunsOwnFiles) {
  LargeDirectory d;
  FakeHost host(d.dir.path());
  // Missing while this run waits for the lock; another node makes it.
  EXPECT_EQ(d.found(host, "C:\\BULL\\B9.BBS"), "(missing)");
  writeFile(d.dir.at("BULL/b9.bbs"), "theirs");
  EXPECT_EQ(d.found(host, "C:\\BULL\\B9.BBS", CaseSearch::OwnOutput), "(missing)");
  host.names().lockTaken();
  replaceWith(host, "C:\\BULL\\B9.BBS", "ours");
  EXPECT_EQ(testing::readFile(d.dir.at("BULL/b9.bbs")), "ours");
  // A name missing under the lock is made as written, and found again in
  // any letter case without another look at its other cases.
  EXPECT_EQ(d.found(host, "C:\\BULL\\B8.BBS", CaseSearch::OwnOutput), "(missing)");
  replaceWith(host, "C:\\BULL\\B8.BBS", "made");
  const long stats = callsOf(host, FileOp::Stat);
  EXPECT_EQ(d.found(host, "C:\\BULL\\b8.bbs", CaseSearch::OwnOutput), "B8.BBS");
  EXPECT_EQ(callsOf(host, FileOp::Stat) - stats, 1);
  EXPECT_EQ(callsOf(host, FileOp::List), 0);
}

TEST(NameCacheTest, ManyNamesInALargeDirectoryCostAtMostAboutOneListing) {
  LargeDirectory d;
  FakeHost host(d.dir.path());
  // Each name of four letters has 15 other cases: trying them for every
  // one of these would cost far more than listing the directory once.
  const int names = 1000;
  for (int i = 0; i < names; ++i) writeFile(d.dir.at("BULL/n" + std::to_string(i) + ".bbs"), "");
  for (int i = 0; i < names; ++i)
    EXPECT_EQ(d.found(host, "C:\\BULL\\N" + std::to_string(i) + ".BBS"),
              "n" + std::to_string(i) + ".bbs");
  EXPECT_EQ(callsOf(host, FileOp::List), 1);
  EXPECT_LT(callsOf(host, FileOp::Stat), names * 15 / 2);
}

// On a file system shared over a network each lookup of a missing name may
// ask the server: such a directory is listed, however large. A FUSE mount
// of the same directory (bindfs) stands for one here.
TEST(NameCacheTest, ALargeDirectoryOnANetworkFileSystemIsListed) {
  if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0 ||
      std::system("command -v bindfs >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no FUSE mounts here";
  LargeDirectory d;
  writeFile(d.dir.at("BULL/b1.bbs"), "small");
  TempDir mount;
  if (std::system(("bindfs '" + d.dir.path() + "' '" + mount.path() + "' 2>/dev/null").c_str()) !=
      0)
    GTEST_SKIP() << "bindfs could not mount the directory";
  struct Lookups {
    long lists, stats;
  };
  auto lookUpThrough = [](const std::string& root) {
    FakeHost host(root);
    EXPECT_EQ(testing::readThroughHost(host, "C:\\BULL\\B1.BBS"), "small");
    return Lookups{callsOf(host, FileOp::List), callsOf(host, FileOp::Stat)};
  };
  const Lookups shared = lookUpThrough(mount.path());
  const Lookups local = lookUpThrough(d.dir.path());
  std::system(
      ("fusermount -u '" + mount.path() + "' 2>/dev/null || umount -l '" + mount.path() + "'")
          .c_str());
  EXPECT_EQ(shared.lists, local.lists + 1);
  EXPECT_LT(shared.stats, local.stats);
}

TEST(NameCacheTest, AListingFoldsOnlyTheLettersAToZ) {
  DirectoryListing listing;
  const std::string longest(255, 'n');
  for (const std::string& name : {std::string(256, 'x'), std::string("calls1.bbs"),
                                  std::string("\xE1"
                                              "ccess.txt"),
                                  std::string("r\xC9sum\xC9-of-the-month.txt"), longest})
    listing.append(name);
  listing.index();
  // Names added one by one after the listing, past the table's first size.
  for (int i = 0; i < 100; ++i) listing.insert("later" + std::to_string(i) + ".txt");
  struct Case {
    std::string lookedUp, found;
  } cases[] = {
      {"CALLS1.BBS", "calls1.bbs"},
      {std::string(255, 'N'), longest},
      {"\xE1"
       "CCESS.TXT",
       "\xE1"
       "ccess.txt"},
      {"\xC1"
       "CCESS.TXT",
       ""},  // 0xC1 is not 0xE1 in capitals
      {"R\xC9SUM\xC9-OF-THE-MONTH.TXT", "r\xC9sum\xC9-of-the-month.txt"},
      {"R\xE9SUM\xE9-OF-THE-MONTH.TXT", ""},
      {"LATER0.TXT", "later0.txt"},
      {"LATER99.TXT", "later99.txt"},
      {"LATER100.TXT", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(listing.firstMatch(c.lookedUp), c.found) << c.lookedUp;
  // A name longer than any lookup could reach is left out, not cut.
  int names = 0;
  listing.forEachName([&](std::string_view name) {
    ++names;
    EXPECT_LE(name.size(), 255u);
  });
  EXPECT_EQ(names, 104);
}

TEST(NameCacheTest, OutputsFoundByTheRunsListingKeepTheMatchingRule) {
  TempDir dir;
  for (int i = 0; i < 4000; ++i) writeFile(dir.at("BULL/msg" + std::to_string(i) + ".txt"), "");
  for (const char* name : {"lastcall.bbs", "LastCall.bbs", "LASTCALL.BBS", "oldcalls.bbs"})
    writeFile(dir.at(std::string("BULL/") + name), "old");
  FakeHost host(dir.path());
  // Listed once, after which the listing answers each output.
  replaceWith(host, "C:\\BULL\\lastcall.BBS", "first");  // the first in byte order
  replaceWith(host, "C:\\BULL\\LastCall.bbs", "exact");  // unless an exact match is there
  EXPECT_EQ(testing::readFile(dir.at("BULL/LastCall.bbs")), "exact");
  EXPECT_EQ(testing::readFile(dir.at("BULL/LASTCALL.BBS")), "first");
  EXPECT_EQ(testing::readFile(dir.at("BULL/lastcall.bbs")), "old");
  // A listed name that went away since is looked for again, not made anew.
  std::filesystem::rename(dir.at("BULL/oldcalls.bbs"), dir.at("BULL/OldCalls.bbs"));
  replaceWith(host, "C:\\BULL\\OLDCALLS.BBS", "moved");
  EXPECT_EQ(testing::readFile(dir.at("BULL/OldCalls.bbs")), "moved");
  EXPECT_FALSE(testing::fileExists(dir.at("BULL/OLDCALLS.BBS")));
  EXPECT_EQ(callsOf(host, FileOp::List), 2);
}

TEST(NameCacheTest, ChangesByOtherNodesAreSeenAtOnce) {
  SmallLetterBoard b;
  const std::string lock = "C:\\KESTREL.PUK";
  EXPECT_EQ(matchEntries(b.host, lock).entries.size(), 0u);
  // Another node, under an emulator, takes the lock in small letters.
  writeFile(b.dir.at("kestrel.puk"), "");
  EXPECT_EQ(matchEntries(b.host, lock).entries.size(), 1u);
  EXPECT_FALSE(createExclusive(b.host, lock));
  // It releases it, and this run takes it.
  std::filesystem::remove(b.dir.at("kestrel.puk"));
  EXPECT_EQ(matchEntries(b.host, lock).entries.size(), 0u);
  // While this run waited, the other node made a bulletin this run has
  // listed as missing; taking the lock makes the run look again.
  EXPECT_FALSE(resolveDosName(b.host, "C:\\WC\\BULL\\B9.BBS").exists);
  writeFile(b.dir.at("wc/bull/b9.bbs"), "theirs");
  ASSERT_TRUE(createExclusive(b.host, lock));
  b.host.names().lockTaken();  // as the lock phase tells it
  EXPECT_TRUE(testing::fileExists(b.dir.at("KESTREL.PUK")));
  replaceWith(b.host, "C:\\WC\\BULL\\B9.BBS", "ours");
  EXPECT_EQ(testing::readFile(b.dir.at("wc/bull/b9.bbs")), "ours");
  EXPECT_FALSE(testing::fileExists(b.dir.at("wc/bull/B9.BBS")));
  // The lock this run made is found by its own listing, and so is its removal.
  EXPECT_EQ(matchEntries(b.host, "C:\\kestrel.puk").entries.size(), 1u);
  EXPECT_EQ(removeGuarded(
                b.host, lock, [](const FileSeen&) { return true; }, 100),
            GuardedRemoval::Removed);
  EXPECT_EQ(matchEntries(b.host, "C:\\kestrel.puk").entries.size(), 0u);
}

TEST(NameCacheTest, ADirectoryThatGoesAwayIsAPathNotFound) {
  TempDir dir;
  writeFile(dir.at("WC/BULL/A.TXT"), "a");
  FakeHost host(dir.path());
  EXPECT_EQ(testing::readThroughHost(host, "C:\\WC\\BULL\\A.TXT"), "a");
  std::filesystem::remove_all(dir.at("WC/BULL"));
  ResolvedName r = resolveDosName(host, "C:\\WC\\BULL\\B.TXT");
  EXPECT_EQ(r.err, ENOENT);
  EXPECT_TRUE(r.onDirectory);
}

TEST(NameCacheTest, ALinkRememberedForOneDriveStillCannotLeadOutOfAnother) {
  TempDir dir;
  const std::string c = dir.at("c");
  writeFile(c + "/WC/IN.TXT", "in");
  std::filesystem::create_directories(c + "/SUB");
  ASSERT_EQ(symlink((c + "/WC").c_str(), (c + "/SUB/UP").c_str()), 0);
  FakeHost host(dir.path());
  host.setEnv("KESTREL_DRIVE_C", c);
  host.setEnv("KESTREL_DRIVE_D", c + "/SUB");
  EXPECT_EQ(testing::readThroughHost(host, "C:\\SUB\\UP\\IN.TXT"), "in");
  EXPECT_NE(resolveDosName(host, "D:\\UP\\IN.TXT").err, 0);
  EXPECT_FALSE(resolveDosName(host, "D:\\UP\\IN.TXT").exists);
}

}  // namespace
}  // namespace kestrel
