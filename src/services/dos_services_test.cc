#include "services/dos_services.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::writeFile;

const std::string kBlankBuffer(67, ' ');

TEST(DosServicesTest, SearchPathWalksPathUntilAnEmptyEntry) {
  TempDir dir;
  writeFile(dir.at("WC/KESTREL.CFG"), "x");
  writeFile(dir.at("DOS/COMMAND.COM"), "x");
  writeFile(dir.at("ROOT.CFG"), "x");
  std::filesystem::create_directories(dir.at("NODE1/SUB.CFG"));
  struct Case {
    const char* path;
    const char* name;
    int eCode;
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
    t.host.setEnv("KESTREL_DRIVE_C", dir.path());
    t.host.setEnv("PATH", c.path);
    std::string buffer = kBlankBuffer;
    int eCode = -1;
    SearchPath(t.host, std::string(c.name) + '\0', 0, buffer, eCode);
    EXPECT_EQ(eCode, c.eCode);
    if (c.found) {
      EXPECT_EQ(buffer, c.found + std::string(1, '\0') +
                            kBlankBuffer.substr(std::string(c.found).size() + 1));
    } else {
      EXPECT_EQ(buffer, kBlankBuffer);
    }
  }
  // Found in the current directory: an empty directory text, PATH unset.
  writeFile(dir.at("NODE1/KESTREL.CFG"), "x");
  testing::TestRun t(dir.at("NODE1"));
  t.host.setEnv("KESTREL_DRIVE_C", dir.path());
  t.host.unsetEnv("PATH");
  std::string buffer = kBlankBuffer;
  int eCode = -1;
  SearchPath(t.host, "KESTREL.CFG", 0, buffer, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(buffer, std::string(1, '\0') + kBlankBuffer.substr(1));
  SearchPath(t.host, "OTHER.CFG", 0, buffer, eCode);
  EXPECT_EQ(eCode, 258);  // not here, and no PATH
}

TEST(DosServicesTest, CountMatchesCountsEveryKindOfEntry) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("WC"));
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
    int count = -1;
    CountMatches(t.host, c.name, count);
    EXPECT_EQ(count, c.count);
  }
  int count = -1;
  CountMatches(t.host, std::string("NODE1.DAT\0junk", 14), count);
  EXPECT_EQ(count, 1);  // the name ends at its NUL
}

TEST(DosServicesTest, HandlesOpenReadAtPositionsAndClose) {
  TempDir dir;
  writeFile(dir.at("WC/NODEINFO.DAT"), "0123456789");
  testing::TestRun t(dir.path());
  int handle = -1;
  int eCode = -1;
  OpenHandle(t.host, 0, "C:\\WC\\MISSING.DAT", 0x40, 0, handle, eCode);
  EXPECT_EQ(eCode, 258);
  OpenHandle(t.host, 0, "C:\\NO\\NODEINFO.DAT", 0x40, 0, handle, eCode);
  EXPECT_EQ(eCode, 259);
  OpenHandle(t.host, 0, "c:\\wc\\nodeinfo.dat", 0x40, 0, handle, eCode);
  ASSERT_EQ(eCode, 0);

  std::uint8_t buf[8] = {};
  int count = 4;
  ReadAt(t.host, handle, 0, 3, buf, count, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(std::string(buf, buf + count), "3456");
  count = 8;
  ReadAt(t.host, handle, 0, 0, buf, count, eCode);  // on from where it stands
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(std::string(buf, buf + count), "789");
  count = 8;
  ReadAt(t.host, handle, 0, 714, buf, count, eCode);  // beyond the end
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(count, 0);

  t.host.failNext(FileOp::Read, EIO, 1);
  count = 4;
  ReadAt(t.host, handle, 0, 1, buf, count, eCode);
  EXPECT_EQ(eCode, 287);
  EXPECT_EQ(count, 4);  // left as it was

  OpenHandle(t.host, 0, "", 0, 0, handle, eCode);  // an empty name closes
  EXPECT_EQ(eCode, 0);
  count = 4;
  ReadAt(t.host, handle, 0, 1, buf, count, eCode);
  EXPECT_EQ(eCode, 262);
  int result = -1;
  CloseHandle(t.host, handle, result);
  EXPECT_EQ(result, 6);  // invalid handle, without the 256
}

TEST(DosServicesTest, FindEntryGivesTheTimeOfLastChangeToTwoSeconds) {
  TempDir dir;
  writeFile(dir.at("KESTREL.PUK"), "");
  std::filesystem::create_directories(dir.at("ADIR"));
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  testing::setModified(dir.at("KESTREL.PUK"), std::mktime(&tm));
  testing::TestRun t(dir.path());
  std::string timeText = "  :  :  ";
  int eCode = -1;
  FindEntry(t.host, 0, timeText, "C:\\kestrel.puk", 1, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(timeText, "09:05:06");
  timeText = "xx|yy|zz";
  FindEntry(t.host, 0, timeText, "C:\\KESTREL.PUK", 1, eCode);
  EXPECT_EQ(timeText, "09|05|06");  // positions 3 and 6 are left alone

  timeText = "  :  :  ";
  FindEntry(t.host, 0, timeText, "C:\\GONE.PUK", 1, eCode);
  EXPECT_EQ(eCode, 258);
  EXPECT_EQ(timeText, "  :  :  ");
  FindEntry(t.host, 0, timeText, "C:\\ADIR", 1, eCode);  // not an ordinary file
  EXPECT_EQ(eCode, 258);
  FindEntry(t.host, 0, timeText, "C:\\GONE\\KESTREL.PUK", 1, eCode);  // path not found
  EXPECT_EQ(eCode, 259);
  FindEntry(t.host, 0, timeText, "Q:\\KESTREL.PUK", 1, eCode);  // a drive that does not exist
  EXPECT_EQ(eCode, 259);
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
  for (const Case& c : cases) {
    std::string text = c.in;
    ProperCase(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(DosServicesTest, ReplaceCharReplacesEveryOccurrenceOfTheFirstCharacter) {
  struct Case {
    std::string text, find, replacement, out;
  } cases[] = {{",A,B,", ",", " ", " A B "},
               {",A,", ",;", " x", " A "},
               {"A,B", ",", "", std::string("A\0B", 3)},
               {"", ",", " ", ""},
               {"A,B", "", " ", "A,B"}};
  for (Case& c : cases) {
    ReplaceChar(c.text, c.find, c.replacement);
    EXPECT_EQ(c.text, c.out);
  }
}

TEST(DosServicesTest, VersionAndCurrentDrive) {
  int version = 0;
  DosVersion(version);
  EXPECT_EQ(version, 500);
  EXPECT_GT(version, 299);  // sharing is available

  TempDir dir;
  std::filesystem::create_directories(dir.at("BBS/NODE1"));
  testing::TestRun t(dir.at("BBS/NODE1"));
  t.host.setEnv("KESTREL_DRIVE_D", dir.at("BBS"));
  int drive = 0;
  std::string buffer = kBlankBuffer;
  int eCode = -1;
  CurrentDirectory(t.host, 1, drive, buffer, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(drive, 4);
  EXPECT_EQ(buffer, std::string("NODE1") + '\0' + kBlankBuffer.substr(6));
  std::string empty;
  CurrentDirectory(t.host, 1, drive, empty, eCode);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace kestrel
