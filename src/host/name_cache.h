// What one run has learned of the host's directories, so that each is
// resolved once and listed once. The Host owns it: every run, and every
// test's FakeHost, starts knowing nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

/// A directory reached from a drive's root: the host path the names lead
/// to, and the same place with every link resolved, which the drive rule
/// checks.
struct KnownDirectory {
  std::string hostPath;
  std::string realPath;
  /// Its size as lstat gave it; 0 when not known.
  std::uint64_t size = 0;
};

/// The names in one directory, found by their upper-cased form. Kept in
/// one block with an open-addressing table, so a listing of thousands of
/// names costs no allocation per name.
class DirectoryListing {
 public:
  void insert(std::string_view name);
  /// Of the names that equal `name` when both are upper-cased, the first
  /// in byte order; "" when there is none.
  std::string firstMatch(std::string_view name) const;
  /// Calls `f` with every name, in the order listed.
  template <typename F>
  void forEachName(F f) const {
    for (const Name& n : entries_) f(at(n));
  }

  /// Taken since this run took the board's lock. Only such a listing may
  /// tell that a name is missing; any other only proposes names to check.
  bool sinceLock = true;

 private:
  struct Name {
    std::uint64_t hash;
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::string_view at(const Name& n) const { return {names_.data() + n.offset, n.length}; }
  void place(std::uint32_t index);

  std::string names_;
  std::vector<Name> entries_;
  std::vector<std::uint32_t> table_;  // index into entries_ + 1; 0 is free
};

class NameCache {
 public:
  /// realpath() of `path`, worked out once per run; the path itself when
  /// it cannot be resolved.
  const std::string& realPath(const std::string& path);

  /// A host path made absolute, without "." and ".." components, once
  /// worked out this run; nullptr before.
  const std::string* normalPath(const std::string& path) const;
  const std::string& rememberNormalPath(const std::string& path, std::string normal);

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
  /// This run removed an entry from `dir`.
  void removed(const std::string& dir);
  /// This run has just taken the board's lock: other nodes may have
  /// changed any directory while it waited.
  void lockTaken();

 private:
  std::unordered_map<std::string, std::string> realPaths_;
  std::unordered_map<std::string, std::string> normalPaths_;
  std::unordered_map<std::string, KnownDirectory> directories_;  // by parent + '/' + component
  std::unordered_map<std::string, DirectoryListing> listings_;
};

}  // namespace kestrel
