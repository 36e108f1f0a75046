#include "host/status_descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace kestrel {

void writeStatusDescriptor(std::string_view fdText, std::string_view bytes) {
  int fd = -1;
  const char* end = fdText.data() + fdText.size();
  const auto [at, error] = std::from_chars(fdText.data(), end, fd);
  // Standard input, output and error are never the report's: a stray
  // setting must not put it into the final screen.
  if (error != std::errc() || at != end || fd < 3) return;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))) return;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace kestrel
