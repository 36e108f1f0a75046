/*
 * Reads each text twice through TextLines, from a file and from memory, and expects the same
 * lines. The texts are sized around the reader's piece length, so that line ends and marks fall on
 * or beyond a boundary.
 */
#include "host/text_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/fake_host.h"
#include "host/run_failure.h"
#include "test_support.h"

namespace kestrel {
namespace {

std::vector<std::string> allLines(TextLines& lines) {
  std::vector<std::string> out;
  while (!lines.atEnd()) out.push_back(lines.next());
  return out;
}

// A file is read in pieces of 64 KiB; its lines are those of the same text
// in memory, each cut to the length asked for.
TEST(TextLinesTest, AFileReadInPiecesHasTheLinesOfItsText) {
  constexpr std::size_t kPiece = 65536;
  // One byte short of a piece: a CR after it is the last byte of the first piece, and the LF opens
  // the second.
  const std::string longLine(kPiece - 1, 'a');
  struct Case {
    const char* what;
    std::string text;
    std::size_t longest;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF across two pieces is one line end",
       longLine + "\r\nnext\r\n",
       kPiece,
       {longLine, "next"}},
      {"a lone CR at the end of a piece", longLine + "\rnext", kPiece, {longLine, "next"}},
      {"an end-of-file mark in a later piece",
       longLine + "\r\nlast\x1atrailing\r\n",
       kPiece,
       {longLine, "last"}},
      {"an overlong line is cut, the next line is whole",
       std::string(3 * kPiece, 'b') + "\nnext",
       10,
       {"bbbbbbbbbb", "next"}},
      {"every kind of line end, and no end on the last line",
       "a\r\nb\nc\rd",
       10,
       {"a", "b", "c", "d"}},
      {"empty lines and a mark at once", "\r\n\r\n\x1a", 10, {"", ""}},
  };
  testing::TempDir dir;
  FakeHost host(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::writeFile(dir.at("T.TXT"), c.text);
    TextLines fromFile(host, "T.TXT", c.longest);
    EXPECT_EQ(allLines(fromFile), c.lines);
    TextLines inMemory(c.text);
    std::vector<std::string> whole = allLines(inMemory);
    // The in-memory reader never cuts a line, so its lines are shortened here to the limit the
    // file reader was given.
    for (std::string& line : whole) line.resize(std::min(line.size(), c.longest));
    EXPECT_EQ(whole, c.lines);
    // Once the lines are used up, another call must raise the failure, not return an empty line.
    try {
      fromFile.next();
      ADD_FAILURE() << "a line read past the end";
    } catch (const RunFailure& f) {
      EXPECT_EQ(f.number, kFailPastEnd);
    }
  }
}

}  // namespace
}  // namespace kestrel
