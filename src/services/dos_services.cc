#include "services/dos_services.h"

#include <cerrno>
#include <ctime>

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

// Writes `text` and a NUL at the start of `buffer`, the rest staying as it was.
void putInBuffer(std::string& buffer, const std::string& text) {
  const std::string withNul = text + '\0';
  if (buffer.size() < withNul.size()) buffer.resize(withNul.size(), ' ');
  buffer.replace(0, withNul.size(), withNul);
}

// Whether an ordinary file of that name exists; sets eCode.
bool findOrdinaryFile(Host& host, std::string_view name, int& eCode) {
  Matches m = matchEntries(host, name);
  if (m.err) {
    eCode = eCodeForErrno(m.err, false);
    return false;
  }
  for (const MatchedEntry& e : m.entries) {
    if (!e.isDirectory) {
      eCode = 0;
      return true;
    }
  }
  eCode = 258;
  return false;
}

}  // namespace

void DosVersion(int& version) {
  version = 500;
}

void CountMatches(Host& host, std::string_view name, int& count) {
  Matches m = matchEntries(host, untilNul(name));
  count = static_cast<int>(m.entries.size());
}

void CurrentDirectory(Host& host, int function, int& drive, std::string& buffer, int& eCode) {
  drive = currentDrive(host) - 'A' + 1;
  eCode = 0;
  if (function == 1 && !buffer.empty()) putInBuffer(buffer, currentDosDirectory(host));
}

void SearchPath(Host& host, std::string_view name, int attribute, std::string& buffer, int& eCode) {
  (void)attribute;  // only ordinary files are ever looked for
  name = untilNul(name);
  eCode = 258;
  if (name.empty()) return;
  int code = 0;
  if (findOrdinaryFile(host, name, code)) {
    putInBuffer(buffer, "");
    eCode = 0;
    return;
  }
  auto path = host.environment("PATH");
  if (!path) return;
  std::string_view rest = *path;
  for (;;) {
    const std::size_t semi = rest.find(';');
    const std::string_view entry = rest.substr(0, semi);
    if (entry.empty()) return;  // an empty entry ends the search
    std::string candidate(entry);
    if (candidate.back() != '\\') candidate += '\\';
    candidate += name;
    if (findOrdinaryFile(host, candidate, code)) {
      putInBuffer(buffer, std::string(entry));
      eCode = 0;
      return;
    }
    if (semi == std::string_view::npos) return;
    rest.remove_prefix(semi + 1);
  }
}

void OpenHandle(Host& host, int mode, std::string_view name, int access, int attribute, int& handle,
                int& eCode) {
  (void)mode;
  (void)access;  // deny-none and compatibility mode are both plain read-only opens
  (void)attribute;
  name = untilNul(name);
  if (name.empty()) {
    int err = closeHandle(host, handle);
    eCode = err ? eCodeForErrno(err, false) : 0;
    return;
  }
  int fd = -1;
  bool onDirectory = false;
  int err = openReadOnly(host, name, &fd, &onDirectory);
  if (err) {
    eCode = eCodeForErrno(err, onDirectory);
    return;
  }
  handle = fd;
  eCode = 0;
}

void ReadAt(Host& host, int handle, int function, std::int32_t position, std::uint8_t* buffer,
            int& count, int& eCode) {
  if (function != 0 || count < 0) {
    eCode = 257;  // invalid function
    return;
  }
  std::size_t got = 0;
  int err = readAtPosition(host, handle, position, buffer, static_cast<std::size_t>(count), &got);
  if (err) {
    eCode = eCodeForErrno(err, false);
    return;
  }
  count = static_cast<int>(got);
  eCode = 0;
}

void CloseHandle(Host& host, int handle, int& result) {
  int err = closeHandle(host, handle);
  result = err ? eCodeForErrno(err, false) - 256 : 0;
}

void FindEntry(Host& host, int attribute, std::string& timeText, std::string_view name, int mode,
               int& eCode) {
  (void)mode;  // only "first match" is ever asked for
  Matches m = matchEntries(host, untilNul(name));
  if (m.err) {
    eCode = eCodeForErrno(m.err, false);
    return;
  }
  for (const MatchedEntry& e : m.entries) {
    if (e.isDirectory && attribute == 0) continue;
    std::tm local{};
    localtime_r(&e.modified, &local);
    auto two = [](int v) {
      return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    };
    if (timeText.size() < 8) timeText.resize(8, ' ');
    timeText.replace(0, 2, two(local.tm_hour));
    timeText.replace(3, 2, two(local.tm_min));
    timeText.replace(6, 2, two(local.tm_sec & ~1));
    eCode = 0;
    return;
  }
  eCode = m.pathMissing ? 259 : 258;
}

void ReplaceChar(std::string& text, std::string_view find, std::string_view replacement) {
  if (text.empty() || find.empty()) return;
  const char to = replacement.empty() ? '\0' : replacement[0];
  for (char& c : text) {
    if (c == find[0]) c = to;
  }
}

void ProperCase(std::string& text) {
  bool wordStart = true;
  for (char& c : text) {
    if (c == ' ' || c == '\'') {
      wordStart = true;
      continue;
    }
    if (wordStart) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
    wordStart = false;
  }
}

void DetectVideo(Host& host, int& adapterFlags) {
  auto noColor = host.environment("NO_COLOR");
  auto term = host.environment("TERM");
  if ((noColor && !noColor->empty()) || !term || *term == "dumb") {
    adapterFlags = 0;
    return;
  }
  adapterFlags = 0x80 | 0x10;  // a VGA driving a colour display
}

}  // namespace kestrel
