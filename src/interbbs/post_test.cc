#include "interbbs/post.h"

#include <gtest/gtest.h>

#include <string>

#include "interbbs/rot47.h"
#include "services/web_text.h"

namespace kestrel {
namespace {

/// 21 Dec 2026 20:00, as seconds on the calendar.
constexpr std::int64_t kNow = 1797883200;

AreaMessage postWith(const std::string& text) {
  return {.number = 1,
          .from = "ibbslastcall",
          .to = "All",
          .subject = "ibbslastcall-data",
          .msgid = "21:1/100 00000001",
          .origin = "21:1/100",
          .written = kNow - 600,
          .text = text};
}

std::string block(const std::vector<std::string>& fields) {
  std::string text = ">>> BEGIN\r";
  for (const std::string& f : fields) text += rot47(f) + "\r";
  return text + ">>> END\r";
}

TEST(Rot47Test, TurnsThePrintableRangeAndIsItsOwnInverse) {
  EXPECT_EQ(rot47("JOHN DOE"), "y~w} s~t");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(rot47(rot47(all)), all);
  EXPECT_EQ(rot47(std::string("\x01 \x7f\xff", 4)), std::string("\x01 \x7f\xff", 4));
}

TEST(PostTest, ABodyWrittenReadsBackToItsFields) {
  const PostFields f{"JOHN DOE", "The Kestrel's Nest", "12/21/26", "07:04p", "Anytown, ST",
                     "DOS",      "bbs.example.org:23"};
  const std::string body = postBody(f);
  EXPECT_TRUE(body.starts_with(">>> BEGIN\ry~w} s~t\r"));
  EXPECT_TRUE(body.ends_with(">>> END\r"));
  const PostReading r = readPost(postWith(body), kNow, 0);
  ASSERT_TRUE(r.call) << dropReasonText(r.reason);
  EXPECT_EQ(r.call->fields.alias, f.alias);
  EXPECT_EQ(r.call->fields.board, f.board);
  EXPECT_EQ(r.call->fields.date, f.date);
  EXPECT_EQ(r.call->fields.time, f.time);
  EXPECT_EQ(r.call->fields.location, f.location);
  EXPECT_EQ(r.call->fields.system, f.system);
  EXPECT_EQ(r.call->fields.address, f.address);
  EXPECT_EQ(r.call->msgid, "21:1/100 00000001");
}

// The times and dates writers put in the post, and how they show.
TEST(PostTest, TimesAndDatesOfEveryWriterShowAlike) {
  struct Case {
    std::string date, time, shownDate, shownTime;
  };
  for (const Case& c : {Case{"12/21/26", "07:04a", "12/21/26", "07:04a"},
                        Case{"12/21/26", "7:04am", "12/21/26", "07:04a"},
                        Case{"12/21/26", "8:50 pm", "12/21/26", "08:50p"},
                        Case{"12/21/26", "8:50 P.M.", "12/21/26", "08:50p"},
                        Case{"12/21/26", "12:00a", "12/21/26", "12:00a"},
                        Case{"12/21/26", "12:30p", "12/21/26", "12:30p"},
                        Case{"12/21/26", "19:04", "12/21/26", "07:04p"},
                        Case{"12/21/2026", "00:05", "12/21/26", "12:05a"},
                        Case{"12-21-26", "07:04p", "12/21/26", "07:04p"},
                        Case{"21/12/26", "07:04p", "12/21/26", "07:04p"},
                        Case{"02/29/24", "07:04p", "02/29/24", "07:04p"}}) {
    const PostReading r =
        readPost(postWith(block({"A", "B", c.date, c.time, "L", "S", "host"})), kNow, 0);
    ASSERT_TRUE(r.call) << c.date << " " << c.time << ": " << dropReasonText(r.reason);
    EXPECT_EQ(r.call->fields.date, c.shownDate) << c.date;
    EXPECT_EQ(r.call->fields.time, c.shownTime) << c.time;
  }
}

TEST(PostTest, MalformedPostsAreDroppedWithTheirReason) {
  struct Case {
    std::string name;
    AreaMessage message;
    DropReason reason;
  };
  AreaMessage otherSender = postWith(block({"A", "B", "12/21/26", "07:04p", "L", "S", "h"}));
  otherSender.from = "Joe";
  AreaMessage otherSubject = otherSender;
  otherSubject.from = "IBBSLASTCALL";
  otherSubject.subject = "ibbslastcall";
  AreaMessage toSomeone = otherSubject;
  toSomeone.subject = "IBBSLASTCALL-DATA";
  toSomeone.to = "Sysop";
  for (const Case& c : {
           Case{"other sender", otherSender, DropReason::NotAPost},
           Case{"other subject", otherSubject, DropReason::NotAPost},
           Case{"to someone", toSomeone, DropReason::NotAPost},
           Case{"no begin", postWith("hello\rworld\r"), DropReason::NoBegin},
           Case{"six lines", postWith(block({"A", "B", "12/21/26", "07:04p", "L", "S"})),
                DropReason::TooFewLines},
           Case{"blank alias", postWith(block({"  ", "B", "12/21/26", "07:04p", "L", "S", "h"})),
                DropReason::NoAlias},
           Case{"blank board", postWith(block({"A", "", "12/21/26", "07:04p", "L", "S", "h"})),
                DropReason::NoBoard},
           Case{"no such day", postWith(block({"A", "B", "02/30/26", "07:04p", "L", "S", "h"})),
                DropReason::BadDate},
           Case{"words", postWith(block({"A", "B", "yesterday", "07:04p", "L", "S", "h"})),
                DropReason::BadDate},
           Case{"13 pm", postWith(block({"A", "B", "12/21/26", "13:04p", "L", "S", "h"})),
                DropReason::BadTime},
           Case{"minute 60", postWith(block({"A", "B", "12/21/26", "07:60p", "L", "S", "h"})),
                DropReason::BadTime},
           Case{"two days on", postWith(block({"A", "B", "12/23/26", "07:04p", "L", "S", "h"})),
                DropReason::FutureDate},
           Case{"header, no data", postWith("BEGIN\r" + rot47("epoch|alias|bbs") + "\rEND\r"),
                DropReason::TooFewLines},
           Case{"no epoch",
                postWith("BEGIN\r" + rot47("epoch|alias|bbs") + "\r" + rot47("soon|A|B") +
                         "\rEND\r"),
                DropReason::BadDate},
           // Numbers too long for any date, which the fuzzer found overflowing.
           Case{"long month",
                postWith(block({"A", "B", "99999999999/01/26", "07:04p", "L", "S", "h"})),
                DropReason::BadDate},
           Case{"long epoch",
                postWith("BEGIN\r" + rot47("epoch|alias|bbs") + "\r" +
                         rot47(std::string(30, '9') + "|A|B") + "\rEND\r"),
                DropReason::BadDate},
       }) {
    const PostReading r = readPost(c.message, kNow, 0);
    EXPECT_FALSE(r.call) << c.name;
    EXPECT_EQ(dropReasonKey(r.reason), dropReasonKey(c.reason)) << c.name;
  }
}

// The second layout names its fields in its first line, in any order; the
// client field (the caller's IP address) is never read.
TEST(PostTest, SecondLayoutTakesItsFieldsByNameAndNeverTheClient) {
  const std::string text = "BEGIN\r" + rot47("bbs|client|epoch|alias|url|city|country|system") +
                           "\r" +
                           rot47(
                               "Harbour|203.0.113.9|1797879000|Net Caller|h.example.net|"
                               "Springfield|US|Linux") +
                           "\rEND\r";
  const PostReading r = readPost(postWith(text), kNow, 3600);
  ASSERT_TRUE(r.call);
  EXPECT_EQ(r.call->layout, 2);
  EXPECT_EQ(r.call->fields.alias, "Net Caller");
  EXPECT_EQ(r.call->fields.board, "Harbour");
  EXPECT_EQ(r.call->fields.location, "Springfield, US");
  EXPECT_EQ(r.call->fields.address, "h.example.net");
  // 18:50 UTC shown at UTC+1.
  EXPECT_EQ(r.call->fields.date, "12/21/26");
  EXPECT_EQ(r.call->fields.time, "07:50p");
  for (const std::string* f : {&r.call->fields.alias, &r.call->fields.location,
                               &r.call->fields.system, &r.call->fields.address})
    EXPECT_EQ(f->find("203.0.113.9"), std::string::npos);
}

TEST(PostTest, AddressesOfCallersAreNeverKept) {
  for (const char* ip : {"198.51.100.23", "198.51.100.23:4312", "2001:db8::1", "[2001:db8::1]:23",
                         "::ffff:192.0.2.1"})
    EXPECT_TRUE(looksLikeIpAddress(ip)) << ip;
  for (const char* name :
       {"bbs.example.org:23", "Anytown, ST", "1.2.3", "10.0.0.256", "DOS 6.22", "cafe", "Linux"})
    EXPECT_FALSE(looksLikeIpAddress(name)) << name;
  EXPECT_EQ(cleanField("  a\tb\x01"
                       "c  ",
                       40),
            "abc");
  EXPECT_EQ(cleanField(std::string(50, 'x'), 40), std::string(40, 'x'));
  EXPECT_EQ(cleanField(" 10.1.2.3 ", 40), "");
}

// A quoted post keeps the quote on every line; a field that begins with
// "> " once scrambled ("m ...") is no quote.
TEST(PostTest, AQuotePrefixIsTakenFromTheBeginLine) {
  std::string quoted;
  for (const std::string& line :
       {std::string(">>> BEGIN"), rot47("m Smith"), rot47("B"), rot47("12/21/26"), rot47("07:04p"),
        rot47("L"), rot47("S"), rot47("h"), std::string(">>> END")})
    quoted += "> " + line + "\n";
  const PostReading q = readPost(postWith(quoted), kNow, 0);
  ASSERT_TRUE(q.call);
  EXPECT_EQ(q.call->fields.alias, "m Smith");
  const PostReading plain =
      readPost(postWith(block({"m Smith", "B", "12/21/26", "07:04p", "L", "S", "h"})), kNow, 0);
  ASSERT_TRUE(plain.call);
  EXPECT_EQ(plain.call->fields.alias, "m Smith");
}

}  // namespace
}  // namespace kestrel
