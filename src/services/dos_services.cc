/*
 * Wraps the host's file, directory and environment calls as DOS-style services that hand failures
 * back as codes. Names given to the file and directory services are cut at their first NUL before
 * the host sees them, and host errors pass through eCodeForErrno. SearchPath builds on the same
 * directory matching as the existence checks, but skips directories. The text helpers need no host
 * at all.
 */
#include "services/dos_services.h"

#include <cerrno>
#include <ctime>

#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/host.h"

namespace kestrel {

namespace {

// A name as passed by the caller: it ends at the first NUL.
std::string_view untilNul(std::string_view name) {
  const std::size_t nul = name.find('\0');
  return nul == std::string_view::npos ? name : name.substr(0, nul);
}

// Whether an ordinary file of that name exists. A directory that cannot be
// read only means the file is not found there.
bool findOrdinaryFile(Host& host, std::string_view name) {
  const Matches m = matchEntries(host, name);
  for (const MatchedEntry& e : m.entries) {
    if (!e.isDirectory) return true;
  }
  return false;
}

}  // namespace

int CountMatches(Host& host, std::string_view name) {
  return static_cast<int>(matchEntries(host, untilNul(name)).entries.size());
}

bool EntryExists(Host& host, std::string_view name) {
  return CountMatches(host, name) > 0;
}

CurrentDirectoryResult CurrentDirectory(Host& host) {
  // Drive letters become numbers from 1, so 'D' gives 4.
  return {0, currentDrive(host) - 'A' + 1, currentDosDirectory(host)};
}

SearchPathResult SearchPath(Host& host, std::string_view name) {
  // The cut must come before the name is appended to PATH entries below; a name that is just a NUL
  // becomes empty and is refused.
  name = untilNul(name);
  if (name.empty()) return {kECodeFileNotFound, ""};
  if (findOrdinaryFile(host, name)) return {0, ""};
  auto path = host.environment("PATH");
  if (!path) return {kECodeFileNotFound, ""};
  std::string_view rest = *path;
  for (;;) {
    const std::size_t semi = rest.find(';');
    // Without a further semicolon `semi` is npos, and substr then takes all that remains.
    const std::string_view entry = rest.substr(0, semi);
    if (entry.empty()) return {kECodeFileNotFound, ""};  // an empty entry ends the search
    std::string candidate(entry);
    // `entry` is not empty here, so back() is valid; "C:\" keeps its one backslash.
    if (candidate.back() != '\\') candidate += '\\';
    candidate += name;
    if (findOrdinaryFile(host, candidate)) return {0, std::string(entry)};
    // The last entry has been tried. A PATH ending in a semicolon ends one pass later instead, on
    // the empty entry.
    if (semi == std::string_view::npos) return {kECodeFileNotFound, ""};
    rest.remove_prefix(semi + 1);
  }
}

OpenHandleResult OpenHandle(Host& host, std::string_view name) {
  const OpenedFile opened = openReadOnly(host, untilNul(name));
  if (opened.err) return {eCodeForErrno(opened.err, opened.onDirectory), -1};
  return {0, opened.fd};
}

ReadAtResult ReadAt(Host& host, int handle, std::int32_t position, std::span<std::uint8_t> buffer) {
  const BytesRead read = readAtPosition(host, handle, position, buffer.data(), buffer.size());
  if (read.err) return {eCodeForErrno(read.err, false), 0};
  // A short read is a success: the caller must compare `count` with what it asked for, and 0 means
  // nothing was left at that position.
  return {0, static_cast<int>(read.count)};
}

int CloseHandle(Host& host, int handle) {
  const int err = closeFile(host, handle);
  // An invalid handle, code 262, comes back as 6.
  return err ? eCodeForErrno(err, false) - kECodeBase : 0;
}

FindEntryResult FindEntry(Host& host, std::string_view name) {
  Matches m = matchEntries(host, untilNul(name));
  if (m.err) return {eCodeForErrno(m.err, false)};
  for (const MatchedEntry& e : m.entries) {
    if (e.isDirectory) continue;
    std::tm local{};
    localtime_r(&e.modified, &local);
    // Clearing the lowest bit rounds down to the two-second steps of DOS file times: 7 becomes 6.
    return {0, local.tm_hour, local.tm_min, local.tm_sec & ~1};
  }
  // Also reached when the matches were all directories, which then count as file not found.
  return {m.pathMissing ? kECodePathNotFound : kECodeFileNotFound};
}

std::string ReplaceChar(std::string text, std::string_view find, std::string_view replacement) {
  if (text.empty() || find.empty()) return text;
  const char to = replacement.empty() ? '\0' : replacement[0];
  for (char& c : text) {
    if (c == find[0]) c = to;
  }
  return text;
}

std::string ProperCase(std::string text) {
  bool wordStart = true;
  for (char& c : text) {
    if (c == ' ' || c == '\'') {
      wordStart = true;
      continue;
    }
    // Any character other than a blank or apostrophe uses up the word start, letter or not: "(BOB"
    // becomes "(bob".
    c = wordStart ? upperAscii(c) : lowerAscii(c);
    wordStart = false;
  }
  return text;
}

int DetectVideo(Host& host) {
  auto noColor = host.environment("NO_COLOR");
  auto term = host.environment("TERM");
  // An empty NO_COLOR counts as unset. The test for a missing TERM must stand before the
  // comparison that dereferences it.
  if ((noColor && !noColor->empty()) || !term || *term == "dumb") return 0;
  return 0x80 | 0x10;  // a VGA driving a colour display
}

}  // namespace kestrel
