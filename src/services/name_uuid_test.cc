#include "services/name_uuid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace kestrel {
namespace {

std::string hex(const std::array<std::uint8_t, 20>& d) {
  std::string out;
  for (std::uint8_t b : d) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    out += h;
  }
  return out;
}

// FIPS 180-4's examples, one of them over two blocks, and a message whose
// length fills the first block's padding exactly.
TEST(NameUuidTest, Sha1OfTheStandardsExamples) {
  EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(sha1(std::string(55, 'a'))), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  EXPECT_EQ(hex(sha1(std::string(64, 'a'))), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(NameUuidTest, TheSameNameGivesTheSameVersionFiveUuid) {
  const std::string a = nameUuidUrn("feed The Board C:\\WC\\WWW\\LAST.XML");
  EXPECT_EQ(a, nameUuidUrn("feed The Board C:\\WC\\WWW\\LAST.XML"));
  EXPECT_NE(a, nameUuidUrn("feed The Board C:\\WC\\WWW\\LAST2.XML"));
  EXPECT_TRUE(std::regex_match(
      a,
      std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a;
  // The UUIDs another implementation of RFC 9562 makes of the same names in
  // the same namespace, one of them over two blocks of SHA-1.
  EXPECT_EQ(nameUuidUrn("feed\nThe Board\nLAST.XML"),
            "urn:uuid:b0642df4-a256-5a04-8991-4b176086b3c4");
  EXPECT_EQ(nameUuidUrn("call\nThe Board\n3\n2026-12-25\n14:03\nJOHN SMITH" + std::string(60, 'x')),
            "urn:uuid:a9536da7-c0b1-5ce2-aff4-4370449cf528");
}

}  // namespace
}  // namespace kestrel
