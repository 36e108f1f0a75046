#include "outputs/forms.h"

#include <gtest/gtest.h>

#include <string>

#include "host/fake_host.h"
#include "outputs/output_bytes.h"

namespace kestrel {
namespace {

// Every row's bytes begin with the first bytes the table gives for it, and
// of all the rows whose first bytes they have, its own names the most: what
// --show says of a file is what the writer made of it.
TEST(FormsTest, EveryFormIsKnownByTheFirstBytesOfItsRow) {
  FakeHost host("/nonexistent");
  Config config;
  config.bbsName = "The Table Board";
  CallerHistory history{};
  history[0] = "05/14  9:05pm     1  2400 \xB3 JOHN DOE                  Anytown, ST              ";
  for (const FormRow& row : formRows()) {
    std::string entry = "C:\\OUT.TXT ";
    for (const ContentSwitch& s : kContentSwitches)
      if (s.content == row.content) entry += std::string(s.name) + " ";
    for (const FormSwitch& s : kFormSwitches)
      if (s.form == row.form) entry += s.name;
    config.outputs[1] = entry;
    config.outputCount = 1;
    const std::vector<OutputEntry> entries = outputEntries(config);
    ASSERT_EQ(&formRow(*entries[1].parsed), &row) << entry;
    OutputSources sources(host, config, history, entries);
    std::string head = outputBytes(entries[1], config, sources).substr(0, 64);
    for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const FormRow* named = nullptr;
    for (const FormRow& other : formRows()) {
      if (!other.firstBytes.empty() && head.starts_with(other.firstBytes) &&
          (!named || other.firstBytes.size() > named->firstBytes.size()))
        named = &other;
    }
    EXPECT_EQ(named, row.firstBytes.empty() ? nullptr : &row) << entry << "\n" << head;
    EXPECT_EQ(row.switches.empty(),
              row.content == OutputContent::LastCallers && row.form == OutputForm::Bulletin)
        << entry;
  }
}

}  // namespace
}  // namespace kestrel
