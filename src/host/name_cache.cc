#include "host/name_cache.h"

#include <climits>
#include <cstdlib>

#include "host/ascii_text.h"

namespace kestrel {

const std::string& NameCache::realPath(const std::string& path) {
  auto it = realPaths_.find(path);
  if (it != realPaths_.end()) return it->second;
  char buf[PATH_MAX];
  return realPaths_.emplace(path, realpath(path.c_str(), buf) ? buf : path).first->second;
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
  if (it == listings_.end()) return;
  auto [entry, inserted] = it->second.firstByUpper.try_emplace(upperCased(name), name);
  if (!inserted && name < entry->second) entry->second = name;
}

void NameCache::removed(const std::string& dir, const std::string& name) {
  auto it = listings_.find(dir);
  if (it == listings_.end()) return;
  // Another name of the same letters may remain; only a new listing knows.
  auto entry = it->second.firstByUpper.find(upperCased(name));
  if (entry != it->second.firstByUpper.end() && entry->second == name) listings_.erase(it);
}

void NameCache::lockTaken() {
  for (auto& [dir, listing] : listings_) listing.sinceLock = false;
}

}  // namespace kestrel
