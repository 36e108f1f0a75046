#include "config/load_config.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "errors/failure_handlers.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "host/text_lines.h"
#include "run/exits.h"
#include "run/run_state.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

constexpr std::string_view kConfigName = "KESTREL.CFG";
constexpr std::string_view kBadFormat =
    "Configuration file: KESTREL.CFG bad format. See documentation.";

// The lines that were kept while the file was read, before they are tested.
struct ConfigLines {
  std::optional<std::string> name;      // as written
  std::optional<std::string> nodeInfo;  // upper-cased
  std::optional<std::string> saveFile;  // upper-cased
  std::string exclude;                  // upper-cased
  int pairCount = 0;
};

// The file's name: KESTREL.CFG in the current directory, or the directory
// where the search along PATH found it.
std::string locateConfig(Run& run) {
  int count = 0;
  CountMatches(run.host, kConfigName, count);
  if (count > 0) return std::string(kConfigName);

  int drive = 0;
  std::string buffer;
  for (;;) {
    std::string unused;
    CurrentDirectory(run.host, 1, drive, unused, run.eCode);
    if (run.eCode != 0) countServiceFailure(run);
    buffer.assign(67, ' ');
    SearchPath(run.host, kConfigName, 0, buffer, run.eCode);
    if (run.eCode == 0) break;
    countServiceFailure(run);
  }
  run.serviceFailureCount = 0;

  std::string directory = upperCased(buffer.substr(0, buffer.find('\0')));
  directory.erase(directory.find_last_not_of(' ') + 1);
  if (directory.size() < 3 || directory[1] != ':' || directory[2] != '\\') {
    directory = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + directory;
  }
  if (directory.back() != '\\') directory += '\\';
  const std::string name = directory + std::string(kConfigName);
  CountMatches(run.host, name, count);
  if (count < 1) {
    ConfigurationErrorExit(run, "Configuration file: KESTREL.CFG not found.  See documentation.");
  }
  return name;
}

// A rate of a TRANSLATE= line: the text's value rounded to a 32-bit integer.
std::int32_t rateValue(std::string_view text) {
  const auto value = roundedValue(numericValue(text));
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    raiseFailure(kFailOverflow);
  }
  return static_cast<std::int32_t>(*value);
}

// TRANSLATE=reported,shown: taken when at least one character stands
// between "=" and the first comma and four or more follow it.
void takeTranslation(Run& run, ConfigLines& lines, const std::string& line) {
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos || comma < 11 || line.size() - comma - 1 < 4) return;
  if (++lines.pairCount > kMaxTranslations) {
    ConfigurationErrorExit(run,
                           "Too many baud rate translations specified in KESTREL.CFG. Limit is" +
                               numberText(kMaxTranslations));
  }
  BaudTranslation& pair = run.config.translations[lines.pairCount - 1];
  pair.fromBaud = rateValue(std::string_view(line).substr(10, comma - 10));
  pair.toBaud = rateValue(std::string_view(line).substr(comma + 1));
  if (pair.fromBaud == 0 || pair.toBaud == 0 || pair.fromBaud == pair.toBaud) {
    pair = BaudTranslation{};
    --lines.pairCount;
  }
}

void takeLine(Run& run, ConfigLines& lines, const std::string& written) {
  Config& config = run.config;
  if (startsWith(written, "BBSNAME=")) {
    lines.name = written;
    return;
  }
  const std::string line = upperCased(written);
  if (startsWith(line, "NODEINFO=")) {
    lines.nodeInfo = line;
  } else if (startsWith(line, "SAVEFILE=")) {
    lines.saveFile = line;
  } else if (startsWith(line, "EXCLUDE=")) {
    lines.exclude = line;
  } else if (startsWith(line, "BYPASS=")) {
    if (line.size() > 8) {
      config.bypassList = " " + line.substr(7) + " ";
      ReplaceChar(config.bypassList, ",", " ");
      ReplaceChar(config.bypassList, ";", " ");
    }
  } else if (startsWith(line, "TRANSLATE=")) {
    takeTranslation(run, lines, line);
  } else if (startsWith(line, "WRITE=")) {
    if (++config.outputCount > kMaxOutputs) {
      ConfigurationErrorExit(run, "Too many output files specified in KESTREL.CFG. Limit is" +
                                      numberText(kMaxOutputs));
    }
    const std::size_t start = line.find_first_not_of(' ', 6);
    config.outputs[config.outputCount] = start == std::string::npos ? "" : line.substr(start);
  }
}

// A path key's line, trimmed: present, long enough, and its first ":\" at
// columns 11 and 12. Gives the path from column 10 on.
std::string pathValue(Run& run, const std::optional<std::string>& line, std::size_t minimum) {
  if (!line) ConfigurationErrorExit(run, kBadFormat);
  const std::string value = trimmed(*line);
  if (value.size() < minimum || value.find(":\\") != 10) ConfigurationErrorExit(run, kBadFormat);
  return value.substr(9);
}

void testSettings(Run& run, const ConfigLines& lines) {
  Config& config = run.config;
  if (!lines.name || lines.name->size() < 10) ConfigurationErrorExit(run, kBadFormat);
  config.bbsName = trimmed(std::string_view(*lines.name).substr(8));

  config.nodeInfoPath = pathValue(run, lines.nodeInfo, 25);
  int count = 0;
  CountMatches(run.host, config.nodeInfoPath, count);
  if (count < 1) {
    ConfigurationErrorExit(run, "NODEINFO.DAT not found.  Check KESTREL.CFG for correct path");
  }

  config.saveFilePath = pathValue(run, lines.saveFile, 15);
  config.outputs[0] = config.saveFilePath;
  CountMatches(run.host, config.saveFilePath, count);
  if (count < 1) {
    config.saveFileMissing = true;
    showCentredAt(run, 22, config.saveFilePath + " not found - it will be created.");
  }

  config.excludeText = lines.exclude.size() > 12 ? lines.exclude.substr(8) : "";
}

// Drops every output whose name does not begin with a drive, ":" and "\",
// showing each one for a second.
void skipBadOutputNames(Run& run) {
  Config& config = run.config;
  for (int i = 0; i <= config.outputCount; ++i) {
    std::string& entry = config.outputs[i];
    if (entry.find(":\\") == 1) continue;
    clearBand(run, 14, 15);
    const std::size_t blank = entry.find(' ');
    const std::string name =
        blank != std::string::npos && blank >= 1 ? entry.substr(0, blank) : entry;
    showCentredAt(run, 14, name + " <-- BAD FILENAME - SKIPPING");
    pause(run, 1);
    entry.clear();
  }
  clearBand(run, 14, 15);
}

}  // namespace

void LoadConfig(Run& run) {
  const std::string name = locateConfig(run);

  // From here to the end of the tests any failure is a badly formed file.
  run.handler = FailureHandler::Configuration;
  const std::string content = readWholeFile(run.host, name);
  ConfigLines lines;
  run.config.outputCount = 0;
  TextLines text(content);
  while (!text.atEnd()) takeLine(run, lines, text.next());
  run.config.translationCount = lines.pairCount;
  testSettings(run, lines);
  run.handler = FailureHandler::RunTime;

  skipBadOutputNames(run);
}

}  // namespace kestrel
