#include "outputs/output_target.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/dos_names.h"
#include "host/files.h"
#include "outputs/forms.h"
#include "outputs/own_files.h"

namespace kestrel {

OutputTarget outputTarget(Host& host, std::string_view dosName) {
  return outputTarget(host, resolveDosName(host, dosName));
}

OutputTarget outputTarget(Host& host, const ResolvedName& r) {
  // Nothing there, a directory (the writer fails on it), or a link the
  // drive rules refuse (the writer fails on it too): nothing is replaced.
  if (r.err || !r.exists || r.isDirectory) return OutputTarget::Free;
  if (!r.isRegular) return OutputTarget::NotAFile;
  // The lookup has just seen a regular file, and its size tells where the
  // tail starts. Whatever took its place meanwhile is only read (a FIFO
  // fails the reads), and the writer replaces the name, not what it leads to.
  const OpenedFile file = openToReadAt(host, r);
  if (file.err) return OutputTarget::Unreadable;
  const auto readAt = [&](std::int64_t position, std::size_t count, std::string& out) {
    out.resize(count);
    const BytesRead got = readAtOffset(host, file.fd, position, out.data(), count);
    out.resize(got.count);
    return got.err == 0;
  };
  std::string head, tail;
  bool read = readAt(0, kOwnHeadBytes, head);
  if (read && head.size() == kOwnHeadBytes) {
    read = readAt(std::max<std::int64_t>(0, file.size - static_cast<std::int64_t>(kOwnTailBytes)),
                  kOwnTailBytes, tail);
  } else {
    tail = head.substr(head.size() - std::min(head.size(), kOwnTailBytes));
  }
  closeFile(host, file.fd);
  if (!read) return OutputTarget::Unreadable;
  if (head.empty()) return OutputTarget::Free;
  for (const FormRow& row : formRows()) {
    if (row.ownsFile(head, tail)) return OutputTarget::Free;
  }
  return OutputTarget::Foreign;
}

std::string_view skippedTargetText(OutputTarget target) {
  switch (target) {
    case OutputTarget::NotAFile:
      return "NOT A FILE";
    case OutputTarget::Unreadable:
      return "CANNOT BE READ";
    case OutputTarget::Foreign:
    case OutputTarget::Free:
      break;
  }
  return "NOT WRITTEN BY KESTREL";
}

}  // namespace kestrel
