#include "host/name_cache.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "host/ascii_text.h"

namespace kestrel {

namespace {

// FNV-1a of the text with a to z in capitals.
std::uint64_t upperHash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(upperAscii(c))) * 1099511628211ull;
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

void DirectoryListing::insert(std::string_view name) {
  entries_.push_back({upperHash(name), static_cast<std::uint32_t>(names_.size()),
                      static_cast<std::uint32_t>(name.size())});
  names_.append(name);
  if (entries_.size() * 2 <= table_.size()) {
    place(static_cast<std::uint32_t>(entries_.size() - 1));
    return;
  }
  // Grown past half full: a table twice the size, every name placed again.
  table_.assign(std::max<std::size_t>(64, table_.size() * 2), 0);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) place(i);
}

void DirectoryListing::place(std::uint32_t index) {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = entries_[index].hash & mask;
  while (table_[slot] != 0) slot = (slot + 1) & mask;
  table_[slot] = index + 1;
}

std::string DirectoryListing::firstMatch(std::string_view name) const {
  if (table_.empty()) return "";
  const std::uint64_t hash = upperHash(name);
  const std::size_t mask = table_.size() - 1;
  std::string_view first;
  for (std::size_t slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    const Name& n = entries_[table_[slot] - 1];
    if (n.hash != hash || !equalUpperCased(at(n), name)) continue;
    if (first.empty() || at(n) < first) first = at(n);
  }
  return std::string(first);
}

const std::string& NameCache::realPath(const std::string& path) {
  auto it = realPaths_.find(path);
  if (it != realPaths_.end()) return it->second;
  char buf[PATH_MAX];
  return realPaths_.emplace(path, realpath(path.c_str(), buf) ? buf : path).first->second;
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

const DirectoryListing* NameCache::listing(const std::string& dir) const {
  auto it = listings_.find(dir);
  return it == listings_.end() ? nullptr : &it->second;
}

void NameCache::rememberListing(const std::string& dir, DirectoryListing listing) {
  listings_[dir] = std::move(listing);
}

void NameCache::added(const std::string& dir, const std::string& name) {
  auto it = listings_.find(dir);
  if (it != listings_.end() && it->second.firstMatch(name) != name) it->second.insert(name);
}

void NameCache::removed(const std::string& dir) {
  // Another name of the same letters may remain; only a new listing knows.
  listings_.erase(dir);
}

void NameCache::lockTaken() {
  for (auto& [dir, listing] : listings_) listing.sinceLock = false;
}

}  // namespace kestrel
