#include "host/name_cache.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/ascii_text.h"

namespace kestrel {

namespace {

// Eight bytes with a to z in capitals, every other byte as it is.
std::uint64_t upperEight(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const std::uint64_t low7 = x & ~highs;
  const std::uint64_t fromA = low7 + (0x80 - 'a') * ones;      // high bit: at least 'a'
  const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * ones;  // high bit: past 'z'
  const std::uint64_t letters = (fromA ^ pastZ) & ~x & highs;
  return x ^ (letters >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// A hash of the text with a to z in capitals, eight bytes at a time: a
// listing hashes every name of its directory. A longer text's last eight
// bytes overlap the ones before; a shorter one is read a byte at a time.
std::uint64_t upperHash(std::string_view text) {
  const std::size_t n = text.size();
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  auto mix = [&h](std::uint64_t word) {
    h = (h ^ upperEight(word)) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  };
  auto load = [&text](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
  };
  if (n < 8) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    mix(word);
    return h;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) mix(load(i));
  if (i < n) mix(load(n - 8));
  return h;
}

bool equalUpperCased(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

void DirectoryListing::grow(std::size_t slots) {
  table_.assign(slots, 0);
  for (std::size_t at = 0; at < names_.size(); at += 1 + lengthAt(at))
    place(static_cast<std::uint32_t>(at), upperHash(nameAt(at)));
}

void DirectoryListing::append(std::string_view name) {
  if (tooLong(name)) return;
  names_ += static_cast<char>(name.size());
  names_ += name;
  ++count_;
}

void DirectoryListing::index() {
  // At most half full, so that a search ends at a free slot soon.
  std::size_t slots = 64;
  while (slots < count_ * 2) slots *= 2;
  grow(slots);
}

void DirectoryListing::insert(std::string_view name) {
  if (tooLong(name)) return;
  const auto at = static_cast<std::uint32_t>(names_.size());
  append(name);
  if (count_ * 2 > table_.size()) {
    index();  // grown past half full: a table twice the size, every name placed again
    return;
  }
  place(at, upperHash(name));
}

void DirectoryListing::place(std::uint32_t at, std::uint64_t hash) {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = hash & mask;
  while (table_[slot] != 0) slot = (slot + 1) & mask;
  table_[slot] = at + 1;
}

std::string DirectoryListing::search(std::string_view name, bool exactWins) const {
  if (table_.empty()) return "";
  const std::size_t mask = table_.size() - 1;
  std::string_view first;
  for (std::size_t slot = upperHash(name) & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    const std::string_view entry = nameAt(table_[slot] - 1);
    if (exactWins && entry == name) return std::string(name);
    if (equalUpperCased(entry, name) && (first.empty() || entry < first)) first = entry;
  }
  return std::string(first);
}

namespace {

// An absolute path without empty, "." or ".." components and without a
// slash at its end: the form realpath() gives, compared as text.
bool plainAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  for (std::size_t at = 1; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part(path.data() + at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

// `path` is `ancestor`, or lies below it, component by component.
bool atOrBelow(const std::string& path, const std::string& ancestor) {
  if (ancestor == "/") return true;
  return path.compare(0, ancestor.size(), ancestor) == 0 &&
         (path.size() == ancestor.size() || path[ancestor.size()] == '/');
}

}  // namespace

const std::string& NameCache::realPath(const std::string& path) {
  auto it = realPaths_.find(path);
  if (it != realPaths_.end()) return it->second;
  // A directory on the way to a path that realpath() gave back unchanged
  // has no link on it either (a drive's root above the working directory):
  // it is its own real path, without asking the system again.
  if (plainAbsolute(path)) {
    for (const std::string& plain : withoutLinks_) {
      if (atOrBelow(plain, path)) return realPaths_.emplace(path, path).first->second;
    }
  }
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return realPaths_.emplace(path, path).first->second;
  if (path == buf) withoutLinks_.push_back(path);
  return realPaths_.emplace(path, buf).first->second;
}

const std::string* NameCache::normalPath(const std::string& path) const {
  auto it = normalPaths_.find(path);
  return it == normalPaths_.end() ? nullptr : &it->second;
}

const std::string& NameCache::rememberNormalPath(const std::string& path, std::string normal) {
  return normalPaths_[path] = std::move(normal);
}

const KnownDirectory* NameCache::directory(const std::string& parent,
                                           const std::string& component) const {
  auto it = directories_.find(parent + '/' + component);
  return it == directories_.end() ? nullptr : &it->second;
}

void NameCache::rememberDirectory(const std::string& parent, const std::string& component,
                                  KnownDirectory found) {
  directories_[parent + '/' + component] = std::move(found);
}

const NameCache::KnownPrefix* NameCache::prefix(std::string_view dosPrefix) const {
  auto it = prefixes_.find(std::string(dosPrefix));
  return it == prefixes_.end() ? nullptr : &it->second;
}

void NameCache::rememberPrefix(std::string_view dosPrefix, KnownPrefix found) {
  prefixes_[std::string(dosPrefix)] = std::move(found);
}

const DirectoryListing* NameCache::listing(const std::string& dir) const {
  auto it = listings_.find(dir);
  return it == listings_.end() ? nullptr : &it->second;
}

void NameCache::rememberListing(const std::string& dir, DirectoryListing listing) {
  listing.look = look_;
  listings_[dir] = std::move(listing);
}

const NameCache::CaseAnswer* NameCache::caseAnswer(const std::string& dir,
                                                   std::string_view name) const {
  auto in = caseLooks_.find(dir);
  if (in == caseLooks_.end()) return nullptr;
  auto it = in->second.answers.find(upperCased(name));
  return it == in->second.answers.end() ? nullptr : &it->second;
}

void NameCache::rememberCaseAnswer(const std::string& dir, std::string_view name, std::string first,
                                   std::uint64_t lookups) {
  CaseLooks& in = caseLooks_[dir];
  in.answers[upperCased(name)] = {std::move(first), true, look_};
  in.lookups += lookups;
}

std::uint64_t NameCache::caseLookups(const std::string& dir) const {
  auto in = caseLooks_.find(dir);
  return in == caseLooks_.end() ? 0 : in->second.lookups;
}

std::optional<bool> NameCache::localDirectory(const std::string& dir) const {
  auto in = caseLooks_.find(dir);
  return in == caseLooks_.end() ? std::nullopt : in->second.local;
}

void NameCache::added(const std::string& dir, const std::string& name) {
  auto it = listings_.find(dir);
  if (it != listings_.end() && it->second.firstMatch(name) != name) it->second.insert(name);
  // A name the run made comes first of its letters when it sorts first.
  if (auto in = caseLooks_.find(dir); in != caseLooks_.end()) {
    auto answer = in->second.answers.find(upperCased(name));
    if (answer != in->second.answers.end() &&
        (answer->second.first.empty() || name < answer->second.first))
      answer->second.first = name;
  }
}

void NameCache::removed(const std::string& dir) {
  // Another name of the same letters may remain; only a new look knows.
  listings_.erase(dir);
  if (auto in = caseLooks_.find(dir); in != caseLooks_.end()) in->second.answers.clear();
}

void NameCache::lockTaken() {
  for (auto& [dir, listing] : listings_) listing.sinceLock = false;
  for (auto& [dir, in] : caseLooks_) {
    for (auto& [name, answer] : in.answers) answer.sinceLock = false;
  }
}

}  // namespace kestrel
