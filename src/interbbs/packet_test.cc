#include "interbbs/packet.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

unsigned word(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

PacketMessage message() {
  return {.from = {1, 2, 3, 0},
          .to = {1, 2, 1, 0},
          .password = "SECRETPASS",
          .when = {2026, 12, 21, 19, 4, 0},
          .area = "FSX_DAT",
          .fromName = "ibbslastcall",
          .toName = "All",
          .subject = "ibbslastcall-data",
          .msgid = "1:2/3 0badcafe",
          .program = "KESTREL 1.13",
          .originText = "The Kestrel's Nest",
          .body = ">>> BEGIN\r>>> END\r"};
}

TEST(PacketTest, HeaderAndPackedMessageStandWhereReadersLook) {
  const std::string b = packetBytes(message());
  EXPECT_EQ(word(b, 0), 3u);     // origin node
  EXPECT_EQ(word(b, 2), 1u);     // destination node
  EXPECT_EQ(word(b, 4), 2026u);  // year
  EXPECT_EQ(word(b, 6), 11u);    // month, from 0
  EXPECT_EQ(word(b, 18), 2u);    // packet type
  EXPECT_EQ(b.substr(26, 8), "SECRETPA");
  EXPECT_EQ(word(b, 40), 0x0100u);  // capability word's copy, bytes swapped
  EXPECT_EQ(word(b, 44), 0x0001u);
  EXPECT_EQ(word(b, 46), 1u);  // origin zone
  EXPECT_EQ(word(b, 58), 2u);  // the packed message's type
  EXPECT_EQ(b.substr(72, 20), std::string("21 Dec 26  19:04:00\0", 20));
  EXPECT_NE(b.find("AREA:FSX_DAT\r\x01MSGID: 1:2/3 0badcafe\r"), std::string::npos);
  EXPECT_NE(b.find(" * Origin: The Kestrel's Nest (1:2/3)\rSEEN-BY: 2/1 3\r\x01PATH: 2/3\r"),
            std::string::npos);
  EXPECT_TRUE(b.ends_with(std::string("\0\0\0", 3)));
}

TEST(PacketTest, APointSendsAsNetMinusOneWithItsNetBeside) {
  PacketMessage m = message();
  m.from.point = 7;
  m.password = "";
  const std::string b = packetBytes(m);
  EXPECT_EQ(word(b, 20), 0xFFFFu);
  EXPECT_EQ(word(b, 38), 2u);
  EXPECT_EQ(word(b, 50), 7u);
  EXPECT_EQ(b.substr(26, 8), std::string(8, '\0'));
  EXPECT_NE(b.find("(1:2/3.7)"), std::string::npos);
}

TEST(PacketTest, TheOriginLineStaysWithinItsWidth) {
  const std::string line = originLine(std::string(100, 'x'), {21, 65535, 65535, 65535});
  EXPECT_EQ(line.size(), 79u);
  EXPECT_TRUE(line.ends_with("x (21:65535/65535.65535)"));
  EXPECT_EQ(originLine("Short", {1, 2, 3, 0}), " * Origin: Short (1:2/3)");
}

}  // namespace
}  // namespace kestrel
