/*
 * Runs the DOS-style services against temporary directories, with drive letters mapped onto them
 * through KESTREL_DRIVE_ variables where a test needs a particular layout. Expected codes are 256
 * plus a DOS error number: 258 for a missing file, 259 for a missing path, 262 for an invalid
 * handle. The tests of the text helpers need neither files nor a host.
 */
#include "services/dos_services.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(DosServicesTest, SearchPathWalksPathUntilAnEmptyEntry) {
  TempDir dir;
  writeFile(dir.at("WC/KESTREL.CFG"), "x");
  writeFile(dir.at("DOS/COMMAND.COM"), "x");
  writeFile(dir.at("ROOT.CFG"), "x");
  // A directory named like a file, placed in the current directory, where the search looks first:
  // it must be passed over there.
  std::filesystem::create_directories(dir.at("NODE1/SUB.CFG"));
  struct Case {
    const char* path;
    const char* name;
    int eCode;
    // nullptr marks a search that must fail; the directory text is then expected to be empty.
    const char* found;
  } cases[] = {
      {"C:\\DOS;C:\\WC", "KESTREL.CFG", 0, "C:\\WC"},
      {"C:\\DOS;C:\\WC", "kestrel.cfg", 0, "C:\\WC"},
      {"C:\\DOS;;C:\\WC", "KESTREL.CFG", 258, nullptr},
      {";C:\\WC", "KESTREL.CFG", 258, nullptr},
      {"C:\\DOS;C:\\WC;", "MISSING.CFG", 258, nullptr},
      {"C:\\", "ROOT.CFG", 0, "C:\\"},
      {"Q:\\NOWHERE;C:/WC", "KESTREL.CFG", 0, "C:/WC"},  // a failing entry moves on
      {"C:\\DOS;C:\\WC", "", 258, nullptr},
      {"C:\\DOS;C:\\WC", "SUB.CFG", 258, nullptr},  // a directory is no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    testing::TestRun t(dir.at("NODE1"));
    // Drive C is the temporary directory while the run stands in NODE1 below it, so files in WC
    // and DOS can be reached only through PATH.
    t.host.setEnv("KESTREL_DRIVE_C", dir.path());
    t.host.setEnv("PATH", c.path);
    // The added NUL checks that the name is cut there; for the empty name it leaves a lone NUL,
    // which must count as no name.
    const SearchPathResult found = SearchPath(t.host, std::string(c.name) + '\0');
    EXPECT_EQ(found.eCode, c.eCode);
    EXPECT_EQ(found.directory, c.found ? c.found : "");
  }
  // Found in the current directory: an empty directory text, PATH unset.
  writeFile(dir.at("NODE1/KESTREL.CFG"), "x");
  testing::TestRun t(dir.at("NODE1"));
  t.host.setEnv("KESTREL_DRIVE_C", dir.path());
  t.host.unsetEnv("PATH");
  const SearchPathResult here = SearchPath(t.host, "KESTREL.CFG");
  EXPECT_EQ(here.eCode, 0);
  EXPECT_EQ(here.directory, "");
  EXPECT_EQ(SearchPath(t.host, "OTHER.CFG").eCode, 258);  // not here, and no PATH
}

TEST(DosServicesTest, CountMatchesCountsEveryKindOfEntry) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("WC"));
  // With WC and the three NODE files this makes five entries. "*.*" must count them all, the
  // directory and the dotted name included, and "*.DAT" must find node2.dat despite its lower
  // case.
  writeFile(dir.at(".hidden"), "");
  writeFile(dir.at("NODE1.DAT"), "");
  writeFile(dir.at("node2.dat"), "");
  writeFile(dir.at("NODE3.TXT"), "");
  testing::TestRun t(dir.path());
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"WC", 1},      {".HIDDEN", 1}, {"*.DAT", 2},   {"NODE?.*", 3},
               {"C:\\*.*", 5}, {"MISSING", 0}, {"NO\\*.*", 0}, {"Q:\\X", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountMatches(t.host, c.name), c.count);
    EXPECT_EQ(EntryExists(t.host, c.name), c.count > 0);
  }
  // the name ends at its NUL
  EXPECT_EQ(CountMatches(t.host, std::string("NODE1.DAT\0junk", 14)), 1);
}

TEST(DosServicesTest, HandlesOpenReadAtPositionsAndClose) {
  TempDir dir;
  writeFile(dir.at("WC/NODEINFO.DAT"), "0123456789");
  testing::TestRun t(dir.path());
  EXPECT_EQ(OpenHandle(t.host, "C:\\WC\\MISSING.DAT").eCode, 258);
  EXPECT_EQ(OpenHandle(t.host, "C:\\NO\\NODEINFO.DAT").eCode, 259);
  const OpenHandleResult opened = OpenHandle(t.host, "c:\\wc\\nodeinfo.dat");
  ASSERT_EQ(opened.eCode, 0);
  const int handle = opened.handle;

  std::uint8_t buf[8] = {};
  // Positions count from 0, so four bytes from 3 are "3456", and the handle is left standing at 7.
  ReadAtResult read = ReadAt(t.host, handle, 3, std::span(buf, 4));
  EXPECT_EQ(read.eCode, 0);
  EXPECT_EQ(std::string(buf, buf + read.count), "3456");
  // Position 0 does not rewind: reading goes on at 7, and just three of the eight bytes asked for
  // are left.
  read = ReadAt(t.host, handle, 0, buf);  // on from where it stands
  EXPECT_EQ(read.eCode, 0);
  EXPECT_EQ(std::string(buf, buf + read.count), "789");
  read = ReadAt(t.host, handle, 714, buf);  // beyond the end
  EXPECT_EQ(read.eCode, 0);
  EXPECT_EQ(read.count, 0);

  // The injected EIO must come back as 287, which is 256 + 31, with no bytes counted.
  t.host.failNext(FileOp::Read, EIO, 1);
  read = ReadAt(t.host, handle, 1, std::span(buf, 4));
  EXPECT_EQ(read.eCode, 287);
  EXPECT_EQ(read.count, 0);

  EXPECT_EQ(CloseHandle(t.host, handle), 0);
  // The handle is already closed: reading reports 262, while closing again reports the bare 6.
  EXPECT_EQ(ReadAt(t.host, handle, 1, std::span(buf, 4)).eCode, 262);
  EXPECT_EQ(CloseHandle(t.host, handle), 6);  // invalid handle, without the 256
}

TEST(DosServicesTest, FindEntryGivesTheTimeOfLastChangeToTwoSeconds) {
  TempDir dir;
  writeFile(dir.at("KESTREL.PUK"), "");
  std::filesystem::create_directories(dir.at("ADIR"));
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so this is March 2026.
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  // -1 lets mktime decide whether summer time applies, so 9:05 stays 9:05 when read back as local
  // time.
  tm.tm_isdst = -1;
  testing::setModified(dir.at("KESTREL.PUK"), std::mktime(&tm));
  testing::TestRun t(dir.path());
  for (const char* name : {"C:\\kestrel.puk", "C:\\KESTREL.PUK"}) {
    const FindEntryResult found = FindEntry(t.host, name);
    EXPECT_EQ(found.eCode, 0);
    EXPECT_EQ(found.hour, 9);
    EXPECT_EQ(found.minute, 5);
    // The file was stamped with second 7; the service gives even seconds only.
    EXPECT_EQ(found.second, 6);
  }
  EXPECT_EQ(FindEntry(t.host, "C:\\GONE.PUK").eCode, 258);
  EXPECT_EQ(FindEntry(t.host, "C:\\ADIR").eCode, 258);               // not an ordinary file
  EXPECT_EQ(FindEntry(t.host, "C:\\GONE\\KESTREL.PUK").eCode, 259);  // path not found
  EXPECT_EQ(FindEntry(t.host, "Q:\\KESTREL.PUK").eCode, 259);        // a drive that does not exist
}

TEST(DosServicesTest, ProperCaseStartsWordsAfterBlanksAndApostrophes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"O'BRIEN", "O'Brien"},
               {"ST. LOUIS", "St. Louis"},
               {"SMITH-JONES", "Smith-jones"},
               {"MCDONALD", "Mcdonald"},
               {"(BOB", "(bob"},
               {"", ""},
               {"  anytown,  st ", "  Anytown,  St "},
               {"\x82TIENNE 9TH", "\x82tienne 9th"}};
  // Full stops, hyphens and brackets start no word. The byte 0x82 is not ASCII, so it stays as it
  // is yet takes the word's first place, and the T after it goes lower case.
  for (const Case& c : cases) {
    EXPECT_EQ(ProperCase(c.in), c.out) << c.in;
  }
}

// In ",;" and " x" the second characters must have no effect. An empty replacement puts in a NUL,
// so that expected text needs its length of 3 spelled out.
TEST(DosServicesTest, ReplaceCharReplacesEveryOccurrenceOfTheFirstCharacter) {
  struct Case {
    std::string text, find, replacement, out;
  } cases[] = {{",A,B,", ",", " ", " A B "},
               {",A,", ",;", " x", " A "},
               {"A,B", ",", "", std::string("A\0B", 3)},
               {"", ",", " ", ""},
               {"A,B", "", " ", "A,B"}};
  for (Case& c : cases) {
    EXPECT_EQ(ReplaceChar(c.text, c.find, c.replacement), c.out);
  }
}

TEST(DosServicesTest, CurrentDrive) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("BBS/NODE1"));
  testing::TestRun t(dir.at("BBS/NODE1"));
  // Drive D is mapped to BBS, the parent of the current directory, so the answer is drive 4 with
  // the path below that root, "NODE1".
  t.host.setEnv("KESTREL_DRIVE_D", dir.at("BBS"));
  const CurrentDirectoryResult current = CurrentDirectory(t.host);
  EXPECT_EQ(current.eCode, 0);
  EXPECT_EQ(current.drive, 4);
  EXPECT_EQ(current.directory, "NODE1");
}

}  // namespace
}  // namespace kestrel
