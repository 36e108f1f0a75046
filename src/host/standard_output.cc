/*
 * Writes straight to the process's standard descriptors, without buffering, and drops the
 * remaining bytes silently when a write fails.
 */
#include "host/standard_output.h"

#include <unistd.h>

#include <cerrno>

namespace kestrel {

namespace {

void writeAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nobody is reading any more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

bool standardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void writeStandardOutput(std::string_view bytes) {
  writeAllTo(STDOUT_FILENO, bytes);
}

void writeStandardError(std::string_view bytes) {
  writeAllTo(STDERR_FILENO, bytes);
}

}  // namespace kestrel
