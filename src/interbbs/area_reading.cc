#include "interbbs/area_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/clock.h"
#include "host/dos_names.h"
#include "host/files.h"
#include "host/host.h"
#include "host/shared_reads.h"
#include "host/utc_offset.h"
#include "interbbs/stored_messages.h"
#include "services/calendar.h"

namespace kestrel {

namespace {

std::string withBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

/// The three files of the base, open for reading, closed at the end.
struct OpenBase {
  Host& host;
  int fds[3] = {-1, -1, -1};
  int err = 0;
  int readErr = 0;
  OpenBase(Host& h, const std::string& base) : host(h) {
    static constexpr const char* kExtensions[3] = {".JHR", ".JDT", ".JDX"};
    for (int i = 0; i < 3 && err == 0; ++i) {
      const OpenedFile f = openReadOnly(host, base + kExtensions[i]);
      err = f.err;
      fds[i] = f.fd;
    }
  }
  ~OpenBase() {
    for (int fd : fds)
      if (fd >= 0) closeFile(host, fd);
  }
  OpenBase(const OpenBase&) = delete;
  OpenBase& operator=(const OpenBase&) = delete;
  ReadAt reader(int which) {
    return [this, which](std::uint64_t at, std::size_t size) {
      int e = 0;
      std::string bytes = bytesAt(host, fds[which], at, size, e);
      if (e != 0) readErr = e;
      return bytes;
    };
  }
};

/// The base's messages after `after`, read while no writer holds its lock
/// and read again when it changed meanwhile.
std::vector<AreaMessage> jamMessages(Host& host, const std::string& base, std::uint32_t after,
                                     int lockWaitMs, ReadTally& tally) {
  OpenBase files(host, base);
  if (files.err != 0) {
    tally.fault = "the JAM base " + base + " cannot be opened: " + std::strerror(files.err);
    return {};
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::int64_t giveUp = host.monotonicMs() + lockWaitMs;
    while (byteLockedByOther(host, files.fds[0], 0)) {
      if (host.monotonicMs() >= giveUp) {
        tally.fault = "the JAM base is locked by another program: read at the next call";
        return {};
      }
      host.sleepUntil(host.monotonicMs() + 100);
    }
    JamReading reading = readJamBase({files.reader(0), files.reader(1), files.reader(2)}, after);
    if (files.readErr != 0) {
      tally.fault = std::string("the JAM base cannot be read: ") + std::strerror(files.readErr);
      return {};
    }
    if (!reading.fault.empty()) {
      tally.fault = reading.fault;
      return {};
    }
    const std::string head = files.reader(0)(0, 1024);
    if (jamModCounter(head) == reading.modCounter) {
      tally.unreadable = reading.skipped;
      return std::move(reading.messages);
    }
  }
  tally.fault = "the JAM base kept changing while it was read: read at the next call";
  return {};
}

/// The directory's *.MSG files numbered after `after`, in number order.
std::vector<AreaMessage> msgMessages(Host& host, const std::string& dir, std::uint32_t after,
                                     ReadTally& tally) {
  const Matches found = matchEntries(host, withBackslash(dir) + "*.MSG");
  if (found.err != 0 || found.pathMissing) {
    tally.fault = "the directory " + dir + " cannot be read" +
                  (found.err ? std::string(": ") + std::strerror(found.err) : ": it is missing");
    return {};
  }
  std::vector<std::pair<std::uint32_t, std::string>> files;
  for (const MatchedEntry& e : found.entries) {
    if (e.isDirectory) continue;
    const std::string name = e.hostPath.substr(e.hostPath.rfind('/') + 1);
    if (const std::optional<std::uint32_t> number = msgFileNumber(name))
      files.emplace_back(*number, name);
  }
  // A directory renumbered since (its highest number below the last read)
  // is read from its start.
  const bool renumbered =
      !files.empty() && std::max_element(files.begin(), files.end())->first < after;
  if (!renumbered) std::erase_if(files, [after](const auto& f) { return f.first <= after; });
  std::sort(files.begin(), files.end());
  if (files.size() > kMostMessagesRead) files.erase(files.begin(), files.end() - kMostMessagesRead);
  std::vector<AreaMessage> messages;
  for (const auto& [number, name] : files) {
    const OpenedFile f = openReadOnly(host, withBackslash(dir) + name);
    if (f.err != 0) {
      ++tally.unreadable;
      continue;
    }
    int err = 0;
    const std::string bytes = bytesAt(host, f.fd, 0, 190 + kLongestMessagePart, err);
    closeFile(host, f.fd);
    std::optional<AreaMessage> m = err == 0 ? storedMessage(bytes, number) : std::nullopt;
    if (m)
      messages.push_back(std::move(*m));
    else
      ++tally.unreadable;
  }
  return messages;
}

}  // namespace

std::string storeName(std::string_view saveFilePath) {
  return withDosExtension(saveFilePath, "IBB");
}

ReceivedStore loadStore(Host& host, std::string_view name) {
  if (matchEntries(host, name).entries.empty()) return {};
  std::string text;
  InputFile file(host, name);
  char buffer[8192];
  // A store holds at most a thousand posts of a few hundred bytes.
  constexpr std::size_t kLongestStore = 4 * 1024 * 1024;
  for (std::size_t n; (n = file.read(buffer, sizeof buffer)) > 0 && text.size() < kLongestStore;)
    text.append(buffer, n);
  return parsedStore(text);
}

void saveStore(Host& host, std::string_view name, const ReceivedStore& store) {
  ReplacedFile file(host, name, true);
  file.write(storeText(store));
  file.commit();
}

std::string areaSource(const InterbbsConfig& settings) {
  return settings.jamBase.empty() ? "MSG " + settings.msgDir : "JAM " + settings.jamBase;
}

MergeRules mergeRulesFor(Host& host, const InterbbsConfig& s, std::string_view bbsName) {
  const LocalTime now = localNow(host);
  const CivilTime day{now.year, now.month, now.day, 0, 0, 0};
  MergeRules rules;
  rules.ownAddress = s.address;
  rules.ownBoard = s.board.empty() ? std::string(bbsName) : s.board;
  rules.ownTelnet = s.telnet;
  rules.now = static_cast<std::int64_t>(daysSinceEpoch(day)) * 86400 + now.hour * 3600 +
              now.minute * 60 + now.second;
  rules.utcOffsetSeconds = utcOffsetSecondsAt(now.year, now.month, now.day, now.hour, now.minute);
  rules.keep = s.keep;
  return rules;
}

void readArea(Host& host, const InterbbsConfig& settings, ReceivedStore& store,
              const MergeRules& rules, int lockWaitMs) {
  const std::string source = areaSource(settings);
  if (store.source != source) {
    store.source = source;
    store.lastRead = 0;
  }
  ReadTally tally;
  const std::vector<AreaMessage> messages =
      settings.jamBase.empty()
          ? msgMessages(host, settings.msgDir, store.lastRead, tally)
          : jamMessages(host, settings.jamBase, store.lastRead, lockWaitMs, tally);
  if (!tally.fault.empty()) {
    store.tally = tally;
    return;
  }
  mergeMessages(store, messages, rules);
  store.tally.unreadable = tally.unreadable;
}

}  // namespace kestrel
