#include "interbbs/stored_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interbbs/received_store.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// A small JAM base built by hand: each message's sender, MSGID, text and
/// whether it is deleted; `base` is the first message number.
struct JamBase {
  std::string jhr, jdt, jdx;
};
struct JamMessageSpec {
  std::string from;
  std::string msgid;
  std::string text;
  bool deleted = false;
  bool hole = false;  ///< an index record without a header
  /// Bytes the header's subfield length counts beyond its subfields, as
  /// some writers have it.
  std::uint32_t overcounted = 0;
};
JamBase jamBase(const std::vector<JamMessageSpec>& messages, std::uint32_t base = 1,
                std::uint32_t modCounter = 7) {
  JamBase b;
  b.jhr = std::string("JAM\0", 4);
  put32(b.jhr, 0);
  put32(b.jhr, modCounter);
  put32(b.jhr, static_cast<std::uint32_t>(messages.size()));
  put32(b.jhr, 0);
  put32(b.jhr, base);
  b.jhr.resize(1024, '\0');
  std::uint32_t number = base;
  for (const JamMessageSpec& m : messages) {
    if (m.hole) {
      put32(b.jdx, 0xFFFFFFFFu);
      put32(b.jdx, 0xFFFFFFFFu);
      ++number;
      continue;
    }
    std::string fields;
    auto field = [&](unsigned id, const std::string& data) {
      fields += static_cast<char>(id & 0xFF);
      fields += static_cast<char>(id >> 8);
      fields += std::string(2, '\0');
      put32(fields, static_cast<std::uint32_t>(data.size()));
      fields += data;
    };
    field(0, "21:1/100");
    field(2, m.from);
    field(3, "All");
    if (!m.msgid.empty()) field(4, m.msgid);
    field(6, "ibbslastcall-data");
    put32(b.jdx, 0);
    put32(b.jdx, static_cast<std::uint32_t>(b.jhr.size()));
    std::string head("JAM\0", 4);
    head += std::string("\x01\0\0\0", 4);
    put32(head, static_cast<std::uint32_t>(fields.size()) + m.overcounted);
    for (int i = 0; i < 6; ++i) put32(head, 0);
    put32(head, 1797883200 - 3600);  // written
    put32(head, 0);
    put32(head, 0);
    put32(head, number++);
    put32(head, m.deleted ? 0x80000000u : 0x01000000u);
    put32(head, 0);
    put32(head, static_cast<std::uint32_t>(b.jdt.size()));
    put32(head, static_cast<std::uint32_t>(m.text.size()));
    put32(head, 0);
    put32(head, 0);
    b.jhr += head + fields;
    b.jdt += m.text;
  }
  return b;
}

ReadAt readerOf(const std::string& bytes) {
  return [&bytes](std::uint64_t at, std::size_t size) -> std::string {
    if (at >= bytes.size()) return {};
    return bytes.substr(static_cast<std::size_t>(at), size);
  };
}

JamReading readBase(const JamBase& b, std::uint32_t after) {
  return readJamBase({readerOf(b.jhr), readerOf(b.jdt), readerOf(b.jdx)}, after);
}

TEST(JamReaderTest, ReadsTheMessagesAfterTheLastReadAndPassesOverDeletedOnes) {
  const JamBase b = jamBase({{"ibbslastcall", "21:1/100 1", "one\r"},
                             {"ibbslastcall", "21:1/100 2", "two\r", true},
                             {"", "", "", false, true},
                             {"IBBSLASTCALL", "", "\x01MSGID: 21:1/100 4\rfour\r"}},
                            10);
  const JamReading all = readBase(b, 0);
  EXPECT_EQ(all.fault, "");
  EXPECT_EQ(all.modCounter, 7u);
  EXPECT_EQ(all.highest, 13u);
  ASSERT_EQ(all.messages.size(), 2u);
  EXPECT_EQ(all.messages[0].number, 10u);
  EXPECT_EQ(all.messages[0].from, "ibbslastcall");
  EXPECT_EQ(all.messages[0].to, "All");
  EXPECT_EQ(all.messages[0].subject, "ibbslastcall-data");
  EXPECT_EQ(all.messages[0].origin, "21:1/100");
  EXPECT_EQ(all.messages[0].text, "one\r");
  EXPECT_EQ(all.messages[0].written, 1797883200 - 3600);
  EXPECT_EQ(all.messages[1].number, 13u);
  EXPECT_EQ(all.messages[1].msgid, "21:1/100 4");  // from the text's kludge
  EXPECT_EQ(all.skipped, 1);

  const JamReading later = readBase(b, 12);
  ASSERT_EQ(later.messages.size(), 1u);
  EXPECT_EQ(later.messages[0].number, 13u);
  EXPECT_TRUE(readBase(b, 13).messages.empty());
  // A pointer beyond the base (packed, or made anew) reads it all again.
  EXPECT_EQ(readBase(b, 500).messages.size(), 2u);
}

TEST(JamReaderTest, ABrokenBaseOrMessageIsNoFailure) {
  JamBase b = jamBase({{"ibbslastcall", "x", "one\r"}, {"ibbslastcall", "y", "two\r"}});
  JamBase notJam = b;
  notJam.jhr[0] = 'X';
  EXPECT_NE(readBase(notJam, 0).fault, "");
  JamBase shortText = b;
  shortText.jdt.resize(4);  // the second text is cut off
  const JamReading r = readBase(shortText, 0);
  EXPECT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.skipped, 1);
  JamBase wildOffset = b;
  wildOffset.jdx[12] = '\x7f';  // second header "at" 2 GB
  EXPECT_EQ(readBase(wildOffset, 0).messages.size(), 1u);
  JamBase longField = b;
  // The second header's subfield length far beyond its header.
  const std::size_t second =
      1024 + 76 + static_cast<std::size_t>(static_cast<unsigned char>(b.jhr[1024 + 8]));
  longField.jhr[second + 10] = '\x7f';
  EXPECT_EQ(readBase(longField, 0).messages.size(), 1u);
}

// A writer that counts eight bytes more for each subfield than it writes
// (jamnntpd's JAM library does): the subfields end at the next header, and
// at the end of the file for the last message.
TEST(JamReaderTest, ASubfieldLengthCountingTooMuchEndsAtTheNextHeader) {
  const JamBase b = jamBase({{"ibbslastcall", "21:1/100 1", "one\r", false, false, 40},
                             {"ibbslastcall", "21:1/100 2", "two\r", false, false, 40}});
  const JamReading r = readBase(b, 0);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0].subject, "ibbslastcall-data");
  EXPECT_EQ(r.messages[1].msgid, "21:1/100 2");
  EXPECT_EQ(r.messages[1].text, "two\r");
}

TEST(StoredMessageTest, MessageDatesOfBothForms) {
  EXPECT_EQ(messageDate("21 Dec 26  19:30:00"), std::optional<std::int64_t>(1797881400));
  EXPECT_EQ(messageDate("Mon 21 Dec 26 19:30"), std::optional<std::int64_t>(1797881400));
  EXPECT_EQ(messageDate("21 Dec 26  25:30:00"), std::nullopt);
  EXPECT_EQ(messageDate("21 Foo 26  19:30:00"), std::nullopt);
  EXPECT_EQ(messageDate(""), std::nullopt);
  EXPECT_EQ(msgFileNumber("17.MSG"), std::optional<std::uint32_t>(17));
  EXPECT_EQ(msgFileNumber("17.msg"), std::optional<std::uint32_t>(17));
  EXPECT_EQ(msgFileNumber("0.MSG"), std::nullopt);
  EXPECT_EQ(msgFileNumber("A1.MSG"), std::nullopt);
  EXPECT_EQ(msgFileNumber("17.PKT"), std::nullopt);
  EXPECT_EQ(storedMessage(std::string(189, 'x'), 1), std::nullopt);
}

/// expected.tsv: file, "list" and the seven shown fields, or "drop" and the
/// reason's key; a "#" field ends the line.
struct Expected {
  std::string file;
  std::string outcome;
  std::vector<std::string> fields;
};
std::vector<Expected> expectations(const std::string& dir) {
  std::vector<Expected> all;
  const std::string text = readFile(dir + "/expected.tsv");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      parts.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    while (!parts.empty() && parts.back().starts_with("#")) parts.pop_back();
    all.push_back({parts[0], parts[1], {parts.begin() + 2, parts.end()}});
  }
  return all;
}

// The corpus: each stored message read in file order into one list on a
// board at 1:2/3 whose clock shows 21 Dec 2026 20:00, as expected.tsv has it.
TEST(FixtureCorpusTest, EveryFixtureGivesItsExpectedPostOrDrop) {
  const std::string dir = std::string(KESTREL_SOURCE_DIR) + "/tests/interbbs/fixtures";
  const std::vector<Expected> cases = expectations(dir);
  ASSERT_GE(cases.size(), 20u);
  ReceivedStore store;
  const MergeRules rules{.ownAddress = "1:2/3",
                         .ownBoard = "The Kestrel's Nest",
                         .ownTelnet = "kestrel.example.org",
                         .now = 1797883200,
                         .utcOffsetSeconds = 0,
                         .keep = 100,
                         .isForgotten = {}};
  std::vector<std::string> listedAliases;
  for (const Expected& c : cases) {
    const std::optional<std::uint32_t> number = msgFileNumber(c.file);
    ASSERT_TRUE(number) << c.file;
    const std::optional<AreaMessage> m = storedMessage(readFile(dir + "/" + c.file), *number);
    ASSERT_TRUE(m) << c.file;
    const std::vector<AreaMessage> one{*m};
    mergeMessages(store, one, rules);
    EXPECT_EQ(store.lastRead, *number);
    if (c.outcome == "drop") {
      ASSERT_EQ(c.fields.size(), 1u) << c.file;
      const std::optional<DropReason> reason = dropReasonOfKey(c.fields[0]);
      ASSERT_TRUE(reason) << c.file << " " << c.fields[0];
      EXPECT_EQ(store.tally.listed, 0) << c.file;
      EXPECT_EQ(store.tally.dropped[static_cast<std::size_t>(*reason)], 1)
          << c.file << " not dropped as " << c.fields[0];
      continue;
    }
    ASSERT_EQ(c.outcome, "list") << c.file;
    ASSERT_EQ(store.tally.listed, 1) << c.file;
    ASSERT_EQ(c.fields.size(), 7u) << c.file;
    const auto found =
        std::find_if(store.calls.begin(), store.calls.end(),
                     [&](const ReceivedCall& r) { return r.fields.alias == c.fields[0]; });
    ASSERT_NE(found, store.calls.end()) << c.file;
    const PostFields& f = found->fields;
    EXPECT_EQ((std::vector<std::string>{f.alias, f.board, f.date, f.time, f.location, f.system,
                                        f.address}),
              c.fields)
        << c.file;
    listedAliases.push_back(c.fields[0]);
  }
  // Sorted by when each was written: the one written at 18:00 but read
  // later comes after those written at 19:30; the one written on 3 Dec last.
  ASSERT_EQ(store.calls.size(), listedAliases.size());
  EXPECT_EQ(store.calls.back().fields.alias, "Early Dec");
  const auto at = [&](const std::string& alias) {
    return std::find_if(store.calls.begin(), store.calls.end(),
                        [&](const ReceivedCall& r) { return r.fields.alias == alias; }) -
           store.calls.begin();
  };
  EXPECT_LT(at("JOHN DOE"), at("Late Arrival"));
  EXPECT_LT(at("Far East"), at("JOHN DOE"));
}

}  // namespace
}  // namespace kestrel
