#include "setup/options.h"

#include <array>

#include "host/ascii_text.h"
#include "setup/check_report.h"

namespace kestrel {

namespace {

struct OptionRule {
  std::string_view name;
  Mode mode;                 ///< Run for an option that only changes how a run goes
  std::string_view operand;  ///< what the argument after it is ("" for none)
  std::string_view help;     ///< lines after the name's column, "\n" between them
};

// Every option kestrel knows. A new one is one more line here.
constexpr std::array<OptionRule, 9> kOptions = {{
    {"--help", Mode::Help, "", "show this text"},
    {"-h", Mode::Help, "", "the same"},
    {"--version", Mode::Version, "", "show the version"},
    {"--check", Mode::Check, "",
     "look at the setup as a run on this node would find it,\ntouching nothing; exit 0 when "
     "nothing is FAIL, 1 when\na run would not write its outputs or would\nleave something out"},
    {"--show", Mode::Show, "FILE",
     "show a bulletin (a host path, or C:\\... through the drive\nmapping) as callers see it, a "
     "screenful at a time on a\nterminal; exit 1 when it cannot be read"},
    {"--unattended", Mode::Run, "",
     "a run nobody watches (a hand-off, a service): no timed\npause and no key read; the screen "
     "and the lock wait\nas ever"},
    {"--rebuild", Mode::Rebuild, "",
     "write every output again from the save file and the call\nlog (after a KESTREL.CFG change "
     "or a restored backup),\nunder the lock; list what was rewritten"},
    {"--forget", Mode::Forget, "NAME",
     "remove every call of the caller NAME (letter case aside)\nfrom the save file and the call "
     "log, then rebuild every\noutput; asks first, showing what goes"},
    {"--yes", Mode::Run, "", "--forget asks nothing"},
}};

constexpr std::size_t kNameColumn = 16;

CommandLine usageError(std::string_view argument) {
  CommandLine line;
  line.mode = Mode::Usage;
  line.refused = argument;
  return line;
}

const OptionRule* ruleFor(std::string_view argument) {
  for (const OptionRule& rule : kOptions)
    if (rule.name == argument) return &rule;
  return nullptr;
}

}  // namespace

CommandLine readCommandLine(std::span<const char* const> arguments) {
  CommandLine line;
  bool decided = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // "--" ends the options: whatever follows is an argument, ignored as
    // every argument is.
    if (argument == "--") break;
    if (argument.empty() || argument[0] != '-') continue;
    const OptionRule* rule = ruleFor(argument);
    if (!rule) return usageError(argument);
    if (rule->name == "--unattended") line.unattended = true;
    if (rule->name == "--yes") line.yes = true;
    if (!rule->operand.empty()) {
      if (i + 1 >= arguments.size()) return usageError(argument);
      const std::string_view operand = arguments[i + 1];
      if (rule->mode == Mode::Forget && trimmed(operand).empty()) return usageError(argument);
      if (!decided) (rule->mode == Mode::Forget ? line.forgetName : line.showFile) = operand;
      ++i;
    }
    if (!decided && rule->mode != Mode::Run) {
      line.mode = rule->mode;
      decided = true;
    }
  }
  return line;
}

std::string optionsHelp() {
  std::string text;
  for (const OptionRule& rule : kOptions) {
    std::string head = "  " + std::string(rule.name) +
                       (rule.operand.empty() ? "" : " " + std::string(rule.operand));
    std::string_view help = rule.help;
    bool first = true;
    while (!help.empty() || first) {
      const std::size_t end = help.find('\n');
      head.resize(kNameColumn, ' ');
      text +=
          (first ? head : std::string(kNameColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
      help = end == std::string_view::npos ? "" : help.substr(end + 1);
      first = false;
    }
  }
  return text;
}

std::string usageText(const CommandLine& line) {
  std::string text;
  if (line.refused == "--show")
    text = "kestrel: --show needs the name of a bulletin file\n";
  else if (line.refused == "--forget")
    text = "kestrel: --forget needs the caller's name\n";
  else
    text = "kestrel: unknown option " + hostText(line.refused) + "\n";
  text +=
      "Usage: kestrel [--unattended]\n"
      "       kestrel --check\n"
      "       kestrel --show FILE\n"
      "       kestrel --rebuild\n"
      "       kestrel --forget NAME [--yes]\n"
      "       kestrel --help | --version\n";
  return text;
}

}  // namespace kestrel
