#include "interbbs/posting.h"

#include <cstdio>

#include "host/files.h"
#include "interbbs/ftn_address.h"
#include "interbbs/packet.h"
#include "services/calendar.h"

namespace kestrel {

namespace {

std::string trimmedText(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string hex8(std::uint32_t n) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08x", n);
  return buf;
}

/// The call's date and time: mm/dd/yy and " h:mmam" as the record shows
/// them; "00:00" (no time known) is midnight.
CivilTime callTime(const CallToPost& call) {
  CivilTime t;
  const std::string& d = call.date;
  const auto digits = [](std::string_view s) {
    int n = 0;
    for (char c : s)
      if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    return n;
  };
  if (d.size() >= 8) {
    t.month = digits(d.substr(0, 2));
    t.day = digits(d.substr(3, 2));
    const int yy = digits(d.substr(6, 2));
    t.year = yy < 80 ? 2000 + yy : 1900 + yy;
  }
  if (t.month < 1 || t.month > 12) t.month = 1;
  if (t.day < 1 || t.day > 31) t.day = 1;
  const std::string time = trimmedText(call.time);
  const auto colon = time.find(':');
  if (colon != std::string::npos && time.size() >= colon + 3) {
    int hour = digits(time.substr(0, colon));
    const int minute = digits(time.substr(colon + 1, 2));
    const std::string half = time.substr(colon + 3);
    if (half == "pm" && hour < 12) hour += 12;
    if (half == "am" && hour == 12) hour = 0;
    if (hour <= 23 && minute <= 59) {
      t.hour = hour;
      t.minute = minute;
    }
  }
  return t;
}

}  // namespace

std::uint32_t callSerial(const CallToPost& call) {
  // FNV-1a over the fields that make the call, each ended by a zero byte.
  std::uint32_t h = 2166136261u;
  const auto mix = [&](std::string_view s) {
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 16777619u;
    }
    h ^= 0xFFu;
    h *= 16777619u;
  };
  mix(std::to_string(call.node));
  mix(call.date);
  mix(trimmedText(call.time));
  mix(trimmedText(call.name));
  mix(trimmedText(call.location));
  return h;
}

PostFields postFieldsFor(const CallToPost& call, const InterbbsConfig& settings,
                         std::string_view bbsName) {
  const CivilTime t = callTime(call);
  PostFields f;
  f.alias = cleanField(call.name, kFieldWidth);
  f.board = cleanField(settings.board.empty() ? bbsName : settings.board, kFieldWidth);
  f.date = twoDigits(t.month) + "/" + twoDigits(t.day) + "/" + twoDigits(t.year % 100);
  const int shownHour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  f.time = twoDigits(shownHour) + ":" + twoDigits(t.minute) + (t.hour < 12 ? "a" : "p");
  f.location = cleanField(call.location, kFieldWidth);
  f.system = cleanField(settings.system, kFieldWidth);
  f.address = cleanField(settings.telnet, kFieldWidth);
  return f;
}

std::string callPacketBytes(const CallToPost& call, const InterbbsConfig& settings,
                            std::string_view bbsName, std::string_view password,
                            std::uint32_t serial) {
  PacketMessage m;
  m.from = parseFtnAddress(settings.address).value_or(FtnAddress{});
  m.to = parseFtnAddress(settings.hub).value_or(FtnAddress{});
  m.password = std::string(password);
  m.when = callTime(call);
  m.area = settings.area;
  m.fromName = std::string(kPostFrom);
  m.toName = std::string(kPostTo);
  m.subject = std::string(kPostSubject);
  m.msgid = ftnAddressText(m.from) + " " + hex8(serial);
  m.program = std::string(kProgramName);
  m.originText = settings.board.empty() ? std::string(bbsName) : settings.board;
  m.body = postBody(postFieldsFor(call, settings, bbsName));
  return packetBytes(m);
}

std::string packetName(const InterbbsConfig& settings, std::uint32_t serial) {
  std::string dir = settings.packetDir;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string name = hex8(serial);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return dir + name + ".PKT";
}

std::string postCall(Host& host, const CallToPost& call, const InterbbsConfig& settings,
                     std::string_view bbsName, std::string_view password) {
  // A handful of tries is ample: two calls' hashes meeting at all is rare.
  std::uint32_t serial = callSerial(call);
  for (int tries = 0;; ++tries, ++serial) {
    const std::string name = packetName(settings, serial);
    const std::string bytes = callPacketBytes(call, settings, bbsName, password, serial);
    if (fileHolds(host, name, bytes)) return name;
    if (tries < 15 && !matchEntries(host, name).entries.empty()) continue;
    ReplacedFile file(host, name, true);
    file.write(bytes);
    file.commit();
    return name;
  }
}

}  // namespace kestrel
