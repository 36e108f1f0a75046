// The command line: the few options kestrel knows, in one table, and the
// usage error for anything else that looks like an option.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrel {

/// What the command line asks for.
enum class Mode {
  Run,      ///< the run after a call (no option, or only --unattended)
  Help,     ///< --help, -h
  Version,  ///< --version
  Check,    ///< --check
  Show,     ///< --show FILE
  Rebuild,  ///< --rebuild: every output from the stored calls
  Forget,   ///< --forget NAME: every call of a caller removed
  Usage,    ///< an unknown option, or --show without a file: status 64
};

/// The exit status of a command line kestrel does not understand (the
/// status BSD's sysexits.h calls EX_USAGE).
inline constexpr int kUsageStatus = 64;

struct CommandLine {
  Mode mode = Mode::Run;
  bool unattended = false;  ///< --unattended: the run waits for no key
  std::string showFile;     ///< --show's file
  std::string forgetName;   ///< --forget's name
  bool yes = false;         ///< --yes: --forget asks nothing
  std::string refused;      ///< the argument that made it a usage error
};

/// Reads the arguments after the program's name. The first mode option
/// decides; an argument that does not start with "-" is ignored (a board's
/// batch file may pass some), one that does and is no option of the table
/// is a usage error, wherever it stands before "--", which ends the options.
CommandLine readCommandLine(std::span<const char* const> arguments);

/// The short usage text for standard error, naming what was refused.
std::string usageText(const CommandLine& line);

/// The options and what each one does, for --help.
std::string optionsHelp();

}  // namespace kestrel
