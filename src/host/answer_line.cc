#include "host/answer_line.h"

#include <unistd.h>

#include <cerrno>

namespace kestrel {

std::optional<std::string> readAnswerLine() {
  std::string line;
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any ? std::optional(line) : std::nullopt;
    any = true;
    if (c == '\n') return line;
    if (line.size() < 256) line += c;
  }
}

}  // namespace kestrel
