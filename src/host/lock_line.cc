#include "host/lock_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <random>

#include "host/temporaries.h"

namespace kestrel {

namespace {

constexpr std::string_view kStart = "KESTREL lock of process ";
constexpr std::string_view kOn = " on ";
constexpr std::string_view kEnd = "\r\n";

/// The whole of `text` as a number; nothing when it is not one.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number n{};
  if (text.empty() || text.size() > 20) return std::nullopt;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

/// Takes "key value; " (or the last "key value") off the front of `rest`.
std::optional<std::string_view> field(std::string_view& rest, std::string_view key) {
  if (rest.substr(0, key.size() + 1) != std::string(key) + " ") return std::nullopt;
  rest.remove_prefix(key.size() + 1);
  const std::size_t end = rest.find("; ");
  const std::string_view value = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  if (value.empty()) return std::nullopt;
  return value;
}

bool plainWord(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::string fileText(const char* path) {
  std::FILE* f = std::fopen(path, "re");
  if (!f) return "";
  char buf[512];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  return std::string(buf, n);
}

std::string randomToken() {
  std::random_device source;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(source()),
                static_cast<unsigned>(source()));
  return text;
}

}  // namespace

std::string lockLineText(const LockLine& line) {
  return std::string(kStart) + std::to_string(line.pid) + std::string(kOn) + line.machine +
         "; start " + std::to_string(line.start) + "; boot " + line.boot + "; pidns " +
         std::to_string(line.pidNamespace) + "; dev " + std::to_string(line.device) + "; token " +
         line.token + "; lease " + std::to_string(line.leaseSeconds) + std::string(kEnd);
}

std::optional<LockLine> readLockLine(std::string_view text) {
  if (text.size() > kLockLineMost || text.substr(0, kStart.size()) != kStart ||
      text.size() < kStart.size() + kEnd.size() || text.substr(text.size() - kEnd.size()) != kEnd)
    return std::nullopt;
  std::string_view rest = text.substr(kStart.size(), text.size() - kStart.size() - kEnd.size());
  LockLine line;
  const std::size_t on = rest.find(kOn);
  const auto pid = wholeNumber<long>(rest.substr(0, on));
  if (on == std::string_view::npos || !pid || *pid <= 0) return std::nullopt;
  rest.remove_prefix(on + kOn.size());
  const std::size_t machineEnd = rest.find("; ");
  if (machineEnd == std::string_view::npos) return std::nullopt;
  if (!plainWord(rest.substr(0, machineEnd), 64)) return std::nullopt;
  line.pid = *pid;
  line.machine = std::string(rest.substr(0, machineEnd));
  rest.remove_prefix(machineEnd + 2);
  const auto start = field(rest, "start");
  const auto boot = field(rest, "boot");
  const auto pidns = field(rest, "pidns");
  const auto dev = field(rest, "dev");
  const auto token = field(rest, "token");
  const auto lease = field(rest, "lease");
  if (!start || !boot || !pidns || !dev || !token || !lease || !rest.empty()) return std::nullopt;
  const auto startN = wholeNumber<std::uint64_t>(*start);
  const auto pidnsN = wholeNumber<std::uint64_t>(*pidns);
  const auto devN = wholeNumber<std::uint64_t>(*dev);
  const auto leaseN = wholeNumber<int>(*lease);
  if (!startN || !pidnsN || !devN || !leaseN || *leaseN <= 0 || *leaseN > 3600 ||
      !plainWord(*boot, 64) || !plainWord(*token, 64))
    return std::nullopt;
  line.start = *startN;
  line.boot = std::string(*boot);
  line.pidNamespace = *pidnsN;
  line.device = *devN;
  line.token = std::string(*token);
  line.leaseSeconds = *leaseN;
  return line;
}

const ThisSystem& thisSystem() {
  static const ThisSystem system = [] {
    ThisSystem s;
    std::string boot = fileText("/proc/sys/kernel/random/boot_id");
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
    if (plainWord(boot, 64)) s.boot = boot;
    struct stat st;
    if (stat("/proc/self/ns/pid", &st) == 0) s.pidNamespace = static_cast<std::uint64_t>(st.st_ino);
    char self[32] = {};
    const ssize_t n = readlink("/proc/self", self, sizeof self - 1);
    s.processesVisible =
        n > 0 && std::string(self, static_cast<std::size_t>(n)) == std::to_string(processNumber());
    return s;
  }();
  return system;
}

std::optional<std::uint64_t> processStart(long pid) {
  if (pid <= 0) return std::nullopt;
  const std::string stat = fileText(("/proc/" + std::to_string(pid) + "/stat").c_str());
  // The name in parentheses may hold anything: the fields count from its end.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  // Field 3 (the state) comes first after the name; the start is field 22.
  for (int field = 3; field < 22; ++field) {
    const std::size_t blank = rest.find(' ', 1);
    if (blank == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(blank);
  }
  rest.remove_prefix(1);
  return wholeNumber<std::uint64_t>(rest.substr(0, rest.find(' ')));
}

LockLine ownLockLine(int leaseSeconds) {
  LockLine line;
  line.pid = processNumber();
  line.machine = machineName();
  // This process's start stays what it was: looked up once, however many
  // locks a long wait makes and loses.
  static long startOf = 0;
  static std::uint64_t start = 0;
  if (startOf != line.pid) {
    start = processStart(line.pid).value_or(0);
    startOf = line.pid;
  }
  line.start = start;
  line.boot = thisSystem().boot.empty() ? "unknown" : thisSystem().boot;
  line.pidNamespace = thisSystem().pidNamespace;
  line.token = randomToken();
  line.leaseSeconds = leaseSeconds;
  return line;
}

}  // namespace kestrel
