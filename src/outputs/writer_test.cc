#include "outputs/writer.h"

#include "callers/caller_history.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "host/dos_names.h"
#include "host/run_failure.h"
#include "services/number_text.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::TempDir;
using testing::TestRun;
using testing::writeFile;

// The box glyphs as the code page 437 bytes a bulletin holds.
std::string cp437(std::string text) {
  const std::pair<std::string_view, char> glyphs[] = {{"╔", '\xC9'}, {"╗", '\xBB'}, {"╚", '\xC8'},
                                                      {"╝", '\xBC'}, {"║", '\xBA'}, {"═", '\xCD'},
                                                      {"│", '\xB3'}};
  for (const auto& [glyph, byte] : glyphs)
    for (std::size_t at; (at = text.find(glyph)) != std::string::npos;)
      text.replace(at, glyph.size(), 1, byte);
  return text;
}

// The lines of a file, each of which must end with CR LF.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("(no line end) " + bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  return testing::crlfLines(lines);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A history line in the board's layout for caller number n.
std::string callLine(int n, const std::string& name) {
  std::string node = std::to_string(n % 4 + 1);
  std::string minute = std::to_string(10 + n % 50);
  return "05/14  8:" + minute + "pm " + std::string(5 - node.size(), ' ') + node + "  2400 " +
         cp437("│") + " " + padded(name, 25) + " " + padded("SOMEWHERE, ST", 25);
}

std::string callerName(int n) {
  return "CALLER " + std::to_string(100 + n);
}

// The writing pass over the run's configuration and history.
void write(TestRun& t) {
  writeBulletins(t.run->console, t.host, t.run->config, t.run->history, kLeftTemporaryAgeSeconds);
}

// Runs the writing pass the way the program does: a failure goes on to the
// handler in force, which ends the run. Returns the failure number, or 0.
int writePass(TestRun& t) {
  int failure = 0;
  const bool ended = testing::endsRun(*t.run, [&] {
    try {
      write(t);
    } catch (const RunFailure& f) {
      failure = f.number;
      throw;
    }
  });
  EXPECT_EQ(ended, failure != 0);
  return failure;
}

class BulletinWriterTest : public ::testing::Test {
 protected:
  /// Entry 0 is C:\CALLERS.SAV, then the given WRITE= entries.
  void board(std::string name, const std::vector<std::string>& entries) {
    Config& c = t.run->config;
    c.bbsName = std::move(name);
    c.outputs[0] = "C:\\CALLERS.SAV";
    for (std::size_t i = 0; i < entries.size(); ++i) c.outputs[i + 1] = entries[i];
    c.outputCount = static_cast<int>(entries.size());
  }
  void calls(int n) {
    for (int i = 0; i < n; ++i) t.run->history[i] = callLine(i, callerName(i));
  }
  std::vector<std::string> lines(const std::string& name) {
    return linesOf(readFile(dir.at(name)));
  }
  /// Columns `col` onward of a screen row, `count` of them.
  std::string cells(int row, int col, int count) {
    return testing::cells(t.run->screen, row, col, count);
  }

  TempDir dir;
  TestRun t{dir.path()};
};

TEST_F(BulletinWriterTest, WritesTheTwoExampleBulletinsByteForByte) {
  const std::string john =
      cp437("05/14  9:05pm     1  2400 │ JOHN DOE                  Anytown, ST              ");
  const std::string mary =
      cp437("05/14  8:47pm     2 LOCAL │ MARY ROE                  Othertown, XX            ");
  ASSERT_EQ(john.size(), 79u);
  ASSERT_EQ(mary.size(), 79u);
  t.run->history[0] = john;
  t.run->history[1] = mary;
  board("The Example Board", {"C:\\BULL1.TXT /CLS /COLOR /COUNT=2", "C:\\BULL2.TXT /SHOWNODE"});

  write(t);

  const std::string plain = cp437(joined({
      "",
      "                              ╔═══════════════════╗",
      "                              ║ The Example Board ║",
      "                              ╚═══════════════════╝",
      " ",
      "                             LOG OF LAST 300 CALLERS",
      " ",
      " Date   Time   Node  Baud   Caller                    From",
      "═══════════════════════════════════════════════════════════════════════════════",
      "05/14  9:05pm     1  2400 │ JOHN DOE                  Anytown, ST              ",
      "05/14  8:47pm     2 LOCAL │ MARY ROE                  Othertown, XX            ",
      " ",
      "<EOF>",
  }));
  const std::string colour = cp437(joined({
      "@CLS@",
      "@07@                              @1F@╔═══════════════════╗@07@",
      "@07@                              @1F@║ The Example Board ║@07@",
      "@07@                              @1F@╚═══════════════════╝@07@",
      " ",
      "@0E@                             LOG OF LAST 2 CALLERS",
      " ",
      "@0E@ Date   Time    Baud   Caller                    From",
      "@0C@═══════════════════════════════════════════════════════════════════════════════",
      "@0F@05/14 @0B@ 9:05pm  @0F@ 2400 @0C@│ @0B@JOHN DOE                  Anytown, ST            "
      "  ",
      "@0F@05/14 @0B@ 8:47pm  @0F@LOCAL @0C@│ @0B@MARY ROE                  Othertown, XX          "
      "  ",
      " ",
      "@0A@<EOF>",
  }));
  EXPECT_EQ(readFile(dir.at("CALLERS.SAV")), plain);
  EXPECT_EQ(readFile(dir.at("BULL1.TXT")), colour);
  EXPECT_EQ(readFile(dir.at("BULL2.TXT")), plain);
}

TEST_F(BulletinWriterTest, SwitchesOfEachEntryAloneDecideCountNodeColumnAndColour) {
  struct Case {
    std::string switches;  // the entry after its file name
    int count;             // the number the title names
    bool showNode;
    bool color;
  };
  const std::vector<Case> cases = {
      {" /COUNT=0", 300, false, false},
      {" /COUNT=301", 300, false, false},
      {" /COUNT=-5", 300, false, false},
      {" /COUNT=ABC", 300, false, false},
      {" /COUNT=", 300, false, false},
      {" /COUNT=2.9", 2, false, false},
      {" /COUNT=20/SHOWNODE", 20, true, false},
      {" /COUNT=32767", 300, false, false},
      {" /COUNT=10 /COLOR /SHOWNODE", 10, true, true},
      {"", 300, false, false},  // no switches right after /COUNT=10
      {" /SHOWNODE/COUNT=5", 5, true, false},
      {" /count=7 /color", 7, false, true},
  };
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < cases.size(); ++i)
    entries.push_back("C:\\B" + std::to_string(i) + ".TXT" + cases[i].switches);
  board("Test Board", entries);
  calls(25);

  write(t);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("entry \"" + entries[i] + "\"");
    const auto got = lines("B" + std::to_string(i) + ".TXT");
    const int listed = std::min(c.count, 25);
    ASSERT_EQ(got.size(), 9u + listed + 2);
    const std::string code = c.color ? "@0E@" : "";
    EXPECT_EQ(got[5],
              code + std::string(29, ' ') + "LOG OF LAST " + std::to_string(c.count) + " CALLERS");
    EXPECT_EQ(got[7], code + " Date   Time   " + (c.showNode ? "Node " : "") +
                          " Baud   Caller                    From");
    for (int k = 0; k < listed; ++k)
      EXPECT_NE(got[9 + k].find(callerName(k)), std::string::npos) << "caller line " << k;
    if (!c.color) {
      const std::string& newest = t.run->history[0];
      EXPECT_EQ(got[9], c.showNode ? newest : testing::withoutNodeColumn(newest));
    }
    EXPECT_EQ(got.back(), c.color ? "@0A@<EOF>" : "<EOF>");
    EXPECT_EQ(readFile(dir.at("B" + std::to_string(i) + ".TXT")).find('@') != std::string::npos,
              c.color);
  }
}

TEST_F(BulletinWriterTest, ClearScreenLineIsFormFeedOrColourCode) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\A.TXT /CLS", "\f"},          {"C:\\B.TXT /CLS /COLOR", "@CLS@"},
      {"C:\\C.TXT /COLOR/CLS", "@CLS@"}, {"C:\\D.TXT /COLOR", ""},
      {"C:\\E.TXT /SHOWNODE", ""},
  };
  std::vector<std::string> entries;
  for (const auto& c : cases) entries.push_back(c.first);
  board("Test Board", entries);
  calls(1);
  write(t);
  for (const auto& [entry, first] : cases) {
    const auto got = lines(entry.substr(3, 5));
    ASSERT_FALSE(got.empty()) << entry;
    EXPECT_EQ(got[0], first) << entry;
  }
}

TEST_F(BulletinWriterTest, SwitchWrittenStraightAfterTheNameIsPartOfTheName) {
  std::filesystem::create_directory(dir.at("BULL1.TXT"));
  board("Test Board", {"C:\\BULL1.TXT/COLOR"});
  calls(3);
  write(t);
  // "/" separates names as "\" does, so the whole entry names BULL1.TXT\COLOR.
  const std::string bytes = readFile(dir.at("BULL1.TXT/COLOR"));
  EXPECT_EQ(bytes.find('@'), std::string::npos);
  const auto got = linesOf(bytes);
  ASSERT_EQ(got.size(), 14u);
  EXPECT_EQ(got[5], std::string(29, ' ') + "LOG OF LAST 300 CALLERS");
  EXPECT_EQ(got[9], testing::withoutNodeColumn(t.run->history[0]));
  EXPECT_EQ(cells(9, 15, 33), "          # 1 C:\\BULL1.TXT/COLOR ");
}

TEST_F(BulletinWriterTest, BoxIsCentredAndALongNameStartsAtColumnOne) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {13, 32}, {14, 32}, {17, 30}, {78, 0}, {79, 0}, {80, 0}, {100, 0}};
  for (const auto& [length, indent] : cases) {
    SCOPED_TRACE("name of " + std::to_string(length));
    std::string name(length, 'N');
    name.front() = 'A';
    name.back() = 'Z';
    board(name, {});
    calls(1);
    write(t);
    const auto got = lines("CALLERS.SAV");
    ASSERT_GE(got.size(), 4u);
    const std::string blanks(indent, ' ');
    const std::string rule(length + 2, '\xCD');
    EXPECT_EQ(got[1], blanks + "\xC9" + rule + "\xBB");
    EXPECT_EQ(got[2], blanks + "\xBA " + name + " \xBA");
    EXPECT_EQ(got[3], blanks + "\xC8" + rule + "\xBC");
  }
}

TEST_F(BulletinWriterTest, ScreenListShowsEntryNumbersAndSkipsRejectedEntries) {
  board("Test Board", {"C:\\BULL1.TXT /COLOR", "", "C:\\BULL3.TXT"});
  calls(2);
  write(t);
  EXPECT_EQ(cells(7, 10, 23), " Writing output files: ");
  EXPECT_EQ(cells(9, 15, 27), "          # 1 C:\\BULL1.TXT ");
  EXPECT_EQ(cells(10, 15, 27), "          # 3 C:\\BULL3.TXT ");
  EXPECT_EQ(cells(11, 2, 77), std::string(77, ' '));
  EXPECT_EQ(listDir(dir.path()),
            (std::vector<std::string>{"BULL1.TXT", "BULL3.TXT", "CALLERS.SAV"}));
}

TEST_F(BulletinWriterTest, WithoutWriteLinesOnlyTheSaveFileIsWritten) {
  board("Test Board", {});
  calls(1);
  write(t);
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"CALLERS.SAV"});
  EXPECT_EQ(cells(7, 10, 23), " Writing output files: ");
  for (int row = 8; row <= 23; ++row) EXPECT_EQ(cells(row, 2, 77), std::string(77, ' ')) << row;
  EXPECT_EQ(t.host.sleptMs(), 0);
}

TEST_F(BulletinWriterTest, FullListPausesThenStartsAgainAtRowNine) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 16; ++i) entries.push_back("C:\\B" + std::to_string(i) + ".TXT");
  board("Test Board", entries);
  calls(1);
  std::string row23WhilePausing;
  t.host.onSleep = [&](std::int64_t) {
    if (row23WhilePausing.empty()) row23WhilePausing = cells(23, 15, 25);
  };
  write(t);
  EXPECT_EQ(row23WhilePausing, "          #15 C:\\B15.TXT ");
  EXPECT_EQ(t.host.sleptMs(), 1000);
  EXPECT_EQ(cells(9, 15, 25), "          #16 C:\\B16.TXT ");
  for (int row = 10; row <= 23; ++row) EXPECT_EQ(cells(row, 2, 77), std::string(77, ' ')) << row;
  for (int i = 1; i <= 16; ++i) EXPECT_TRUE(fileExists(dir.at("B" + std::to_string(i) + ".TXT")));
}

// Save file, three bulletins, each with old contents; the new call is slot 0.
void oldBoard(const TempDir& dir, TestRun& t, const std::string& second) {
  writeFile(dir.at("CALLERS.SAV"), "old history\r\n");
  writeFile(dir.at("BULL1.TXT"), "old one\r\n");
  writeFile(dir.at("BULL2.TXT"), "old two\r\n");
  writeFile(dir.at("BULL3.TXT"), "old three\r\n");
  Config& c = t.run->config;
  c.bbsName = "Test Board";
  c.outputs[0] = "C:\\CALLERS.SAV";
  c.outputs[1] = "C:\\BULL1.TXT /COLOR";
  c.outputs[2] = second;
  c.outputs[3] = "C:\\BULL3.TXT /SHOWNODE";
  c.outputCount = 3;
  t.run->history[0] = callLine(0, "NEW CALLER");
  t.run->history[1] = callLine(1, "OLD CALLER");
}

TEST(BulletinWriterFailure, CountBeyondSixteenBitsEndsTheRunAtThatEntry) {
  for (const std::string number : {"32768", "-32769", "99999999999999999999"}) {
    SCOPED_TRACE(number);
    TempDir dir;
    TestRun t(dir.path());
    oldBoard(dir, t, "C:\\BULL2.TXT /COUNT=" + number);

    EXPECT_EQ(writePass(t), 6);

    EXPECT_NE(readFile(dir.at("CALLERS.SAV")).find("NEW CALLER"), std::string::npos);
    EXPECT_NE(readFile(dir.at("BULL1.TXT")).find("NEW CALLER"), std::string::npos);
    EXPECT_EQ(readFile(dir.at("BULL2.TXT")), "old two\r\n");
    EXPECT_EQ(readFile(dir.at("BULL3.TXT")), "old three\r\n");
    EXPECT_NE(readFile(dir.at("KESTREL.ERR")).find(" ++ TRACEBACK: 6\r\n"), std::string::npos);
    EXPECT_NE(t.row(21).find("++ TRACEBACK: 6"), std::string::npos);
    // The entry fails before it is listed.
    EXPECT_EQ(t.run->screen.rowBytes(10).substr(14, 20), std::string(20, ' '));
  }
}

// The index of the call of kind `op`, counted `nth` from 1, in a clean run
// of the same board.
long nthCall(FileOp op, int nth) {
  TempDir dir;
  TestRun t(dir.path());
  oldBoard(dir, t, "C:\\BULL2.TXT");
  write(t);
  const auto& log = t.host.callLog();
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == op && --nth == 0) return static_cast<long>(i) + 1;
  ADD_FAILURE() << "no such call";
  return 0;
}

TEST(BulletinWriterFailure, FailedOutputKeepsItsOldBytesAndTheLaterOnes) {
  struct Case {
    std::string what;
    std::string second;  // the entry of BULL2
    FileOp op;           // the call to fail, and which one of its kind
    int nth;
    int err;
    int failure;
    int written;  // how many of save file, BULL1, BULL2, BULL3 are new
  };
  const std::vector<Case> cases = {
      {"directory missing", "C:\\NODIR\\BULL2.TXT", FileOp::Write, 0, 0, 76, 2},
      {"disk full", "C:\\BULL2.TXT", FileOp::Write, 3, ENOSPC, 61, 2},
      {"rename failing", "C:\\BULL2.TXT", FileOp::Rename, 3, EIO, 57, 2},
      {"save file not synced", "C:\\BULL2.TXT", FileOp::Sync, 1, EIO, 57, 0},
      {"bulletin not synced", "C:\\BULL2.TXT", FileOp::Sync, 3, EIO, 57, 2},
  };
  const std::string names[] = {"CALLERS.SAV", "BULL1.TXT", "BULL2.TXT", "BULL3.TXT"};
  const std::string old[] = {"old history\r\n", "old one\r\n", "old two\r\n", "old three\r\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestRun t(dir.path());
    oldBoard(dir, t, c.second);
    if (c.nth) t.host.failCall(nthCall(c.op, c.nth), c.err);

    EXPECT_EQ(writePass(t), c.failure);

    for (int f = 0; f < 4; ++f) {
      const std::string bytes = readFile(dir.at(names[f]));
      if (f < c.written) {
        EXPECT_NE(bytes.find("NEW CALLER"), std::string::npos) << names[f];
        EXPECT_NE(bytes.find("OLD CALLER"), std::string::npos) << names[f];
      } else {
        EXPECT_EQ(bytes, old[f]) << names[f];
      }
    }
    // No temporary file is left behind, and nothing else was created.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"BULL1.TXT", "BULL2.TXT", "BULL3.TXT",
                                                             "CALLERS.SAV", "KESTREL.ERR"}));
    EXPECT_NE(readFile(dir.at("KESTREL.ERR")).find(" ++ TRACEBACK:" + numberText(c.failure)),
              std::string::npos);
  }
}

// The history as the next run reads it back from the save file just written:
// the new call in slot 0, the header's nine lines skipped, lines of 15
// characters or more kept, slots 1 to 299.
void readBack(Run& run, const std::string& newCall) {
  run.history.fill("");
  run.history[0] = newCall;
  EXPECT_FALSE(loadHistory(run.host, run.config.outputs[0], newCall, run.history));
}

// The pass writes under the names resolved before it: a file there is
// replaced under the name found, one not there is made with its name as
// written without another lookup, unless an earlier entry makes one of its
// letters in other letters: a lookup at its write then finds that file.
TEST_F(BulletinWriterTest, NamesResolvedBeforeThePassAreWrittenAsALookupNowWouldFindThem) {
  calls(3);
  writeFile(dir.at("old.txt"), "");
  board("Resolved", {"C:\\OLD.TXT", "C:\\NEW.TXT", "C:\\BOTH.TXT", "C:\\both.txt /COUNT=1"});
  const Config& config = t.run->config;
  ChosenOutputs chosen{outputEntries(config), {}};
  for (const OutputEntry& entry : chosen.entries)
    chosen.names.push_back(
        resolveDosName(t.host, entry.settings().fileName, CaseSearch::OwnOutput));
  const long looksBefore = t.host.looksAt(".TXT") + t.host.looksAt(".txt");
  writeBulletins(t.run->console, t.host, config, t.run->history, std::nullopt, nullptr, &chosen);

  EXPECT_EQ(listDir(dir.path()),
            (std::vector<std::string>{"BOTH.TXT", "CALLERS.SAV", "NEW.TXT", "old.txt"}));
  EXPECT_EQ(lines("old.txt").size(), lines("NEW.TXT").size());
  // The last entry, one call, replaced the file the one before it made.
  EXPECT_LT(lines("BOTH.TXT").size(), lines("NEW.TXT").size());
  EXPECT_EQ(t.host.looksAt(".TXT") + t.host.looksAt(".txt") - looksBefore, 1)
      << "only the name in other letters is looked up again";
}

TEST_F(BulletinWriterTest, SaveFileReadBackHoldsItsCallsOneLineLower) {
  board("Test Board", {});
  calls(3);
  write(t);
  const auto first = lines("CALLERS.SAV");
  ASSERT_EQ(first.size(), 9u + 3 + 2);
  EXPECT_EQ(first[5], std::string(29, ' ') + "LOG OF LAST 300 CALLERS");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(first[9 + k], t.run->history[k]);

  readBack(*t.run, callLine(49, "NEW CALLER"));
  write(t);
  auto second = lines("CALLERS.SAV");
  ASSERT_EQ(second.size(), 9u + 4 + 2);
  EXPECT_EQ(second[9], callLine(49, "NEW CALLER"));
  second.erase(second.begin() + 9);
  EXPECT_EQ(second, first);
}

TEST_F(BulletinWriterTest, FullSaveFileDropsItsOldestCall) {
  board("Test Board", {});
  calls(kHistoryCapacity);
  write(t);
  const auto first = lines("CALLERS.SAV");
  ASSERT_EQ(first.size(), 9u + 300 + 2);

  readBack(*t.run, callLine(49, "NEW CALLER"));
  write(t);
  const auto second = lines("CALLERS.SAV");
  ASSERT_EQ(second.size(), 9u + 300 + 2);
  EXPECT_EQ(second[9], callLine(49, "NEW CALLER"));
  for (int k = 0; k < 299; ++k) EXPECT_EQ(second[10 + k], first[9 + k]) << k;
  EXPECT_EQ(second[309], " ");
}

}  // namespace
}  // namespace kestrel
