#include "host/temporaries.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <random>
#include <set>

#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/host.h"

namespace kestrel {

namespace {

/// This machine's name as the system tells it now, made plain.
std::string lookedUpMachineName() {
  char buf[256] = {};
  std::string n = gethostname(buf, sizeof buf - 1) == 0 ? buf : "";
  for (char& c : n) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (!plain) c = '_';
  }
  return n.empty() ? std::string("unknown") : n.substr(0, 64);
}

/// This process's number and this machine's name, asked of the system once
/// per process: the lock's line and every temporary file's name use both.
/// A child made by fork() is another process and asks again (it may have
/// a new host name of its own, in a namespace of its own).
struct ThisProcess {
  std::mutex mutex;
  long pid = 0;  ///< 0: not asked yet in this process
  std::string machine;
};

ThisProcess& thisProcess() {
  static ThisProcess process;
  return process;
}

/// The mutex is held across fork(), so that a child never inherits it
/// locked by a thread it does not have; the child forgets what it knew.
/// Registered once per process: false when the system refused it, and the
/// identity is then asked for at every use.
bool forkSafe() {
  static const bool registered =
      pthread_atfork([] { thisProcess().mutex.lock(); }, [] { thisProcess().mutex.unlock(); },
                     [] {
                       ThisProcess& child = thisProcess();
                       child.pid = 0;
                       child.machine.clear();
                       child.mutex.unlock();
                     }) == 0;
  return registered;
}

/// Runs `f` on this process's identity, asked of the system on first use.
template <typename F>
auto withThisProcess(F f) {
  const bool kept = forkSafe();
  ThisProcess& p = thisProcess();
  std::lock_guard<std::mutex> held(p.mutex);
  if (p.pid == 0 || !kept) {
    p.pid = static_cast<long>(getpid());
    p.machine = lookedUpMachineName();
  }
  return f(p);
}

}  // namespace

std::string machineName() {
  return withThisProcess([](const ThisProcess& p) { return p.machine; });
}

long processNumber() {
  return withThisProcess([](const ThisProcess& p) { return p.pid; });
}

namespace {

bool allDigits(std::string_view text) {
  // Eighteen digits fit a 64-bit integer, so the later std::stol on a pid does not overflow.
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Whether a process of this machine still exists. A pid that cannot name
/// one process (0, 1, or out of range) is never judged gone.
bool processExists(long pid) {
  // To kill, pid 0 means the caller's own process group, not a single process.
  if (pid <= 1 || pid > 0x3fffffff) return true;
  // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
  // belongs to another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

/// Whether what `owner`'s name and `st` show makes the file left behind.
bool leftBehind(const TemporaryOwner& owner, const struct stat& st, const std::string& machine,
                std::int64_t now, std::int64_t leftAgeSeconds) {
  if (!S_ISREG(st.st_mode)) return false;
  if (owner.machine && *owner.machine == machine && owner.pid != processNumber() &&
      !processExists(owner.pid))
    return true;
  return now - static_cast<std::int64_t>(st.st_mtime) >= leftAgeSeconds;
}

void sweepDirectory(Host& host, const std::string& dir, std::int64_t leftAgeSeconds,
                    std::vector<std::string>& removed) {
  // The run's own listing: each directory is listed once, for the sweep
  // and the names looked up in it alike.
  const DirectoryListing* listing = listedDirectory(host, dir);
  if (!listing) return;
  std::vector<std::pair<std::string, TemporaryOwner>> candidates;
  // The names are copied out first, so nothing is deleted while the listing is being walked.
  listing->forEachName([&](std::string_view name) {
    if (auto owner = temporaryOwner(name)) candidates.emplace_back(std::string(name), *owner);
  });
  if (candidates.empty()) return;
  const std::string machine = machineName();
  for (const auto& [name, owner] : candidates) {
    const std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat st;
    if (host.faultFor(FileOp::Stat, path) || lstat(path.c_str(), &st) != 0) continue;
    const std::int64_t now = host.wallClockNs() / 1000000000;
    if (!leftBehind(owner, st, machine, now, leftAgeSeconds)) continue;
    // A file that cannot be removed is left out of the result, and the sweep goes on with the
    // next.
    if (host.faultFor(FileOp::Remove, path) || unlink(path.c_str()) != 0) continue;
    removed.push_back(path);
  }
}

/// The directory part of a DOS name as a key: upper-cased, up to its last
/// separator (or its drive), so that names in one directory share it.
std::string directoryKey(std::string_view dosName) {
  // "c:\bull\B.BBS" gives "C:\BULL\", "C:X.TXT" gives "C:", and a bare "X.TXT" gives the empty
  // key.
  std::size_t end = dosName.find_last_of("\\/");
  if (end == std::string_view::npos)
    end = dosName.size() >= 2 && dosName[1] == ':' ? 1 : std::string_view::npos;
  return end == std::string_view::npos ? "" : upperCased(dosName.substr(0, end + 1));
}

}  // namespace

std::optional<TemporaryOwner> temporaryOwner(std::string_view name) {
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
    return std::nullopt;
  std::string_view middle = name.substr(
      kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  // Read from the right, because a machine name may itself contain hyphens: "other-box-4242-77"
  // splits into number 77, pid 4242 and machine "other-box".
  const std::size_t lastDash = middle.rfind('-');
  if (lastDash == std::string_view::npos || !allDigits(middle.substr(lastDash + 1)))
    return std::nullopt;
  middle = middle.substr(0, lastDash);
  const std::size_t pidDash = middle.rfind('-');
  TemporaryOwner owner;
  const std::string_view pid =
      pidDash == std::string_view::npos ? middle : middle.substr(pidDash + 1);
  if (!allDigits(pid)) return std::nullopt;
  owner.pid = std::stol(std::string(pid));
  if (pidDash != std::string_view::npos) {
    // A hyphen in front of the pid with nothing before it means an empty machine name, which is
    // refused.
    if (pidDash == 0) return std::nullopt;
    owner.machine = std::string(middle.substr(0, pidDash));
  }
  return owner;
}

const std::string& temporaryName(Host& host) {
  if (host.fileState().temporaryName.empty()) renewTemporaryName(host);
  return host.fileState().temporaryName;
}

void renewTemporaryName(Host& host) {
  // 60 random bits, from two draws of the system's source.
  std::random_device source;
  const std::uint64_t bits = (std::uint64_t{source()} << 32 | source()) % 1000000000000000000ull;
  host.fileState().temporaryName = std::string(kTemporaryPrefix) + machineName() + "-" +
                                   std::to_string(processNumber()) + "-" + std::to_string(bits) +
                                   std::string(kTemporarySuffix);
}

std::vector<std::string> removeLeftTemporaries(Host& host, const std::vector<std::string>& dosNames,
                                               std::int64_t leftAgeSeconds) {
  std::vector<std::string> removed;
  std::set<std::string> keys, dirs;
  for (const std::string& name : dosNames) {
    if (name.empty() || !keys.insert(directoryKey(name)).second) continue;
    // Only the directory is resolved: the name in it need not be looked at.
    const ResolvedName r = resolveDosName(host, directoryKey(name) + ".");
    if (r.err || !dirs.insert(r.hostDir).second) continue;
    sweepDirectory(host, r.hostDir, leftAgeSeconds, removed);
  }
  return removed;
}

}  // namespace kestrel
