// kestrel-node N [OPTION...]: runs KESTREL for board node N, with the
// board's paths from its settings file (or the file KESTREL_CONF names).
// Without options it is the run after a call: kestrel --unattended. With
// options they go to kestrel instead: kestrel-node 1 --check checks the
// board the way node 1 sees it.
#include <span>
#include <string>
#include <vector>

#include "host/directory_entries.h"
#include "host/program_start.h"
#include "host/standard_output.h"
#include "settings/board_settings.h"

namespace {

constexpr int kUsageStatus = 64;
constexpr int kSettingsStatus = 3;
/// A settings file is a few lines; anything far larger is not one.
constexpr std::size_t kSettingsLimit = 64 * 1024;

int refuse(const std::string& why, int status) {
  kestrel::writeStandardError("kestrel-node: " + why + "\n");
  return status;
}

/// The node from 1 to 255, written without a leading zero; 0 otherwise.
int nodeNumber(std::string_view text) {
  if (text.empty() || text.size() > 3 || text[0] < '1' || text[0] > '9') return 0;
  int node = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    node = node * 10 + (c - '0');
  }
  return node <= 255 ? node : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv + 1, argv + argc);
  const int node = arguments.empty() ? 0 : nodeNumber(arguments[0]);
  if (node == 0) {
    kestrel::writeStandardError("Usage: kestrel-node NODE [OPTION...]   (NODE from 1 to 255)\n");
    return kUsageStatus;
  }
  const std::string self = kestrel::ownProgramPath();
  // The settings come from the environment when a unit has read the file
  // with EnvironmentFile=, else from the file.
  if (kestrel::environmentValue("KESTREL_HOME").value_or("").empty()) {
    const std::string path =
        kestrel::boardSettingsPath(self, kestrel::environmentValue("KESTREL_CONF"));
    const auto text = kestrel::readSmallFile(path, kSettingsLimit);
    if (!text) return refuse("cannot read the board's settings in " + path, kSettingsStatus);
    for (const auto& [key, value] : kestrel::readBoardSettings(*text))
      kestrel::setEnvironmentValue(key, value);
  }
  const std::string home = kestrel::environmentValue("KESTREL_HOME").value_or("");
  if (home.empty())
    return refuse("KESTREL_HOME= is not set in the board's settings", kSettingsStatus);
  if (const int error = kestrel::changeDirectory(home))
    return refuse("cannot change to KESTREL_HOME=" + home + ": " + kestrel::errorText(error),
                  kSettingsStatus);

  std::vector<std::string> run = {"kestrel"};
  for (std::size_t i = 1; i < arguments.size(); ++i) run.emplace_back(arguments[i]);
  if (run.size() == 1) run.emplace_back("--unattended");
  kestrel::setEnvironmentValue("WCNODEID", std::to_string(node));
  // PATH is the DOS search path for KESTREL.CFG, so it is set for kestrel
  // alone, and kestrel is started by its full host path: the one installed
  // beside this program.
  const std::string dosPath = kestrel::environmentValue("KESTREL_DOS_PATH").value_or("");
  kestrel::setEnvironmentValue("PATH", dosPath.empty() ? "C:\\" : dosPath);
  const std::string kestrel = self.substr(0, self.rfind('/') + 1) + "kestrel";
  const int error = kestrel::replaceProcess(kestrel, run);
  return refuse("cannot start " + kestrel + ": " + kestrel::errorText(error), 127);
}
