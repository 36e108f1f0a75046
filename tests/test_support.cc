#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "callers/node_record.h"
#include "host/files.h"
#include "host/posix_host.h"
#include "run/program.h"

namespace kestrel::testing {

TimeZoneForTest::TimeZoneForTest(const char* tz) {
  if (const char* old = std::getenv("TZ")) saved_ = old;
  setenv("TZ", tz, 1);
  tzset();
}

TimeZoneForTest::~TimeZoneForTest() {
  if (saved_)
    setenv("TZ", saved_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TempDir::TempDir(const std::string& under) {
  const std::filesystem::path base =
      under.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(under);
  std::string tmpl = (base / "kestrel-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(tmpl).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readThroughHost(Host& host, std::string_view dosName) {
  const OpenedFile opened = openReadOnly(host, dosName);
  if (opened.err) return "";
  std::string content;
  char chunk[4096];
  for (std::int64_t at = 0;;) {
    const BytesRead read = readAtPosition(host, opened.fd, at, chunk, sizeof chunk);
    if (read.err || read.count == 0) break;
    content.append(chunk, read.count);
    at += static_cast<std::int64_t>(read.count);
  }
  closeFile(host, opened.fd);
  return content;
}

std::size_t openHandleCount() {
  return listDir("/proc/self/fd").size();
}

int holdForeignLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // Owned by the open file, so that it holds against this process's own
  // handles as another process's lock would. Where a run holds byte 1 of
  // it, the first byte only.
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    whole.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return fd;
    close(fd);
    return -1;
  }
  return fd;
}

void setModified(const std::string& path, std::int64_t seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string nodeRecord(const NodeRecordSpec& record) {
  NodeRecordText r;
  r.security = record.security;
  r.name = record.name;
  r.location = record.location;
  r.baud = record.baud;
  r.dayCount = record.dayCount;
  r.seconds = record.seconds;
  r.securityLength = record.securityLength;
  r.nameLength = record.nameLength;
  r.locationLength = record.locationLength;
  return encodeNodeRecord(r);
}

std::string nodeInfoFile(const std::vector<NodeRecordSpec>& nodes) {
  std::string file(kNodeRecordSize, '\0');
  for (const auto& n : nodes) file += nodeRecord(n);
  return file;
}

std::string centred(const std::string& text) {
  std::string shown = centredBand(text);
  return shown.erase(shown.find_last_not_of(' ') + 1);
}

std::string withoutNodeColumn(std::string_view line) {
  return std::string(historyColumns(line, 1, kHistoryNode.column)) +
         std::string(historyColumns(line, kHistoryRate.column));
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string repeatedText(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string cells(const Screen& screen, int row, int col, int count) {
  return screen.rowBytes(row).substr(col - 1, count);
}

std::string band(const Screen& screen, int row) {
  std::string bytes = cells(screen, row, 2, 77);
  return bytes.erase(bytes.find_last_not_of(' ') + 1);
}

std::string centredBand(const std::string& text) {
  std::string band(77, ' ');
  band.replace(40 - text.size() / 2 - 2, text.size(), text);
  return band;
}

int TestRun::start() {
  return runProgram(*run);
}

std::string TestRun::screen() const {
  return screenDump(run->screen);
}

void copySampleBoard(const TempDir& dir) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(KESTREL_SOURCE_DIR) / "sample" / "board", dir.path(),
           fs::copy_options::recursive);
  fs::create_directories(dir.at("WC/BULL"));
  const std::string cmd = std::string(KESTREL_MAKE_NODEINFO) + " " + dir.at("WC/NODES.TXT") + " " +
                          dir.at("WC/NODEINFO.DAT");
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make_nodeinfo failed");
}

std::string runBinary(const std::string& dir, const std::vector<std::string>& env,
                      const std::string& input, int* status, const std::function<void()>& inChild,
                      rusage* usage) {
  return runBinaryWith(dir, {}, env, input, status, inChild, usage);
}

std::string runBinaryWith(const std::string& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, const std::string& input,
                          int* status, const std::function<void()>& inChild, rusage* usage) {
  // Standard input and output live outside `dir`, so the board holds only
  // what the program itself leaves there.
  TempDir streams;
  const std::string inPath = streams.at("stdin");
  const std::string outPath = streams.at("stdout");
  writeFile(inPath, input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<std::string> owned = env;
    std::vector<char*> envp;
    for (auto& e : owned) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> ownedArgs = args;
    std::vector<char*> argv{const_cast<char*>(KESTREL_BINARY)};
    for (auto& a : ownedArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (inChild) inChild();
    execve(KESTREL_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  int st = 0;
  wait4(pid, &st, 0, usage);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return readFile(outPath);
}

std::string oldBulletin(const std::string& line) {
  return "\r\n\xc9\xcd\xcd\xcd\xcd\xbb\r\n\xba OB \xba\r\n\xc8\xcd\xcd\xcd\xcd\xbc\r\n" + line +
         "\r\n";
}

}  // namespace kestrel::testing
