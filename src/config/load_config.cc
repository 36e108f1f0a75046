#include "config/load_config.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/likely_name.h"
#include "host/run_failure.h"
#include "host/text_lines.h"
#include "interbbs/ftn_address.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"

namespace kestrel {

namespace {

// The shortest lines the tests accept: a name line of 10 characters, a
// NODEINFO= line of 25 and a SAVEFILE= line of 15; an EXCLUDE= line counts
// from 13 characters (more than 4 after the key), a BYPASS= line from 9.
constexpr std::size_t kShortestNameLine = 10;
constexpr std::size_t kShortestNodeInfoLine = 25;
constexpr std::size_t kShortestSaveFileLine = 15;
constexpr std::size_t kShortestExcludeLine = 13;
constexpr std::size_t kShortestBypassLine = 9;

// The file being read: the settings so far, and for the notes (when they
// are wanted) the number of the current line and of the line that counts
// for each key.
struct Reading {
  ConfigLines lines;
  ConfigNotes* notes = nullptr;
  int lineNumber = 0;
  std::map<std::string_view, int> lineOf;

  void noteAt(int line, std::string reason, std::string fix, bool always = false) {
    if (!notes) return;
    if (always || notes->kept.size() < ConfigNotes::kKeptNotes)
      notes->kept.push_back({line, std::move(reason), std::move(fix)});
    else
      ++notes->dropped;
  }
  void note(std::string reason, std::string fix = "") {
    noteAt(lineNumber, std::move(reason), std::move(fix));
  }
  // A note on the line that ends a run: kept whatever came before it.
  void noteEnding(std::string reason, std::string fix) {
    noteAt(lineNumber, std::move(reason), std::move(fix), true);
  }
  // A key whose last line counts: an earlier line of it is replaced.
  void counts(std::string_view key) {
    const auto earlier = lineOf.find(key);
    if (earlier != lineOf.end() && notes) {
      noteAt(earlier->second,
             "replaced by line " + std::to_string(lineNumber) + ": the last " + std::string(key) +
                 " line counts",
             "keep one " + std::string(key) + " line");
    }
    lineOf[key] = lineNumber;
  }
};

// A rate of a TRANSLATE= line: the text's value rounded to a 32-bit integer.
std::int32_t rateValue(std::string_view text) {
  const auto value = roundedValue(numericValue(text));
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    raiseFailure(kFailOverflow);
  }
  return static_cast<std::int32_t>(*value);
}

// A TRANSLATE= line shows a label when its shown text starts with a
// character that cannot start a number (a letter, say): TRANSLATE=38400,TELNT.
bool isRateLabel(std::string_view shown) {
  return !shown.empty() && std::string_view(" +-.0123456789").find(shown[0]) == std::string::npos;
}

// TRANSLATE=reported,shown: taken when at least one character stands
// between "=" and the first comma and four or more follow it.
void takeTranslation(Reading& reading, const std::string& line, const std::string& written) {
  ConfigLines& lines = reading.lines;
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos || comma < 11) {
    reading.note("ignored: TRANSLATE= needs the rate as stored, a comma and the rate shown",
                 "TRANSLATE=38400,28800");
    return;
  }
  if (line.size() - comma - 1 < 4) {
    std::string shown = written.substr(comma + 1);
    if (isRateLabel(shown)) {
      // A label of 4 or 5 characters; a shorter one is taken with blanks
      // after it to make four, and shows right-aligned as the rates do.
      reading.note("ignored: four characters must follow the comma: a label needs 4 or 5, or " +
                       std::to_string(4 - shown.size()) + " blank" +
                       (shown.size() == 3 ? "" : "s") + " after it (the fix ends with " +
                       (shown.size() == 3 ? "one" : std::to_string(4 - shown.size())) + ")",
                   written.substr(0, comma + 1) + shown + std::string(4 - shown.size(), ' '));
      return;
    }
    shown.insert(0, 4 - shown.size(), '0');
    reading.note("ignored: four characters must follow the comma",
                 line.substr(0, comma + 1) + shown);
    return;
  }
  std::string label;
  if (isRateLabel(std::string_view(written).substr(comma + 1))) {
    label = written.substr(comma + 1);
    label.erase(label.find_last_not_of(' ') + 1);
    if (label.size() > kLongestRateLabel) {
      reading.note("refused: a label shows at most 5 characters, and it is never cut",
                   written.substr(0, comma + 1) + label.substr(0, kLongestRateLabel));
      return;
    }
  }
  if (++lines.translationCount > kMaxTranslations) {
    reading.noteEnding("one translation more than the 10 a run keeps: the run ends here",
                       "remove some TRANSLATE= lines");
    throw ConfigurationError{"Too many baud rate translations specified in KESTREL.CFG. Limit is" +
                             numberText(kMaxTranslations)};
  }
  BaudTranslation& pair = lines.translations[lines.translationCount - 1];
  try {
    pair.fromBaud = rateValue(std::string_view(line).substr(10, comma - 10));
    if (label.empty()) pair.toBaud = rateValue(std::string_view(line).substr(comma + 1));
  } catch (const RunFailure&) {
    reading.noteEnding("a rate beyond the 32-bit range: the run ends with the bad-format message",
                       "write the rates as the board stores and shows them");
    throw;
  }
  pair.label = label;
  const bool noPair = label.empty()
                          ? pair.fromBaud == 0 || pair.toBaud == 0 || pair.fromBaud == pair.toBaud
                          : pair.fromBaud == 0;
  if (noPair) {
    pair = BaudTranslation{};
    --lines.translationCount;
    reading.note("dropped: a rate of 0, or two equal rates, make no pair");
  }
}

void takeBypass(Reading& reading, const std::string& line) {
  if (line.size() < kShortestBypassLine) {
    const std::string value = line.substr(7);
    reading.note("ignored: BYPASS= needs at least 2 characters after the key",
                 value.empty()
                     ? "BYPASS=10,20"
                     : "write a one-character level twice: BYPASS=" + value + "," + value);
    return;
  }
  reading.counts("BYPASS=");
  reading.lines.bypassList =
      ReplaceChar(ReplaceChar(" " + line.substr(7) + " ", ",", " "), ";", " ");
  if (reading.lines.bypassList.find("  ") != std::string::npos) {
    reading.note(
        "blanks beside the commas or at the ends: a caller with an empty security text is "
        "bypassed as well",
        "commas without blanks, such as BYPASS=10,20,255");
  }
}

void takeOutput(Reading& reading, const std::string& line) {
  ConfigLines& lines = reading.lines;
  if (++lines.outputCount > kMaxOutputs) {
    reading.noteEnding("one WRITE= line more than the 50 a run takes: the run ends here",
                       "remove some WRITE= lines");
    throw ConfigurationError{"Too many output files specified in KESTREL.CFG. Limit is" +
                             numberText(kMaxOutputs)};
  }
  const std::size_t start = line.find_first_not_of(' ', 6);
  const std::string entry = start == std::string::npos ? "" : line.substr(start);
  lines.outputs[lines.outputCount] = entry;
  if (!isFullOutputName(entry)) {
    reading.note("skipped: a bulletin's name must begin with a drive, \":\" and \"\\\"",
                 "WRITE=C:\\WC\\BULL\\LASTCALL.BBS and the switches after a blank");
  } else if (entry.find(' ') == std::string::npos && entry.find('/') != std::string::npos) {
    reading.note("no blank after the file name: the switches are part of the name, none applies",
                 "a blank between the name and the switches");
  }
}

// CALLLOG=: the file every logged call is appended to, a DOS name as the
// outputs are.
void takeCallLog(Reading& reading, const std::string& line, const std::string&) {
  reading.counts("CALLLOG=");
  const std::string value = trimmed(line.substr(8));
  reading.lines.callLog = isFullOutputName(value) ? value : "";
  if (reading.lines.callLog.empty()) {
    reading.note(
        "skipped: the call log's name must begin with a drive, \":\" and \"\\\": no call "
        "is logged",
        "CALLLOG=C:\\WC\\CALLS.LOG");
  }
}

// The IBBS... keys: the InterBBS last callers' settings. Paths are DOS
// names as the outputs are; names and texts keep the letter case written.
void takeInterbbs(Reading& reading, const std::string& line, const std::string& written) {
  static constexpr std::array<std::string_view, 10> kKeys = {
      "IBBSADDRESS=", "IBBSHUB=",   "IBBSPACKETS=", "IBBSJAM=",    "IBBSMSG=",
      "IBBSAREA=",    "IBBSBOARD=", "IBBSTELNET=",  "IBBSSYSTEM=", "IBBSKEEP="};
  const std::size_t equals = line.find('=');
  const std::string key = line.substr(0, equals + 1);
  for (std::string_view k : kKeys)
    if (k == key) reading.counts(k);
  const std::string value = trimmed(line.substr(equals + 1));
  const std::string asWritten = trimmed(written.substr(equals + 1));
  InterbbsConfig& ibbs = reading.lines.interbbs;
  const auto address = [&](std::string& into, const char* example) {
    const std::optional<FtnAddress> a = parseFtnAddress(value);
    into = a ? ftnAddressText(*a) : "";
    if (!a)
      reading.note("skipped: not a network address zone:net/node or zone:net/node.point",
                   key + example);
  };
  const auto path = [&](std::string& into, const char* example) {
    into = isFullOutputName(value) ? value : "";
    if (into.empty())
      reading.note("skipped: the name must begin with a drive, \":\" and \"\\\"", key + example);
  };
  const auto text = [&](std::string& into, std::size_t longest) {
    std::string kept;
    for (char c : asWritten)
      if (static_cast<unsigned char>(c) >= 32 && c != 127) kept += c;
    if (kept.size() > longest) {
      kept.resize(longest);
      reading.note("cut to " + std::to_string(longest) + " characters", key + kept);
    }
    into = kept;
  };
  if (key == "IBBSADDRESS=") {
    address(ibbs.address, "21:1/999");
  } else if (key == "IBBSHUB=") {
    address(ibbs.hub, "21:1/100");
  } else if (key == "IBBSPACKETS=") {
    path(ibbs.packetDir, "C:\\FIDO\\OUTPKT");
  } else if (key == "IBBSJAM=") {
    path(ibbs.jamBase, "C:\\FIDO\\FSXDAT");
  } else if (key == "IBBSMSG=") {
    path(ibbs.msgDir, "C:\\FIDO\\FSXDAT");
  } else if (key == "IBBSAREA=") {
    const bool fits =
        !value.empty() && value.size() <= 60 && value.find_first_of(" \t") == std::string::npos;
    ibbs.area = fits ? value : "FSX_DAT";
    if (!fits)
      reading.note("ignored: an area's tag is one word: FSX_DAT is used", "IBBSAREA=FSX_DAT");
  } else if (key == "IBBSBOARD=") {
    text(ibbs.board, 40);
  } else if (key == "IBBSTELNET=") {
    text(ibbs.telnet, 40);
  } else if (key == "IBBSSYSTEM=") {
    text(ibbs.system, 40);
  } else if (key == "IBBSKEEP=") {
    const std::optional<std::int64_t> n = truncatedValue(numericValue(value));
    const bool fits = n && *n >= 1 && *n <= 1000;
    ibbs.keep = fits ? static_cast<int>(*n) : 100;
    if (!fits) reading.note("ignored: from 1 to 1000 posts are kept: 100 are", "IBBSKEEP=100");
  }
}

void takeName(Reading& reading, const std::string&, const std::string& written) {
  reading.counts("BBSNAME=");
  reading.lines.name = written;
}

void takeNodeInfo(Reading& reading, const std::string& line, const std::string&) {
  reading.counts("NODEINFO=");
  reading.lines.nodeInfo = line;
}

void takeSaveFile(Reading& reading, const std::string& line, const std::string&) {
  reading.counts("SAVEFILE=");
  reading.lines.saveFile = line;
}

void takeExclude(Reading& reading, const std::string& line, const std::string&) {
  reading.counts("EXCLUDE=");
  reading.lines.exclude = line;
  if (line.size() < kShortestExcludeLine) {
    reading.note("excludes nobody: more than 4 characters must follow the key",
                 "the caller's whole name as the board stores it, such as EXCLUDE=JOHN SMITH");
  }
}

struct KeyRule {
  std::string_view key;
  /// Takes the line: upper-cased, and as written.
  void (*take)(Reading& reading, const std::string& line, const std::string& written);
};

// Every key a run takes, each tested at column 1 of the upper-cased line;
// BBSNAME= only as written, in capitals. A new key is one line here.
constexpr std::array<KeyRule, 18> kKeyRules = {{
    {"BBSNAME=", takeName},
    {"NODEINFO=", takeNodeInfo},
    {"SAVEFILE=", takeSaveFile},
    {"EXCLUDE=", takeExclude},
    {"BYPASS=",
     [](Reading& r, const std::string& line, const std::string&) { takeBypass(r, line); }},
    {"TRANSLATE=", takeTranslation},
    {"WRITE=",
     [](Reading& r, const std::string& line, const std::string&) { takeOutput(r, line); }},
    {"CALLLOG=", takeCallLog},
    {"IBBSADDRESS=", takeInterbbs},
    {"IBBSHUB=", takeInterbbs},
    {"IBBSPACKETS=", takeInterbbs},
    {"IBBSJAM=", takeInterbbs},
    {"IBBSMSG=", takeInterbbs},
    {"IBBSAREA=", takeInterbbs},
    {"IBBSBOARD=", takeInterbbs},
    {"IBBSTELNET=", takeInterbbs},
    {"IBBSSYSTEM=", takeInterbbs},
    {"IBBSKEEP=", takeInterbbs},
}};

constexpr std::array<std::string_view, kKeyRules.size()> kKeyNames = [] {
  std::array<std::string_view, kKeyRules.size()> names{};
  for (std::size_t i = 0; i < kKeyRules.size(); ++i) names[i] = kKeyRules[i].key;
  return names;
}();

// A line that is no setting but looks meant as one: a key after blanks,
// blanks between a key and its "=", or a misspelt key.
void takeOtherLine(Reading& reading, const std::string& written, const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return;
  for (std::string_view key : kKeyNames) {
    if (first > 0 && startsWith(std::string_view(line).substr(first), key)) {
      reading.note("ignored: keys must start in column 1", written.substr(first));
      return;
    }
    const std::string_view bare = key.substr(0, key.size() - 1);
    const std::size_t equals = line.find_first_not_of(' ', bare.size());
    if (startsWith(line, bare) && equals > bare.size() && equals != std::string::npos &&
        line[equals] == '=') {
      reading.note("ignored: nothing may stand between the key and its \"=\"",
                   std::string(key) + trimmed(written.substr(equals + 1)));
      return;
    }
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::string_view meant = likelyKey(std::string_view(line).substr(0, equals));
  if (!meant.empty()) {
    reading.note("ignored: " + line.substr(0, equals + 1) + " is no key; " + std::string(meant) +
                     " is probably meant",
                 std::string(meant) + written.substr(equals + 1));
  }
}

void takeLine(Reading& reading, const std::string& written) {
  if (startsWith(written, "BBSNAME=")) {
    takeName(reading, written, written);
    return;
  }
  const std::string line = upperCased(written);
  for (const KeyRule& rule : kKeyRules) {
    if (!startsWith(line, rule.key)) continue;
    if (rule.take == takeName)
      reading.note("ignored: BBSNAME= must be written in capitals", "BBSNAME=" + written.substr(8));
    else
      rule.take(reading, line, written);
    return;
  }
  takeOtherLine(reading, written, line);
}

/// Why a path key's line fails the tests, if it does.
enum class PathFault { None, Missing, TooShort, NoDrive };

// A path key's line, trimmed, must be present, long enough, and have its
// first ":\" at columns 11 and 12.
PathFault pathFault(const std::optional<std::string>& line, std::size_t minimum) {
  if (!line) return PathFault::Missing;
  const std::string value = trimmed(*line);
  if (value.size() < minimum) return PathFault::TooShort;
  if (value.find(":\\") != 10) return PathFault::NoDrive;
  return PathFault::None;
}

// The path from column 10 on of a line that passes the tests.
std::string pathValue(const std::optional<std::string>& line, std::size_t minimum) {
  if (pathFault(line, minimum) != PathFault::None)
    throw ConfigurationError{std::string(kBadFormatMessage)};
  return trimmed(*line).substr(9);
}

// Notes for the lines whose tests end the run with the bad-format message.
void noteSettingFaults(Reading& reading) {
  const ConfigLines& lines = reading.lines;
  const std::string ends = ": the run ends with the bad-format message";
  auto noteAt = [&](std::string_view key, std::string reason, std::string fix) {
    const auto at = reading.lineOf.find(key);
    reading.noteAt(at == reading.lineOf.end() ? 0 : at->second, std::move(reason) + ends,
                   std::move(fix), true);
  };
  if (!lines.name) {
    noteAt("BBSNAME=", "no BBSNAME= line in capitals", "BBSNAME=The Name Of Your Board");
  } else if (lines.name->size() < kShortestNameLine) {
    noteAt("BBSNAME=", "the BBSNAME= line is shorter than 10 characters",
           "a name of 2 characters or more (a blank after a short one counts)");
  }
  struct PathKey {
    std::string_view key;
    const std::optional<std::string>& line;
    std::size_t minimum;
    const char* example;
  };
  for (const PathKey& p :
       {PathKey{"NODEINFO=", lines.nodeInfo, kShortestNodeInfoLine, "C:\\WC\\NODEINFO.DAT"},
        PathKey{"SAVEFILE=", lines.saveFile, kShortestSaveFileLine, "C:\\WC\\KESTREL.SAV"}}) {
    const std::string key(p.key);
    const std::string fix = key + p.example;
    switch (pathFault(p.line, p.minimum)) {
      case PathFault::None:
        break;
      case PathFault::Missing:
        noteAt(p.key, "no " + key + " line", fix);
        break;
      case PathFault::TooShort:
        noteAt(p.key,
               "the " + key + " line, blanks at its ends removed, is shorter than " +
                   std::to_string(p.minimum) + " characters (" +
                   std::to_string(p.minimum - key.size()) + " after the key)",
               "a name in a directory, such as " + fix);
        break;
      case PathFault::NoDrive:
        noteAt(p.key, "the " + key + " value does not begin with a drive, \":\" and \"\\\"",
               "nothing between the \"=\" and the drive: " + fix);
        break;
    }
  }
}

}  // namespace

bool isFullOutputName(std::string_view entry) {
  return entry.find(":\\") == 1;
}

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

std::span<const std::string_view> configKeys() {
  return kKeyNames;
}

std::string_view likelyKey(std::string_view word) {
  return likelyName(word, kKeyNames);
}

namespace {

// Reads every line; with `notes`, notes each line a run passes over and
// keeps what would end a run in `stoppedBy` instead of throwing it.
ConfigLines readLines(TextLines& text, ConfigNotes* notes) {
  Reading reading;
  reading.notes = notes;
  if (!notes) {
    while (!text.atEnd()) takeLine(reading, text.next());
    return std::move(reading.lines);
  }
  try {
    while (!text.atEnd()) {
      ++reading.lineNumber;
      takeLine(reading, text.next());
    }
    noteSettingFaults(reading);
  } catch (...) {
    reading.lines.stoppedBy = std::current_exception();
  }
  std::stable_sort(notes->kept.begin(), notes->kept.end(),
                   [](const ConfigNote& a, const ConfigNote& b) { return a.line < b.line; });
  return std::move(reading.lines);
}

}  // namespace

ConfigLines readConfigLinesNoted(TextLines& text, ConfigNotes& notes) {
  return readLines(text, &notes);
}

ConfigLines readConfigLinesNoted(std::string_view content, ConfigNotes& notes) {
  TextLines text(content);
  return readLines(text, &notes);
}

ConfigLines readConfigLines(TextLines& text) {
  return readLines(text, nullptr);
}

ConfigLines readConfigLines(std::string_view content) {
  TextLines text(content);
  return readLines(text, nullptr);
}

Config checkSettings(Console& console, Host& host, const ConfigLines& lines) {
  Config config;
  config.bypassList = lines.bypassList;
  config.translations = lines.translations;
  config.translationCount = lines.translationCount;
  config.outputs = lines.outputs;
  config.outputCount = lines.outputCount;
  config.callLogPath = lines.callLog;
  config.interbbs = lines.interbbs;

  if (!lines.name || lines.name->size() < kShortestNameLine)
    throw ConfigurationError{std::string(kBadFormatMessage)};
  config.bbsName = trimmed(std::string_view(*lines.name).substr(8));

  config.nodeInfoPath = pathValue(lines.nodeInfo, kShortestNodeInfoLine);
  if (!EntryExists(host, config.nodeInfoPath))
    throw ConfigurationError{std::string(kNodeInfoMissingMessage), ConfigFault::NodeInfoMissing};

  config.saveFilePath = pathValue(lines.saveFile, kShortestSaveFileLine);
  config.outputs[0] = config.saveFilePath;
  if (!EntryExists(host, config.saveFilePath)) {
    config.saveFileMissing = true;
    console.showCentredAt(kNoticeRow, config.saveFilePath + " not found - it will be created.");
  }

  config.excludeText = lines.exclude.size() >= kShortestExcludeLine ? lines.exclude.substr(8) : "";
  return config;
}

void announceSkippedOutput(Console& console, std::string_view entry, std::string_view why) {
  console.clearBand(kSkippedOutputRow, kSkippedOutputRow + 1);
  const std::size_t blank = entry.find(' ');
  const std::string_view name =
      blank != std::string::npos && blank >= 1 ? entry.substr(0, blank) : entry;
  console.showCentredAt(kSkippedOutputRow,
                        std::string(name) + " <-- " + std::string(why) + " - SKIPPING");
  console.timedPause(1);
}

void skipBadOutputNames(Console& console, Config& config) {
  for (int i = 0; i <= config.outputCount; ++i) {
    std::string& entry = config.outputs[i];
    if (isFullOutputName(entry)) continue;
    announceSkippedOutput(console, entry, "BAD FILENAME");
    entry.clear();
  }
  console.clearBand(kSkippedOutputRow, kSkippedOutputRow + 1);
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
  config.configName = name;
  skipBadOutputNames(console, config);
  return config;
}

}  // namespace kestrel
