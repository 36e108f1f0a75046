#include "host/rename_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/host.h"

namespace kestrel {

namespace {

constexpr std::string_view kHeader = "kestrel-renames 1";
constexpr std::size_t kLargestJournal = 65536;

void syncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const int fd = open(path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void writeRenameJournal(Host& host, std::string_view dosName,
                        const std::vector<PendingRename>& renames) {
  std::string text = std::string(kHeader) + "\n";
  for (const PendingRename& r : renames) {
    for (const std::string* path : {&r.temporary, &r.target})
      if (path->find_first_of("\t\n") != std::string::npos) raiseErrno(ENAMETOOLONG);
    text += r.temporary + "\t" + r.target + "\n";
  }
  ReplacedFile file(host, dosName, true);
  file.write(text);
  file.commit();
}

std::optional<std::vector<PendingRename>> readRenameJournal(Host& host, std::string_view dosName) {
  const ResolvedName r = resolveDosName(host, dosName, CaseSearch::ThisLook);
  if (r.err == ENOENT || (r.err == 0 && !r.exists)) return std::nullopt;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  const std::optional<std::string> text = readHostFile(host, r.hostPath, kLargestJournal);
  if (!text) return std::nullopt;
  std::vector<PendingRename> renames;
  std::string_view rest = *text;
  const std::string head = std::string(kHeader) + "\n";
  if (!rest.starts_with(head)) return std::vector<PendingRename>{};
  rest.remove_prefix(head.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::size_t tab = rest.find('\t');
    if (end == std::string_view::npos || tab == std::string_view::npos || tab > end)
      return std::vector<PendingRename>{};
    renames.push_back(
        {std::string(rest.substr(0, tab)), std::string(rest.substr(tab + 1, end - tab - 1))});
    rest.remove_prefix(end + 1);
  }
  return renames;
}

void completeRename(Host& host, const PendingRename& rename) {
  if (access(rename.temporary.c_str(), F_OK) != 0) return;  // renamed already
  // Put in place as every replaced file is: only while the run may write.
  if (host.fileState().beforeReplace) host.fileState().beforeReplace();
  if (int fault = host.faultFor(FileOp::Rename, rename.target)) raiseErrno(fault);
  if (std::rename(rename.temporary.c_str(), rename.target.c_str()) != 0) raiseErrno(errno);
  syncDirectoryOf(rename.target);
}

void removeRenameJournal(Host& host, std::string_view dosName) {
  const ResolvedName r = resolveDosName(host, dosName, CaseSearch::ThisLook);
  if (r.err || !r.exists) return;
  if (int fault = host.faultFor(FileOp::Remove, r.hostPath)) raiseErrno(fault);
  if (unlink(r.hostPath.c_str()) != 0 && errno != ENOENT) raiseErrno(errno);
  syncDirectoryOf(r.hostPath);
}

}  // namespace kestrel
