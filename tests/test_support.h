// Helpers shared by the tests: temporary board directories, files, node
// records, and whole runs on the fake host.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callers/history_line.h"
#include "host/ascii_text.h"
#include "host/fake_host.h"
#include "run/program.h"
#include "run/run_state.h"

namespace kestrel::testing {

/// A fresh directory, removed with everything in it at the end of the test;
/// in the system's temporary directory, or in `under`.
class TempDir {
 public:
  explicit TempDir(const std::string& under = "");
  ~TempDir();
  const std::string& path() const { return path_; }
  /// path() + "/" + relative
  std::string at(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

/// The host's time zone (TZ) set for as long as it lives, the one before
/// it put back after.
class TimeZoneForTest {
 public:
  explicit TimeZoneForTest(const char* tz);
  ~TimeZoneForTest();
  TimeZoneForTest(const TimeZoneForTest&) = delete;
  TimeZoneForTest& operator=(const TimeZoneForTest&) = delete;

 private:
  std::optional<std::string> saved_;
};

/// Writes bytes to a host file, creating its directories.
void writeFile(const std::string& path, const std::string& bytes);
/// The bytes of a host file ("" when it does not exist).
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
/// Names in a directory (no "." and ".."), sorted.
std::vector<std::string> listDir(const std::string& path);
/// The whole contents of a file read through the host layer by its DOS
/// name (the drive rules and the run's name cache apply); "" when it
/// cannot be opened.
std::string readThroughHost(Host& host, std::string_view dosName);

/// Takes an fcntl write lock on the whole of a host file, as another
/// program (a backup tool, a stuck network client) may, or on its first
/// byte where the whole can't be had; returns the handle that holds it
/// (close it to let go), or -1.
int holdForeignLock(const std::string& path);

/// How many file handles the test process has open.
std::size_t openHandleCount();
/// Sets a file's modification time to `seconds` since the epoch.
void setModified(const std::string& path, std::int64_t seconds);

/// One node's record of NODEINFO.DAT as the board writes it.
struct NodeRecordSpec {
  std::string security = "10";
  std::string name = "JOHN DOE";
  std::string location = "ANYTOWN, ST";
  std::uint16_t baud = 2400;
  std::uint16_t dayCount = 45000;
  std::int32_t seconds = 75900;  // 9:05pm
  // Length bytes to write instead of the texts' own lengths (-1: the length).
  int securityLength = -1;
  int nameLength = -1;
  int locationLength = -1;
};
/// The 238 bytes of one record.
std::string nodeRecord(const NodeRecordSpec& record);
/// A whole NODEINFO.DAT: record 0 empty, then the given records for nodes 1, 2 ...
std::string nodeInfoFile(const std::vector<NodeRecordSpec>& nodes);

/// An earlier bulletin of KESTREL's, which a run may replace: the empty
/// first line, the box around a name, then `line`, each line ended with
/// CR LF.
std::string oldBulletin(const std::string& line);

/// Columns 2 to 78 of a screen row that holds only `text`, centred as the
/// status screen centres it.
std::string centredBand(const std::string& text);
/// The same band with its trailing blanks removed.
std::string centred(const std::string& text);

/// A history line as a bulletin without the node column shows it: the node
/// field's last four columns and the blank after them left out.
std::string withoutNodeColumn(std::string_view line);

/// Each line followed by CR LF, as the board's text files end their lines.
std::string crlfLines(const std::vector<std::string>& lines);

/// `text` written `times` times (a glyph of several bytes included).
std::string repeatedText(const std::string& text, int times);

/// `count` bytes of a screen row from column `col` (1-based).
std::string cells(const Screen& screen, int row, int col, int count);
/// Columns 2 to 78 of a screen row as code page 437 bytes, trailing blanks
/// removed: what the phases wrote inside the frame.
std::string band(const Screen& screen, int row);

/// A run on a fake host: owns both.
struct TestRun {
  explicit TestRun(const std::string& workingDirectory)
      : host(workingDirectory), run(std::make_unique<Run>(host)) {}
  FakeHost host;
  std::unique_ptr<Run> run;
  /// Runs the whole program in-process; returns its exit status.
  int start();
  /// Row text (UTF-8, trailing blanks removed).
  std::string row(int r) const { return run->screen.rowText(r); }
  /// The final screen, 25 lines.
  std::string screen() const;
};

/// Runs `fn` (a phase or an exit) and returns once the run has ended,
/// as EndProgram hands control back; fails the test if it did not end.
template <typename Fn>
bool endsRun(Fn&& fn) {
  try {
    fn();
  } catch (const ProgramEnded&) {
    return true;
  }
  return false;
}

/// Runs `fn` (one step of the run) with its failures turned into endings,
/// as the whole run does; true when the run ended.
template <typename Fn>
bool endsRun(Run& run, Fn&& fn) {
  return endsRun([&] { runStep(run, fn); });
}

/// A fresh copy of the sample board in `dir` (C:\WC with its KESTREL.CFG,
/// NODEINFO.DAT built from NODES.TXT, an empty C:\WC\BULL).
void copySampleBoard(const TempDir& dir);

/// Runs the real binary with `env` (NAME=VALUE, added to a clean environment)
/// in `dir`, standard input from `input`; returns its standard output and
/// sets `status` to its exit status. `inChild` runs in the child just before
/// the binary starts (a resource limit, say); `usage` gets the child's
/// resource usage (peak memory, CPU).
std::string runBinary(const std::string& dir, const std::vector<std::string>& env,
                      const std::string& input, int* status,
                      const std::function<void()>& inChild = {}, rusage* usage = nullptr);
/// The same with arguments after the program's name.
std::string runBinaryWith(const std::string& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, const std::string& input,
                          int* status, const std::function<void()>& inChild = {},
                          rusage* usage = nullptr);

}  // namespace kestrel::testing
