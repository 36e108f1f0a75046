#include "system_calls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string_view>
#include <vector>

namespace kestrel::bench {
namespace {

/// What a call does to the paths it names.
struct CallKind {
  std::string_view call;
  std::string_view kind;
};

constexpr CallKind kKinds[] = {
    {"newfstatat", "look"}, {"stat", "look"},       {"lstat", "look"},       {"fstat", "look"},
    {"statx", "look"},      {"access", "look"},     {"faccessat", "look"},   {"faccessat2", "look"},
    {"readlink", "look"},   {"readlinkat", "look"}, {"openat", "open"},      {"open", "open"},
    {"read", "read"},       {"pread64", "read"},    {"readv", "read"},       {"lseek", "read"},
    {"getdents64", "list"}, {"write", "write"},     {"writev", "write"},     {"pwrite64", "write"},
    {"fchmod", "write"},    {"fsync", "write"},     {"fdatasync", "write"},  {"ftruncate", "write"},
    {"rename", "change"},   {"renameat", "change"}, {"renameat2", "change"}, {"unlink", "change"},
    {"unlinkat", "change"}, {"linkat", "change"},   {"link", "change"},      {"mkdir", "change"},
    {"mkdirat", "change"},  {"close", "close"},     {"fcntl", "other"},      {"flock", "other"},
};

constexpr std::string_view kKindOrder[] = {"look",  "open",   "read",  "list",
                                           "write", "change", "close", "other"};

std::string_view kindOf(std::string_view call) {
  for (const CallKind& k : kKinds)
    if (k.call == call) return k.kind;
  return "other";
}

// Calls whose quoted strings are data, not paths (a program's arguments,
// cut short by the trace, are data too).
bool carriesData(std::string_view call) {
  return call == "execve" || call == "read" || call == "write" || call == "pread64" ||
         call == "pwrite64" || call == "writev" || call == "readv" || call == "getdents64";
}

// A path as the comparison shows it: the board's root as "<board>", a
// temporary file as "(temporary)", the digits of a board file's name as "#".
std::string normalized(std::string path, const std::string& root) {
  if (path.rfind(root, 0) != 0) {
    static const std::regex procPid("^/proc/[0-9]+/");
    return std::regex_replace(path, procPid, "/proc/<pid>/");
  }
  path = "<board>" + path.substr(root.size());
  const std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  if (name.rfind(".kestrel-", 0) == 0 || name == ".floor.tmp" || name[0] == '#')
    return path.substr(0, slash + 1) + "(temporary)";
  std::string folded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(name[i]))) {
      if (folded.empty() || folded.back() != '#') folded += '#';
    } else {
      folded += name[i];
    }
  }
  return path.substr(0, slash + 1) + folded;
}

// The paths a traced call names: its quoted absolute paths and the files
// behind its descriptors ("5</path>"), each once.
std::vector<std::string> pathsOf(std::string_view call, std::string_view args) {
  std::vector<std::string> paths;
  auto add = [&](std::string p) {
    if (!p.empty() && p[0] == '/' && std::find(paths.begin(), paths.end(), p) == paths.end())
      paths.push_back(std::move(p));
  };
  const bool data = carriesData(call);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == '"') {
      std::size_t j = i + 1;
      while (j < args.size() && args[j] != '"') j += args[j] == '\\' ? 2 : 1;
      if (!data) add(std::string(args.substr(i + 1, j - i - 1)));
      i = j;
    } else if (args[i] == '<' && i > 0 && std::isdigit(static_cast<unsigned char>(args[i - 1]))) {
      const std::size_t end = args.find('>', i);
      if (end == std::string_view::npos) break;
      add(std::string(args.substr(i + 1, end - i - 1)));
      i = end;
    }
  }
  return paths;
}

bool isLockPath(const std::string& path) {
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.rfind("<BOARD>/KESTREL.PUK", 0) == 0 || path == "<board>/(temporary)" ||
         path.rfind("/proc/", 0) == 0;
}

}  // namespace

CallCount countCalls(const std::string& traceFile, const std::string& boardRoot) {
  CallCount count;
  std::ifstream in(traceFile);
  std::string line;
  long firstPid = -1;
  std::map<std::string, std::set<std::string>> filesOf;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const long pid = std::strtol(line.c_str(), nullptr, 10);
    std::string_view rest = std::string_view(line).substr(space + 1);
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    // A resumed call was counted where it began; signals and exits are no calls.
    if (rest.rfind("<...", 0) == 0 || rest.rfind("+++", 0) == 0 || rest.rfind("---", 0) == 0)
      continue;
    const std::size_t paren = rest.find('(');
    if (paren == std::string_view::npos) continue;
    const std::string call(rest.substr(0, paren));
    if (firstPid < 0) firstPid = pid;
    ++count.total;
    if (pid != firstPid) ++count.otherThreads;
    ++count.byCall[call];
    // The arguments, without what the call returned.
    std::string_view args = rest.substr(paren + 1);
    const std::size_t result = args.rfind(") = ");
    if (result != std::string_view::npos) args = args.substr(0, result);
    for (const std::string& raw : pathsOf(call, args)) {
      const std::string path = normalized(raw, boardRoot);
      ++count.byPath[path][std::string(kindOf(call))];
      filesOf[path].insert(raw.find("(deleted)") == std::string::npos ? raw : "");
    }
  }
  for (const auto& [path, raw] : filesOf) count.files[path] = static_cast<int>(raw.size());
  return count;
}

long lockCalls(const CallCount& count) {
  long calls = count.otherThreads;
  for (const auto& [path, kinds] : count.byPath) {
    if (!isLockPath(path)) continue;
    for (const auto& [kind, n] : kinds) calls += n;
  }
  return calls;
}

namespace {

long sum(const std::map<std::string, long>& kinds) {
  long n = 0;
  for (const auto& [kind, calls] : kinds) n += calls;
  return n;
}

std::string kindsText(const std::map<std::string, long>& kinds) {
  std::string text;
  for (std::string_view kind : kKindOrder) {
    const auto it = kinds.find(std::string(kind));
    if (it == kinds.end()) continue;
    if (!text.empty()) text += ' ';
    text += std::string(kind) + ' ' + std::to_string(it->second);
  }
  return text;
}

}  // namespace

void printComparison(const CallCount& run, const CallCount& floor) {
  std::printf("system calls, whole process from its start: run %ld, floor %ld, run - floor %+ld\n",
              run.total, floor.total, run.total - floor.total);
  std::printf(
      "the lock (its file, its temporary, /proc, the thread that renews it): run %ld, "
      "floor %ld, %+ld\n",
      lockCalls(run), lockCalls(floor), lockCalls(run) - lockCalls(floor));
  std::printf("\nby system call                 run  floor  run-floor\n");
  std::set<std::string> calls;
  for (const auto& [c, n] : run.byCall) calls.insert(c);
  for (const auto& [c, n] : floor.byCall) calls.insert(c);
  std::vector<std::pair<long, std::string>> rows;
  for (const std::string& c : calls) {
    const long r = run.byCall.count(c) ? run.byCall.at(c) : 0;
    const long f = floor.byCall.count(c) ? floor.byCall.at(c) : 0;
    rows.push_back({r - f, c});
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (const auto& [diff, c] : rows) {
    const long r = run.byCall.count(c) ? run.byCall.at(c) : 0;
    std::printf("  %-26s %5ld  %5ld  %+6ld\n", c.c_str(), r, r - diff, diff);
  }
  std::printf(
      "\nby path, where the run and the floor differ (calls naming it; files: how many "
      "it stands for)\n");
  std::set<std::string> paths;
  for (const auto& [p, k] : run.byPath) paths.insert(p);
  for (const auto& [p, k] : floor.byPath) paths.insert(p);
  std::vector<std::pair<long, std::string>> pathRows;
  for (const std::string& p : paths) {
    const long r = run.byPath.count(p) ? sum(run.byPath.at(p)) : 0;
    const long f = floor.byPath.count(p) ? sum(floor.byPath.at(p)) : 0;
    if (r != f) pathRows.push_back({r - f, p});
  }
  std::sort(pathRows.begin(), pathRows.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (const auto& [diff, p] : pathRows) {
    const bool inRun = run.byPath.count(p) != 0, inFloor = floor.byPath.count(p) != 0;
    const int files = inRun ? run.files.at(p) : floor.files.at(p);
    std::printf("  %+5ld  %s%s\n", diff, p.c_str(),
                files > 1 ? (" (" + std::to_string(files) + " files)").c_str() : "");
    std::printf("         run:   %s\n", inRun ? kindsText(run.byPath.at(p)).c_str() : "-");
    std::printf("         floor: %s\n", inFloor ? kindsText(floor.byPath.at(p)).c_str() : "-");
  }
}

}  // namespace kestrel::bench
