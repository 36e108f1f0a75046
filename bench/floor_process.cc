// The floor of a whole run as a process: only the reads and writes a run
// makes, on paths given beforehand, and nothing else.
//
//   kestrel_floor [-r FILE | -l FILE | -u FILE | -w FILE BYTES MODE | -s FILE BYTES MODE
//                  | -a FILE BYTES | -t FILE BYTES | -o BYTES]...
//
// -r reads a file whole; -l makes a lock file (created only when it is not
// there) and -u removes it; -w looks at a file (lstat), reads the start and
// the end of what is there (the least that tells a run's own output from
// another file), and replaces it with BYTES bytes through a new temporary
// file beside it (open, write, fchmod MODE (octal), fsync, close, rename);
// -s does the same and flushes its directory too, as the save file is; -a
// appends BYTES bytes to a file and flushes it, as a call log's line is; -t
// reads the last BYTES bytes of a file, a piece at a time back from its end,
// as the run reads the call log's newest calls;
// -o writes BYTES bytes to standard output, as the final screen is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char buffer[1 << 16];

bool readWhole(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
  }
  return close(fd) == 0 && n == 0;
}

bool readTail(const char* path, off_t bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  for (off_t end = st.st_size, start = end; ok && end > 0 && st.st_size - end < bytes;
       end = start) {
    start = end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
    ok = pread(fd, buffer, static_cast<std::size_t>(end - start), start) == end - start;
  }
  return close(fd) == 0 && ok;
}

bool writeAll(int fd, std::size_t bytes) {
  while (bytes > 0) {
    const std::size_t chunk = bytes < sizeof buffer ? bytes : sizeof buffer;
    if (write(fd, buffer, chunk) != static_cast<ssize_t>(chunk)) return false;
    bytes -= chunk;
  }
  return true;
}

// The start and the end of an old output, as much as a run looks at to know
// its own file.
bool readEnds(const char* path, off_t size) {
  constexpr off_t kHead = 2048, kTail = 64;
  if (size == 0) return true;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = read(fd, buffer, kHead) >= 0;
  if (size > kHead) ok = ok && pread(fd, buffer, kTail, size - kTail) >= 0;
  return close(fd) == 0 && ok;
}

bool replace(const char* path, std::size_t bytes, mode_t mode, bool durable) {
  const std::string target = path;
  const std::string dir = target.substr(0, target.rfind('/'));
  const std::string temp = dir + "/.floor.tmp";
  struct stat old;
  if (lstat(path, &old) != 0 || !readEnds(path, old.st_size)) return false;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok && rename(temp.c_str(), path) == 0;
  if (ok && durable) {
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dfd >= 0 && fsync(dfd) == 0 && close(dfd) == 0;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::memset(buffer, '.', sizeof buffer);
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    bool ok = false;
    if (flag == "-r" && i + 1 < argc) {
      ok = readWhole(argv[++i]);
    } else if ((flag == "-w" || flag == "-s") && i + 3 < argc) {
      ok = replace(argv[i + 1], std::strtoul(argv[i + 2], nullptr, 10),
                   static_cast<mode_t>(std::strtoul(argv[i + 3], nullptr, 8)), flag == "-s");
      i += 3;
    } else if (flag == "-a" && i + 2 < argc) {
      const int fd = open(argv[i + 1], O_WRONLY | O_APPEND | O_CLOEXEC);
      ok = fd >= 0 && writeAll(fd, std::strtoul(argv[i + 2], nullptr, 10)) && fsync(fd) == 0;
      ok = fd >= 0 && close(fd) == 0 && ok;
      i += 2;
    } else if (flag == "-t" && i + 2 < argc) {
      ok = readTail(argv[i + 1], static_cast<off_t>(std::strtoll(argv[i + 2], nullptr, 10)));
      i += 2;
    } else if (flag == "-o" && i + 1 < argc) {
      ok = writeAll(STDOUT_FILENO, std::strtoul(argv[++i], nullptr, 10));
    } else if (flag == "-l" && i + 1 < argc) {
      const int fd = open(argv[++i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      ok = fd >= 0 && close(fd) == 0;
    } else if (flag == "-u" && i + 1 < argc) {
      ok = unlink(argv[++i]) == 0;
    }
    if (!ok) return 1;
  }
  return 0;
}
