#include "setup/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel {
namespace {

CommandLine read(std::vector<const char*> args) {
  return readCommandLine(args);
}

TEST(OptionsTest, TheFirstModeDecidesAndAnUnknownOptionAnywhereRefuses) {
  EXPECT_EQ(read({}).mode, Mode::Run);
  EXPECT_EQ(read({"/X", "C:\\WC"}).mode, Mode::Run);  // not options: ignored
  EXPECT_EQ(read({"--check", "--help"}).mode, Mode::Check);
  const CommandLine show = read({"--show", "--check", "--version"});
  EXPECT_EQ(show.mode, Mode::Show);  // a file name may start with "-"
  EXPECT_EQ(show.showFile, "--check");
  const CommandLine unattended = read({"--unattended"});
  EXPECT_EQ(unattended.mode, Mode::Run);
  EXPECT_TRUE(unattended.unattended);

  const CommandLine typo = read({"--check", "--chek"});
  EXPECT_EQ(typo.mode, Mode::Usage);
  EXPECT_EQ(usageText(typo).rfind("kestrel: unknown option --chek\nUsage: kestrel", 0), 0u);
  const CommandLine bare = read({"--show"});
  EXPECT_EQ(bare.mode, Mode::Usage);
  EXPECT_EQ(usageText(bare).rfind("kestrel: --show needs the name of a bulletin file\n", 0), 0u);
  // A control byte in the refused argument never reaches the terminal raw.
  EXPECT_EQ(usageText(read({"-\x1b[2J"})).find('\x1b'), std::string::npos);
}

TEST(OptionsTest, ForgetTakesTheNameThatFollowsAndYesInAnyPlace) {
  const CommandLine forget = read({"--yes", "--forget", "-Mary Smith-", "--unattended"});
  EXPECT_EQ(forget.mode, Mode::Forget);
  EXPECT_EQ(forget.forgetName, "-Mary Smith-");  // a name may start with "-"
  EXPECT_TRUE(forget.yes);
  EXPECT_TRUE(forget.unattended);
  EXPECT_FALSE(read({"--forget", "JOHN"}).yes);
  EXPECT_EQ(read({"--rebuild"}).mode, Mode::Rebuild);
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--forget"}, std::vector<const char*>{"--forget", "  "}}) {
    const CommandLine line = read(args);
    EXPECT_EQ(line.mode, Mode::Usage);
    EXPECT_EQ(usageText(line).rfind("kestrel: --forget needs the caller's name\n", 0), 0u);
  }
}

// "--" ends the options, as in every POSIX tool: a wrapper that passes it
// still runs, and what follows it is never read as an option.
TEST(OptionsTest, DoubleDashEndsTheOptions) {
  const struct {
    std::vector<const char*> args;
    Mode mode;
    bool unattended;
  } cases[] = {
      {{"--"}, Mode::Run, false},
      {{"--", "--chek"}, Mode::Run, false},
      {{"--", "--check"}, Mode::Run, false},
      {{"--unattended", "--", "-x"}, Mode::Run, true},
      {{"--check", "--", "--nonsense"}, Mode::Check, false},
      {{"--chek", "--"}, Mode::Usage, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = read(c.args);
    EXPECT_EQ(line.mode, c.mode) << c.args.size();
    EXPECT_EQ(line.unattended, c.unattended) << c.args.size();
  }
  EXPECT_EQ(read({"--show", "--", "x"}).showFile, "--");  // --show's file comes first
}

TEST(OptionsTest, HelpListsEveryOptionOfTheTable) {
  const std::string help = optionsHelp();
  for (const char* name : {"--help", "-h", "--version", "--check", "--show FILE", "--unattended",
                           "--rebuild", "--forget NAME", "--yes"})
    EXPECT_NE(help.find("  " + std::string(name) + " "), std::string::npos) << name;
  EXPECT_NE(help.find("\n                touching nothing;"), std::string::npos) << help;
}

}  // namespace
}  // namespace kestrel
