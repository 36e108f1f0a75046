#include "config/load_config.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "host/text_lines.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"

namespace kestrel {

namespace {

constexpr int kBadNameRow = 14;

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
void takeTranslation(ConfigLines& lines, const std::string& line) {
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos || comma < 11 || line.size() - comma - 1 < 4) return;
  if (++lines.translationCount > kMaxTranslations) {
    throw ConfigurationError{"Too many baud rate translations specified in KESTREL.CFG. Limit is" +
                             numberText(kMaxTranslations)};
  }
  BaudTranslation& pair = lines.translations[lines.translationCount - 1];
  pair.fromBaud = rateValue(std::string_view(line).substr(10, comma - 10));
  pair.toBaud = rateValue(std::string_view(line).substr(comma + 1));
  if (pair.fromBaud == 0 || pair.toBaud == 0 || pair.fromBaud == pair.toBaud) {
    pair = BaudTranslation{};
    --lines.translationCount;
  }
}

void takeLine(ConfigLines& lines, const std::string& written) {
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
    if (line.size() > 8)
      lines.bypassList = ReplaceChar(ReplaceChar(" " + line.substr(7) + " ", ",", " "), ";", " ");
  } else if (startsWith(line, "TRANSLATE=")) {
    takeTranslation(lines, line);
  } else if (startsWith(line, "WRITE=")) {
    if (++lines.outputCount > kMaxOutputs) {
      throw ConfigurationError{"Too many output files specified in KESTREL.CFG. Limit is" +
                               numberText(kMaxOutputs)};
    }
    const std::size_t start = line.find_first_not_of(' ', 6);
    lines.outputs[lines.outputCount] = start == std::string::npos ? "" : line.substr(start);
  }
}

// A path key's line, trimmed: present, long enough, and its first ":\" at
// columns 11 and 12. Gives the path from column 10 on.
std::string pathValue(const std::optional<std::string>& line, std::size_t minimum) {
  if (!line) throw ConfigurationError{std::string(kBadFormatMessage)};
  const std::string value = trimmed(*line);
  if (value.size() < minimum || value.find(":\\") != 10)
    throw ConfigurationError{std::string(kBadFormatMessage)};
  return value.substr(9);
}

}  // namespace

std::string locateConfig(Host& host, ServiceTally& services) {
  if (EntryExists(host, kConfigName)) return std::string(kConfigName);

  int drive = 0;
  SearchPathResult found;
  for (;;) {
    const CurrentDirectoryResult current = CurrentDirectory(host);
    drive = current.drive;
    if (current.eCode != 0)
      services.failed(current.eCode);
    else
      services.noted(0);
    found = SearchPath(host, kConfigName);
    if (found.eCode == 0) break;
    services.failed(found.eCode);
  }
  services.succeeded();

  std::string directory = upperCased(found.directory);
  directory.erase(directory.find_last_not_of(' ') + 1);
  if (directory.size() < 3 || directory[1] != ':' || directory[2] != '\\') {
    directory = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + directory;
  }
  if (directory.back() != '\\') directory += '\\';
  const std::string name = directory + std::string(kConfigName);
  if (!EntryExists(host, name)) {
    throw ConfigurationError{"Configuration file: KESTREL.CFG not found.  See documentation."};
  }
  return name;
}

ConfigLines readConfigLines(TextLines& text) {
  ConfigLines lines;
  while (!text.atEnd()) takeLine(lines, text.next());
  return lines;
}

ConfigLines readConfigLines(std::string_view content) {
  TextLines text(content);
  return readConfigLines(text);
}

Config checkSettings(Console& console, Host& host, const ConfigLines& lines) {
  Config config;
  config.bypassList = lines.bypassList;
  config.translations = lines.translations;
  config.translationCount = lines.translationCount;
  config.outputs = lines.outputs;
  config.outputCount = lines.outputCount;

  if (!lines.name || lines.name->size() < 10)
    throw ConfigurationError{std::string(kBadFormatMessage)};
  config.bbsName = trimmed(std::string_view(*lines.name).substr(8));

  config.nodeInfoPath = pathValue(lines.nodeInfo, 25);
  if (!EntryExists(host, config.nodeInfoPath))
    throw ConfigurationError{"NODEINFO.DAT not found.  Check KESTREL.CFG for correct path"};

  config.saveFilePath = pathValue(lines.saveFile, 15);
  config.outputs[0] = config.saveFilePath;
  if (!EntryExists(host, config.saveFilePath)) {
    config.saveFileMissing = true;
    console.showCentredAt(kNoticeRow, config.saveFilePath + " not found - it will be created.");
  }

  config.excludeText = lines.exclude.size() > 12 ? lines.exclude.substr(8) : "";
  return config;
}

void skipBadOutputNames(Console& console, Config& config) {
  for (int i = 0; i <= config.outputCount; ++i) {
    std::string& entry = config.outputs[i];
    if (entry.find(":\\") == 1) continue;
    console.clearBand(kBadNameRow, kBadNameRow + 1);
    const std::size_t blank = entry.find(' ');
    const std::string name =
        blank != std::string::npos && blank >= 1 ? entry.substr(0, blank) : entry;
    console.showCentredAt(kBadNameRow, name + " <-- BAD FILENAME - SKIPPING");
    console.timedPause(1);
    entry.clear();
  }
  console.clearBand(kBadNameRow, kBadNameRow + 1);
}

Config LoadConfig(Console& console, Host& host, ServiceTally& services) {
  const std::string name = locateConfig(host, services);
  Config config;
  // From the opening of the file to the end of its tests, any failure means
  // a badly formed file.
  try {
    TextLines text(host, name);
    config = checkSettings(console, host, readConfigLines(text));
  } catch (const RunFailure&) {
    throw ConfigurationError{std::string(kBadFormatMessage)};
  } catch (const std::bad_alloc&) {
    throw ConfigurationError{std::string(kBadFormatMessage)};
  } catch (const std::exception&) {
    throw ConfigurationError{std::string(kBadFormatMessage)};
  }
  skipBadOutputNames(console, config);
  return config;
}

}  // namespace kestrel
