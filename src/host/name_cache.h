// What one run has learned of the host's directories, so that each is
// resolved once and listed once. The Host owns it: every run, and every
// test's FakeHost, starts knowing nothing.
#pragma once

#include <string>
#include <unordered_map>

namespace kestrel {

/// A directory reached from a drive's root: the host path the names lead
/// to, and the same place with every link resolved, which the drive rule
/// checks.
struct KnownDirectory {
  std::string hostPath;
  std::string realPath;
};

/// The entries of one directory by their upper-cased names: for each, the
/// first name in byte order that upper-cases to it.
struct DirectoryListing {
  std::unordered_map<std::string, std::string> firstByUpper;
  /// Taken since this run took the board's lock. Only such a listing may
  /// tell that a name is missing; any other only proposes names to check.
  bool sinceLock = true;
};

class NameCache {
 public:
  /// realpath() of `path`, worked out once per run; the path itself when
  /// it cannot be resolved.
  const std::string& realPath(const std::string& path);

  /// The subdirectory `component` (as written) of `parent`, when this run
  /// has resolved it before.
  const KnownDirectory* directory(const std::string& parent, const std::string& component) const;
  void rememberDirectory(const std::string& parent, const std::string& component,
                         KnownDirectory found);
  /// A directory this run knew has gone: every directory is looked up anew.
  void forgetDirectories() { directories_.clear(); }

  /// The run's listing of a host directory, or nullptr.
  const DirectoryListing* listing(const std::string& dir) const;
  void rememberListing(const std::string& dir, DirectoryListing listing);
  /// The directory cannot be listed any more (it went away).
  void forgetListing(const std::string& dir) { listings_.erase(dir); }

  /// This run created or renamed `name` into `dir`.
  void added(const std::string& dir, const std::string& name);
  /// This run removed `name` from `dir`.
  void removed(const std::string& dir, const std::string& name);
  /// This run has just taken the board's lock: other nodes may have
  /// changed any directory while it waited.
  void lockTaken();

 private:
  std::unordered_map<std::string, std::string> realPaths_;
  std::unordered_map<std::string, KnownDirectory> directories_;  // by parent + '/' + component
  std::unordered_map<std::string, DirectoryListing> listings_;
};

}  // namespace kestrel
