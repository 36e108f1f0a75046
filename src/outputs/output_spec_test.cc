#include "outputs/output_spec.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

bool sameSpec(const OutputSpec& a, const OutputSpec& b) {
  return a.fileName == b.fileName && a.color == b.color && a.clearScreen == b.clearScreen &&
         a.showNode == b.showNode && a.count == b.count && a.form == b.form &&
         a.collapseMinutes == b.collapseMinutes && a.stats == b.stats && a.days == b.days &&
         a.interbbs == b.interbbs;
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

}  // namespace
}  // namespace kestrel
