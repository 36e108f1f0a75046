#include "outputs/output_spec.h"

#include <gtest/gtest.h>

#include <string>

#include "host/run_failure.h"

namespace kestrel {
namespace {

bool sameSpec(const OutputSpec& a, const OutputSpec& b) {
  return a.fileName == b.fileName && a.color == b.color && a.clearScreen == b.clearScreen &&
         a.showNode == b.showNode && a.count == b.count && a.form == b.form &&
         a.collapseMinutes == b.collapseMinutes && a.content == b.content && a.days == b.days;
}

// The table --check reads is the writer's: every switch in it changes what
// an entry gives, in any letter case, and only after a blank.
TEST(OutputSpecTest, EverySwitchOfTheTableIsOneTheWriterKnows) {
  const OutputSpec plain = outputSpecFor("C:\\WC\\BULL\\A.BBS /", 1);
  for (std::string_view name : kOutputSwitches) {
    std::string written(name);
    if (written.back() == '=') written += "5";
    EXPECT_FALSE(sameSpec(outputSpecFor("C:\\WC\\BULL\\A.BBS " + written, 1), plain)) << name;
    std::string small = written;
    for (char& c : small) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_FALSE(sameSpec(outputSpecFor("C:\\WC\\BULL\\A.BBS " + small, 1), plain)) << small;
    EXPECT_TRUE(sameSpec(outputSpecFor("C:\\WC\\BULL\\A.BBS" + written, 1),
                         OutputSpec{.fileName = "C:\\WC\\BULL\\A.BBS" + written}))
        << name;
  }
}

// The number switches share one range rule: beyond 16 bits the run fails
// at the entry, within them a number outside the switch's range gives its
// default. The first content and the first form switch written count.
TEST(OutputSpecTest, NumbersOutsideTheirRangeAndSwitchesOfOneKind) {
  struct Case {
    const char* switches;
    int count, days, collapse;
    OutputContent content;
    OutputForm form;
  } cases[] = {
      {"/COLLAPSE=30", 300, 30, 30, OutputContent::LastCallers, OutputForm::Bulletin},
      {"/COLLAPSE=10080 /COUNT=0", 300, 30, 10080, OutputContent::LastCallers,
       OutputForm::Bulletin},
      {"/COLLAPSE=10081", 300, 30, 0, OutputContent::LastCallers, OutputForm::Bulletin},
      {"/COLLAPSE=-5 /DAYS=3661", 300, 30, 0, OutputContent::LastCallers, OutputForm::Bulletin},
      {"/COLLAPSE=32767", 300, 30, 0, OutputContent::LastCallers, OutputForm::Bulletin},
      {"/HTML /JSON", 300, 30, 0, OutputContent::LastCallers, OutputForm::Html},
      {"/JSON /HTML", 300, 30, 0, OutputContent::LastCallers, OutputForm::Json},
      {"/STATS /HTML /JSON", 300, 30, 0, OutputContent::Stats, OutputForm::Html},
      {"/JSON /STATS /HTML", 300, 30, 0, OutputContent::Stats, OutputForm::Json},
  };
  for (const Case& c : cases) {
    const OutputSpec s = outputSpecFor(std::string("C:\\A.BBS ") + c.switches, 1);
    EXPECT_EQ(s.count, c.count) << c.switches;
    EXPECT_EQ(s.days, c.days) << c.switches;
    EXPECT_EQ(s.collapseMinutes, c.collapse) << c.switches;
    EXPECT_EQ(s.content, c.content) << c.switches;
    EXPECT_EQ(s.form, c.form) << c.switches;
  }
  for (const char* overflow :
       {"/COLLAPSE=32768", "/COLLAPSE=-32769", "/COUNT=40000", "/DAYS=99999"}) {
    try {
      outputSpecFor(std::string("C:\\A.BBS ") + overflow, 1);
      ADD_FAILURE() << overflow << " raised no failure";
    } catch (const RunFailure& f) {
      EXPECT_EQ(f.number, kFailOverflow) << overflow;
    }
  }
}

}  // namespace
}  // namespace kestrel
