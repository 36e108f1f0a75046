// What one run has learned of the host's directories, so that each is
// resolved once and listed once. The Host owns it: every run, and every
// test's FakeHost, starts knowing nothing.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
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

/// The names in one directory, found by their upper-cased form: an index
/// that answers every name looked up in the directory at once. The names
/// lie one after another in one block, each behind its length, and an
/// open-addressing table holds where each starts: a listing of thousands
/// of names costs no allocation per name, and little memory to touch.
class DirectoryListing {
 public:
  /// Room for names of about `bytes` bytes in all, so that a listing of
  /// that size is made without growing.
  void reserve(std::size_t bytes) { names_.reserve(bytes); }
  /// Adds a name, copying its bytes, and finds it from now on. A name
  /// longer than any the system can look up (255 bytes) is left out.
  void insert(std::string_view name);
  /// Adds a name like insert, but finds it only once index() has run: a
  /// listing adds all its names first and indexes them in one pass, when
  /// the system's own work between its pieces can no longer push the
  /// table out of the cache.
  void append(std::string_view name);
  /// Finds every name added so far.
  void index();
  /// Of the names that equal `name` when both are upper-cased, the first
  /// in byte order; "" when there is none.
  std::string firstMatch(std::string_view name) const { return search(name, false); }
  /// What `name` means by this listing alone: the name itself when it is
  /// listed, otherwise firstMatch.
  std::string match(std::string_view name) const { return search(name, true); }
  /// Calls `f` with every name, in the order listed.
  template <typename F>
  void forEachName(F f) const {
    for (std::size_t at = 0; at < names_.size(); at += 1 + lengthAt(at)) f(nameAt(at));
  }

  /// Taken since this run took the board's lock. Only such a listing may
  /// tell that a name is missing; any other only proposes names to check.
  bool sinceLock = true;
  /// The look at the board it was taken in (see NameCache::newLook).
  std::uint32_t look = 0;

 private:
  std::size_t lengthAt(std::size_t at) const { return static_cast<unsigned char>(names_[at]); }
  std::string_view nameAt(std::size_t at) const { return {names_.data() + at + 1, lengthAt(at)}; }
  std::string search(std::string_view name, bool exactWins) const;
  void place(std::uint32_t at, std::uint64_t hash);
  void grow(std::size_t slots);
  bool tooLong(std::string_view name) const { return name.size() > UCHAR_MAX; }

  std::string names_;                 // each name: its length in one byte, then its bytes
  std::vector<std::uint32_t> table_;  // where a name starts in names_ + 1; 0 is free
  std::size_t count_ = 0;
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
  /// Where the directory part of a DOS name (its text up to its last
  /// separator, as written) leads, once this run has walked it: the
  /// drive's root and the directory itself. nullptr before.
  struct KnownPrefix {
    KnownDirectory root;
    KnownDirectory directory;
  };
  const KnownPrefix* prefix(std::string_view dosPrefix) const;
  void rememberPrefix(std::string_view dosPrefix, KnownPrefix found);

  /// The current drive's letter and its current directory, once worked
  /// out this run (the environment and the working directory stay).
  std::optional<char> currentDrive;
  std::optional<std::string> currentDirectory;

  /// A directory this run knew has gone: every directory is looked up anew.
  void forgetDirectories() {
    directories_.clear();
    prefixes_.clear();
  }

  /// The run's listing of a host directory, or nullptr.
  const DirectoryListing* listing(const std::string& dir) const;
  void rememberListing(const std::string& dir, DirectoryListing listing);
  /// The directory cannot be listed any more (it went away).
  void forgetListing(const std::string& dir) {
    listings_.erase(dir);
    caseLooks_.erase(dir);
  }

  /// What the run learned of one name in a directory it did not list, by
  /// looking up each letter case of it: of the names equal to it when
  /// upper-cased, the first in byte order ("" for none), and when it looked,
  /// with the meaning a listing's `sinceLock` and `look` have.
  struct CaseAnswer {
    std::string first;
    bool sinceLock = true;
    std::uint32_t look = 0;
  };
  /// The answer for `name` (any letter case) in `dir`, or nullptr.
  const CaseAnswer* caseAnswer(const std::string& dir, std::string_view name) const;
  /// Remembers what a look at every letter case of `name` found now, and
  /// counts its `lookups` against the directory.
  void rememberCaseAnswer(const std::string& dir, std::string_view name, std::string first,
                          std::uint64_t lookups);
  /// How many lookups the run has spent on letter cases in `dir`.
  std::uint64_t caseLookups(const std::string& dir) const;
  /// Whether `dir` lies on a file system of this machine's own, once found
  /// out this run; nothing before.
  std::optional<bool> localDirectory(const std::string& dir) const;
  void rememberLocalDirectory(const std::string& dir, bool local) { caseLooks_[dir].local = local; }

  /// This run created or renamed `name` into `dir`.
  void added(const std::string& dir, const std::string& name);
  /// This run removed an entry from `dir`.
  void removed(const std::string& dir);
  /// This run has just taken the board's lock: other nodes may have
  /// changed any directory while it waited.
  void lockTaken();

  /// The run looks at the board afresh (a new pass for the lock): listings
  /// taken before only propose names to a search of this look.
  void newLook() { ++look_; }
  std::uint32_t look() const { return look_; }

 private:
  std::unordered_map<std::string, std::string> realPaths_;
  /// Paths that realpath() resolved to themselves: no link lies on them.
  std::vector<std::string> withoutLinks_;
  std::unordered_map<std::string, std::string> normalPaths_;
  std::unordered_map<std::string, KnownDirectory> directories_;  // by parent + '/' + component
  std::unordered_map<std::string, DirectoryListing> listings_;
  std::unordered_map<std::string, KnownPrefix> prefixes_;
  /// By directory: the answers by upper-cased name, and the lookups spent.
  struct CaseLooks {
    std::unordered_map<std::string, CaseAnswer> answers;
    std::uint64_t lookups = 0;
    std::optional<bool> local;
  };
  std::unordered_map<std::string, CaseLooks> caseLooks_;
  std::uint32_t look_ = 0;
};

}  // namespace kestrel
