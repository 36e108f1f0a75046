// Reading files that other programs own and keep changing: a message base
// that its tosser writes (read at offsets, its writers' lock only asked
// about), and a small file a host setting names (the packet password).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel {

class Host;

/// True when some other process holds a write lock (fcntl or lockf) on the
/// byte at `offset` of the open file. Only asks: no lock is taken. A file
/// system that cannot say counts as unlocked.
bool byteLockedByOther(Host& host, int fd, std::int64_t offset);

/// Up to `size` bytes at `offset` (fewer at the end of the file); `err` gets
/// the errno of a read that failed, and nothing is returned then.
std::string bytesAt(Host& host, int fd, std::uint64_t offset, std::size_t size, int& err);

/// The bytes of a regular host file of at most `limit` bytes, read by its
/// host path; nothing when it is missing, larger or cannot be read (`err`
/// says why).
std::optional<std::string> smallHostFile(Host& host, const std::string& hostPath, std::size_t limit,
                                         int& err);

}  // namespace kestrel
