#include "interbbs/received_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interbbs/post.h"

namespace kestrel {
namespace {

constexpr std::int64_t kNow = 1797883200;  // 21 Dec 2026 20:00

AreaMessage post(std::uint32_t number, const std::string& alias, const std::string& board,
                 const std::string& time, std::int64_t written, const std::string& msgid) {
  const PostFields f{alias, board, "12/21/26", time, "Anytown, ST", "DOS", board + ".example"};
  return {.number = number,
          .from = "ibbslastcall",
          .to = "all",
          .subject = "ibbslastcall-data",
          .msgid = msgid,
          .origin = "",
          .written = written,
          .text = postBody(f)};
}

MergeRules rules(int keep = 100) {
  return {.ownAddress = "1:2/3",
          .ownBoard = "Nest",
          .ownTelnet = "nest.example",
          .now = kNow,
          .utcOffsetSeconds = 0,
          .keep = keep,
          .isForgotten = {}};
}

std::vector<std::string> aliases(const ReceivedStore& s) {
  std::vector<std::string> out;
  for (const ReceivedCall& c : s.calls) out.push_back(c.fields.alias);
  return out;
}

// Each read adds only what is new; a post seen before (the same MSGID
// through another area, or the same caller, board and minute) is dropped,
// and the newest `keep` by the time written stay.
TEST(ReceivedStoreTest, ReadsMergeWithoutDuplicatesAndKeepTheNewest) {
  ReceivedStore store;
  const std::vector<AreaMessage> first = {
      post(1, "ANN", "Alpha", "06:00p", kNow - 7200, "1:1/1 1"),
      post(2, "BOB", "Beta", "06:30p", kNow - 5400, "1:1/2 1"),
  };
  mergeMessages(store, first, rules(3));
  EXPECT_EQ(aliases(store), (std::vector<std::string>{"BOB", "ANN"}));
  EXPECT_EQ(store.lastRead, 2u);
  EXPECT_EQ(store.tally.found, 2);
  EXPECT_EQ(store.tally.listed, 2);

  const std::vector<AreaMessage> second = {
      post(3, "ANN", "Alpha", "06:00p", kNow - 7200, "1:1/1 1"),   // same MSGID
      post(4, "bob", "BETA", "06:30p", kNow - 5000, "1:1/2 99"),   // same caller and minute
      post(5, "CAT", "Gamma", "05:00p", kNow - 10800, "1:1/3 1"),  // written earliest
      post(6, "DAN", "Delta", "07:00p", kNow - 3600, "1:1/4 1"),
      post(7, "EVE", "Nest", "07:10p", kNow - 3000, "1:2/3 1"),  // our own
      post(8, "FAY", "Nest", "07:20p", kNow - 2400, ""),         // our own, no MSGID
  };
  mergeMessages(store, second, rules(3));
  EXPECT_EQ(aliases(store), (std::vector<std::string>{"DAN", "BOB", "ANN"}));
  EXPECT_EQ(store.lastRead, 8u);
  EXPECT_EQ(store.tally.found, 6);
  EXPECT_EQ(store.tally.listed, 2);
  EXPECT_EQ(store.tally.dropped[static_cast<std::size_t>(DropReason::Duplicate)], 2);
  EXPECT_EQ(store.tally.dropped[static_cast<std::size_t>(DropReason::OwnPost)], 2);
}

TEST(ReceivedStoreTest, TheStoreFileReadsBackAsWritten) {
  ReceivedStore store;
  store.source = "JAM C:\\FIDO\\FSXDAT";
  const std::vector<AreaMessage> messages = {
      post(41, "ANN", "Alpha", "06:00p", kNow - 7200, "1:1/1 1"),
      post(42, "BOB", "Beta", "06:30p", kNow - 5400, ""),
      post(43, "x", "y", "99:99p", kNow, "1:1/1 3"),
  };
  mergeMessages(store, messages, rules());
  store.tally.fault = "base locked";
  for (std::uint32_t serial = 1; serial <= kPostedKept + 2; ++serial) notePosted(store, serial);
  notePosted(store, 5);
  const std::string text = storeText(store);
  const ReceivedStore back = parsedStore(text);
  EXPECT_EQ(back.source, store.source);
  EXPECT_EQ(back.lastRead, 43u);
  EXPECT_EQ(back.tally.found, 3);
  EXPECT_EQ(back.tally.listed, 2);
  EXPECT_EQ(back.tally.dropped, store.tally.dropped);
  EXPECT_EQ(back.tally.fault, "base locked");
  ASSERT_EQ(back.calls.size(), 2u);
  EXPECT_EQ(back.calls[1].msgid, "1:1/1 1");
  EXPECT_EQ(back.calls[1].written, kNow - 7200);
  EXPECT_EQ(back.calls[0].fields.address, "Beta.example");
  EXPECT_EQ(back.posted.size(), kPostedKept);
  EXPECT_FALSE(wasPosted(back, 2));
  EXPECT_TRUE(wasPosted(back, 3));
  EXPECT_TRUE(wasPosted(back, kPostedKept + 2));
  EXPECT_EQ(storeText(back), text);
  // Not a store, or lines that do not parse: nothing from them.
  EXPECT_TRUE(parsedStore("hello\r\nCALL\tx\r\n").calls.empty());
  const ReceivedStore partial =
      parsedStore(text + "CALL\t1\tx\t1\t\ta\tb\tc\td\te\tf\tg\r\nLASTREAD\t-4\r\n");
  EXPECT_EQ(partial.calls.size(), 2u);
  EXPECT_EQ(partial.lastRead, 43u);
}

TEST(ReceivedStoreTest, BoardsHeardFromCountTheirCalls) {
  ReceivedStore store;
  const std::vector<AreaMessage> messages = {
      post(1, "ANN", "Alpha", "06:00p", kNow - 7200, "a"),
      post(2, "BOB", "Beta", "06:30p", kNow - 5400, "b"),
      post(3, "CAT", "ALPHA", "06:40p", kNow - 5000, "c"),
  };
  mergeMessages(store, messages, rules());
  const std::vector<HeardBoard> boards = heardBoards(store.calls);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].board, "ALPHA");  // the newest post's spelling
  EXPECT_EQ(boards[0].calls, 2);
  EXPECT_EQ(boards[0].address, "ALPHA.example");
  EXPECT_EQ(boards[1].board, "Beta");
  EXPECT_EQ(boards[1].calls, 1);
}

}  // namespace
}  // namespace kestrel
