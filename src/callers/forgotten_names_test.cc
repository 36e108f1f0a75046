#include "callers/forgotten_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/fake_host.h"
#include "host/files.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(ForgottenNamesTest, TheHashIsSipHash24) {
  // The reference vectors of SipHash-2-4: key 00 01 .. 0f, message 00 01 ..
  const std::array<std::uint64_t, 2> key = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string message;
  for (char c = 0; c < 15; ++c) message += c;
  EXPECT_EQ(sipHash24(key, ""), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(sipHash24(key, message.substr(0, 8)), 0x93f5f5799a932462ULL);
  EXPECT_EQ(sipHash24(key, message), 0xa129ca6149be45e5ULL);
}

TEST(ForgottenNamesTest, ANameIsRememberedAsTheBoardFoldsIt) {
  struct Case {
    std::string remembered, asked;
    bool forgotten;
  };
  const std::vector<Case> cases = {
      {"JOHN DOE", "john doe", true},
      {"John Doe  ", "JOHN DOE", true},  // trailing blanks
      {"JOHN DOE", "JOHN DOES", false},
      {"JOHN DOE", "JOHNDOE", false},
      // MARY ÄBERG as a DOS program and a UTF-8 terminal give it.
      {"MARY \x8E"
       "BERG",
       "mary \xC3\x84"
       "berg",
       true},
      // ä is not Ä: letters from 128 up are not folded.
      {"MARY \x8E"
       "BERG",
       "MARY \x84"
       "BERG",
       false},
      {"JOHN DOE", "", false},
  };
  for (const Case& c : cases) {
    ForgottenNames memory;
    memory.salt = {1, 2};
    EXPECT_TRUE(rememberForgotten(memory, c.remembered));
    EXPECT_FALSE(rememberForgotten(memory, c.remembered)) << "remembered twice";
    EXPECT_EQ(isForgotten(memory, c.asked), c.forgotten) << c.remembered << " / " << c.asked;
  }
  ForgottenNames memory;
  EXPECT_FALSE(rememberForgotten(memory, "   "));
  EXPECT_TRUE(memory.hashes.empty());
}

TEST(ForgottenNamesTest, EachBoardHasItsOwnKeyAndTheFileHoldsNoName) {
  TempDir dir;
  FakeHost host(dir.path());
  ForgottenNames one = newForgotten(host), other = newForgotten(host);
  EXPECT_NE(one.salt, other.salt);
  EXPECT_NE(forgottenHash(one, "JOHN DOE"), forgottenHash(other, "JOHN DOE"));
  rememberForgotten(one, "JOHN DOE");
  rememberForgotten(one, "Mary Roe");
  const std::string text = forgottenText(one);
  for (const char* form : {"JOHN", "john", "DOE", "ROE", "Roe"})
    EXPECT_EQ(text.find(form), std::string::npos) << form;

  // Written and read back through the board's files.
  ReplacedFile file(host, "KESTREL.FGT", true);
  file.write(text);
  file.commit();
  const ForgottenFile back = loadForgotten(host, "KESTREL.FGT");
  ASSERT_TRUE(back.exists && back.memory);
  EXPECT_EQ(back.memory->salt, one.salt);
  EXPECT_EQ(back.memory->hashes, one.hashes);
  EXPECT_TRUE(isForgotten(*back.memory, "mary roe"));
  EXPECT_FALSE(isForgotten(*back.memory, "SUE SMITH"));
  EXPECT_FALSE(loadForgotten(host, "NONE.FGT").exists);
  EXPECT_EQ(forgottenNamesName("C:\\WC\\KESTREL.SAV"), "C:\\WC\\KESTREL.FGT");
}

TEST(ForgottenNamesTest, AFileThatIsNoWholeMemoryIsRefused) {
  ForgottenNames memory;
  memory.salt = {0x0123456789abcdefULL, 0xfedcba9876543210ULL};
  rememberForgotten(memory, "JOHN DOE");
  rememberForgotten(memory, "MARY ROE");
  const std::string good = forgottenText(memory);
  ASSERT_TRUE(parsedForgotten(good));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"empty", ""},
      {"cut in the last line", good.substr(0, good.size() - 3)},
      {"cut after a name", good.substr(0, good.rfind("END"))},
      {"a count that is not the names'", replaced("END\t2", "END\t3")},
      {"another program's first line", replaced("KESTREL FORGOTTEN", "SOMEONE ELSE'S")},
      {"a key too short", replaced("KEY\t0123", "KEY\t")},
      {"a hash that is no number", replaced("NAME\t", "NAME\tzz")},
      {"a name in the clear", replaced("NAME\t", "JOHN DOE\r\nNAME\t")},
      {"LF line ends",
       [&] {
         std::string text = good;
         std::erase(text, '\r');
         return text;
       }()},
  };
  for (const auto& [what, text] : refused) EXPECT_FALSE(parsedForgotten(text)) << what;

  TempDir dir;
  FakeHost host(dir.path());
  writeFile(dir.at("KESTREL.FGT"), "ANOTHER PROGRAM'S FILE\r\n");
  const ForgottenFile foreign = loadForgotten(host, "KESTREL.FGT");
  EXPECT_TRUE(foreign.exists);
  EXPECT_FALSE(foreign.memory);
}

}  // namespace
}  // namespace kestrel
