// The real binary's setup tools on the sample board: --check changes
// nothing on the board, --show prints a bulletin as plain text in a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "node_processes.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Everything a look could change about one entry of the board.
struct EntryState {
  std::string bytes;
  timespec accessed{}, modified{}, changed{};
  bool operator==(const EntryState& o) const {
    auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return bytes == o.bytes && same(accessed, o.accessed) && same(modified, o.modified) &&
           same(changed, o.changed);
  }
};

// The bytes of a file, read without moving its access time.
std::string bytesOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOATIME);
  EXPECT_GE(fd, 0) << path;
  std::string bytes;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// Every file and directory of the board, directories included.
std::map<std::string, EntryState> snapshot(const std::string& root) {
  std::map<std::string, EntryState> entries;
  std::vector<std::string> paths{root};
  for (const auto& e : fs::recursive_directory_iterator(root)) paths.push_back(e.path().string());
  for (const std::string& path : paths) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    EntryState& s = entries[path];
    if (S_ISREG(st.st_mode)) s.bytes = bytesOf(path);
    s.accessed = st.st_atim;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
  }
  return entries;
}

void expectUnchanged(const std::map<std::string, EntryState>& before,
                     const std::map<std::string, EntryState>& after) {
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [path, state] : before) {
    const auto it = after.find(path);
    ASSERT_NE(it, after.end()) << path << " is gone";
    EXPECT_TRUE(it->second == state) << path << " changed";
  }
}

class SetupToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::copySampleBoard(dir);
    for (int node : {1, 2, 4}) run({}, node);  // the save file and the bulletins
  }

  std::string run(const std::vector<std::string>& args, int node, int* status = nullptr,
                  std::vector<std::string> env = {}) {
    int st = -1;
    env.insert(env.end(), {"KESTREL_DRIVE_C=" + dir.path(), "PATH=C:\\WC", "TERM=dumb", "TZ=UTC"});
    if (node > 0) env.push_back("WCNODEID=" + std::to_string(node));
    // Each key ends one of a run's pauses at once.
    std::string out = testing::runBinaryWith(dir.at("WC"), args, env, std::string(20, 'x'), &st);
    if (status) *status = st;
    return out;
  }

  TempDir dir;
};

TEST_F(SetupToolsTest, CheckChangesNoByteAndNoTimeOnTheBoard) {
  // A fresh lock of another node (a run would wait for it), and the node
  // number from DOOR.SYS, so that every file a run looks at is read.
  testing::writeFile(dir.at("KESTREL.PUK"), "");
  testing::writeFile(dir.at("WC/DOOR.SYS"), testing::crlfLines({"COM1:", "2400", "8", "2"}));
  // Access times as old as the files: a plain read would move them on.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    testing::setModified(e.path().string(), 1700000000);
  const auto before = snapshot(dir.path());

  int status = -1;
  const std::string out = run({"--check"}, 0, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("  ok    node 2, from line 4 of DOOR.SYS\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  ok    a run on node 2 would get as far as writing its outputs\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // plain text in a pipe

  expectUnchanged(before, snapshot(dir.path()));  // no lock, no error log, no temporary file
}

// A mistyped option is refused before anything is drawn, read or written;
// an argument that is no option stays ignored, as a batch file may pass one.
TEST_F(SetupToolsTest, UnknownOptionsAreRefusedAndTouchNothing) {
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    testing::setModified(e.path().string(), 1700000000);
  const auto before = snapshot(dir.path());
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* firstOut;  // the start of standard output
  };
  const std::vector<Case> cases = {
      {{"--chek"}, 64, ""},
      {{"--bogus"}, 64, ""},
      {{"-"}, 64, ""},
      {{"--show"}, 64, ""},
      {{"/X", "--check", "-x"}, 64, ""},  // wherever it stands
      {{"--unattended", "--nope"}, 64, ""},
      {{"-h"}, 0, "Usage: kestrel\n"},
      {{"--help", "--bogus"}, 64, ""},
      {{"--version"}, 0, "kestrel " KESTREL_VERSION " ("},
      {{"--check", "x"}, 0, "Checked as\n"},
      {{"--check", "--", "--bogus"}, 0, "Checked as\n"},  // "--" ends the options
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    int status = -1;
    const std::string out = run(c.args, 1, &status);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(out.rfind(c.firstOut, 0), 0u) << out;
  }
  expectUnchanged(before, snapshot(dir.path()));
  // --unattended is an option of the run itself, and "/X" is still ignored.
  int status = -1;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/X", "--unattended"}, {"--unattended", "--", "-x"}, {"--"}}) {
    const std::string out = run(args, 1, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Output files are"), std::string::npos) << out;
  }
}

// WRITE= lines naming the run's own inputs: the real binary leaves each of
// them as it was and writes the other bulletins; --check fails each one.
TEST_F(SetupToolsTest, ARunNeverWritesOverItsOwnInputs) {
  std::string config = testing::readFile(dir.at("WC/KESTREL.CFG"));
  for (const char* name : {"C:\\WC\\NODEINFO.DAT", "c:\\wc\\Kestrel.Cfg /COLOR",
                           "C:\\WC\\BULL\\..\\KESTREL.SAV /COLOR", "C:\\WC\\KESTREL.ERR",
                           "C:\\KESTREL.PUK", "C:\\WC\\BULL\\NEW.BBS"})
    config += "WRITE=" + std::string(name) + "\r\n";
  testing::writeFile(dir.at("WC/KESTREL.CFG"), config);
  testing::writeFile(dir.at("WC/KESTREL.ERR"), "an earlier failure\r\n");
  fs::remove(dir.at("WC/KESTREL.SAV"));  // so that node 1's call is logged afresh
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    testing::setModified(e.path().string(), 1700000000);
  const auto before = snapshot(dir.path());

  int status = -1;
  const std::string check = run({"--check"}, 1, &status);
  EXPECT_EQ(status, 1) << check;
  // The entries added follow the sample board's own WRITE= lines.
  const int first = testing::occurrences(config, "\nWRITE=") - 5;
  const auto entry = [&](int n) { return "  FAIL  bulletin #" + std::to_string(first + n) + " "; };
  for (const std::string& line : {entry(0) + "C:\\WC\\NODEINFO.DAT is NODEINFO.DAT\n",
                                  entry(1) + "C:\\WC\\KESTREL.CFG is KESTREL.CFG\n",
                                  entry(2) + "C:\\WC\\BULL\\..\\KESTREL.SAV is the save file\n",
                                  entry(3) + "C:\\WC\\KESTREL.ERR is the error log\n",
                                  entry(4) + "C:\\KESTREL.PUK is the lock file\n",
                                  std::string("        would create NEW.BBS\n")})
    EXPECT_NE(check.find(line), std::string::npos) << line << check;

  const std::string screen = run({}, 1, &status);
  EXPECT_EQ(status, 0) << screen;
  EXPECT_NE(screen.find("Output files are updated."), std::string::npos) << screen;
  const auto after = snapshot(dir.path());
  for (const char* kept : {"WC/NODEINFO.DAT", "WC/KESTREL.CFG", "WC/KESTREL.ERR"})
    EXPECT_TRUE(after.at(dir.at(kept)) == before.at(dir.at(kept))) << kept << " changed";
  EXPECT_FALSE(fs::exists(dir.at("KESTREL.PUK")));
  EXPECT_TRUE(fs::exists(dir.at("WC/BULL/NEW.BBS")));
  const std::string saved = testing::readFile(dir.at("WC/KESTREL.SAV"));
  EXPECT_EQ(saved.find("@0F@"), std::string::npos);  // the history, not a colour bulletin
  EXPECT_NE(saved.find("LOG OF LAST 300 CALLERS"), std::string::npos);
}

// Only KESTREL's own outputs are ever replaced. A WRITE= at any other file
// of the board leaves it byte for byte as it was (the run shows it on row
// 14 and writes the rest), --check fails it with a fix, and the fix,
// applied, writes the bulletin beside the file.
TEST_F(SetupToolsTest, OnlyKestrelsOwnFilesAreReplaced) {
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 % 256);
  const std::string seedLayout =
      testing::crlfLines({"", std::string(30, ' ') + "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb",
                          std::string(30, ' ') + "\xba Other \xba",
                          std::string(30, ' ') + "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc", " ",
                          std::string(29, ' ') + "LOG OF LAST 300 CALLERS", " ",
                          " Date   Time   Node  Baud", std::string(79, '\xcd'), " ", "<EOF>"});
  const std::string older = readFile(dir.at("WC/BULL/LASTCALL.CLR"));  // an earlier run's
  const struct {
    const char* name;  // under WC/
    std::string bytes;
    bool fifo;
    const char* skipped;  // row 14's reason, or nullptr when the file is replaced
  } cases[] = {
      {"USERS.DAT", binary, false, "NOT WRITTEN BY KESTREL"},
      {"MENU.TXT", "Main menu\r\n[M]essages  [F]iles\r\n", false, "NOT WRITTEN BY KESTREL"},
      {"DOOR.SYS", testing::crlfLines({"COM1:", "2400", "8", "2"}), false, "IS DOOR.SYS"},
      {"BULL/PIPE.BBS", "", true, "NOT A FILE"},
      {"BULL/OLDER.CLR", older, false, nullptr},
      {"BULL/SEED.BBS", seedLayout, false, nullptr},
      {"BULL/EMPTY.BBS", "", false, nullptr},
  };
  std::string config = readFile(dir.at("WC/KESTREL.CFG"));
  const int first = testing::occurrences(config, "\nWRITE=") + 1;
  for (const auto& c : cases) {
    std::string dos = std::string("C:\\WC\\") + c.name;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    config += "WRITE=" + dos + " /COLOR\r\n";
    if (c.fifo)
      ASSERT_EQ(mkfifo(dir.at(std::string("WC/") + c.name).c_str(), 0600), 0);
    else
      writeFile(dir.at(std::string("WC/") + c.name), c.bytes);
  }
  writeFile(dir.at("WC/KESTREL.CFG"), config);
  fs::remove(dir.at("WC/KESTREL.SAV"));  // so that the call is logged afresh

  // The node number from DOOR.SYS makes it an input; without WCNODEID
  // that is what a run does.
  int status = -1;
  const std::string check = run({"--check"}, 0, &status);
  EXPECT_EQ(status, 1) << check;
  EXPECT_NE(check.find("  FAIL  a run on node 2 would record the call and write its outputs, "
                       "leaving out what the 4 faults above name\n"),
            std::string::npos)
      << check;
  const std::string screen = run({}, 0, &status);
  EXPECT_EQ(status, 0) << screen;
  EXPECT_NE(screen.find("Output files are updated."), std::string::npos) << screen;

  std::string fixed = config;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string path = dir.at(std::string("WC/") + c.name);
    const std::string label = "bulletin #" + std::to_string(first + static_cast<int>(i)) + " ";
    if (!c.skipped) {
      EXPECT_NE(readFile(path), c.bytes);
      EXPECT_NE(readFile(path).find("LOG OF LAST 300 CALLERS"), std::string::npos);
      EXPECT_EQ(check.find("  FAIL  " + label), std::string::npos) << check;
      continue;
    }
    if (c.fifo) {
      EXPECT_TRUE(fs::is_fifo(path));
    } else {
      EXPECT_EQ(readFile(path), c.bytes);  // byte for byte
    }
    // The screen says why (the run's own words, which --check quotes).
    EXPECT_NE(check.find(std::string(c.skipped) + " - SKIPPING\") and writes the other outputs;"),
              std::string::npos)
        << check;
    const std::size_t at = check.find("  FAIL  " + label);
    ASSERT_NE(at, std::string::npos) << check;
    const std::string fixLine = "fix: name a bulletin of its own, such as WRITE=";
    const std::size_t fix = check.find(fixLine, at);
    ASSERT_NE(fix, std::string::npos) << check;
    std::string entry = check.substr(fix + fixLine.size());
    entry = entry.substr(0, std::min(entry.find('\n'), entry.find(", or delete")));
    EXPECT_NE(entry.find(" /COLOR"), std::string::npos) << entry;  // the switches kept
    std::string dos = std::string("C:\\WC\\") + c.name;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    fixed.replace(fixed.find("WRITE=" + dos + " /COLOR"), dos.size() + 13, "WRITE=" + entry);
  }

  // Each fix applied: --check passes every entry, a run writes them all
  // and still leaves the board's files as they are.
  writeFile(dir.at("WC/KESTREL.CFG"), fixed);
  const std::string again = run({"--check"}, 0, &status);
  EXPECT_EQ(status, 0) << again;
  EXPECT_EQ(run({}, 0, &status).find("SKIPPING"), std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(dir.at("WC/USERS.DAT")), binary);
  EXPECT_EQ(readFile(dir.at("WC/DOOR.SYS")), cases[2].bytes);
  EXPECT_NE(readFile(dir.at("WC/LAST" + std::to_string(first) + ".BBS")).find("@0F@"),
            std::string::npos);
}

TEST_F(SetupToolsTest, CheckFailsWhereARunWouldNotReachItsOutputs) {
  fs::remove_all(dir.at("WC/BULL"));
  int status = -1;
  const std::string out = run({"--check"}, 1, &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("        would fail: directory C:\\WC\\BULL is missing (" + dir.at("WC/BULL") +
                     "): create it\n"),
            std::string::npos)
      << out;
}

TEST_F(SetupToolsTest, ShowInAPipeIsPlainText) {
  int status = -1;
  const std::string out = run({"--show", "C:\\WC\\BULL\\LASTCALL.CLR"}, 1, &status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 14u) << out;
  EXPECT_EQ(lines[0], "\f");  // @CLS@: a page break in plain text
  EXPECT_EQ(lines[2], std::string(30, ' ') + "║ The Kestrel's Nest ║");
  EXPECT_EQ(lines[5], std::string(29, ' ') + "LOG OF LAST 20 CALLERS");
  EXPECT_EQ(lines[9], "12/21 10:14pm     4 28800 │ O'BRIEN JACK              St. Louis, MO" +
                          std::string(12, ' '));
  EXPECT_EQ(lines[13], "<EOF>");
  EXPECT_EQ(out.find('@'), std::string::npos) << out;  // no colour code left
  EXPECT_EQ(out.find('\r'), std::string::npos);

  // The same bulletin by its host path; a missing file and a missing name.
  EXPECT_EQ(run({"--show", dir.at("WC/BULL/LASTCALL.CLR")}, 1), out);
  EXPECT_EQ(run({"--show", "C:\\WC\\BULL\\NONE.BBS"}, 1, &status), "");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run({"--show"}, 1, &status), "");
  EXPECT_EQ(status, 64);                                           // the usage error
  ASSERT_EQ(mkfifo(dir.at("WC/BULL/FIFO.BBS").c_str(), 0600), 0);  // refused, never waited on
  EXPECT_EQ(run({"--show", "C:\\WC\\BULL\\FIFO.BBS"}, 1, &status), "");
  EXPECT_EQ(status, 1);

  // With drive C: mapped one level too deep, the message says where the
  // name led and which mapping finds it (standard error read here).
  const std::string err = testing::runBinaryWith(
      dir.at("WC"), {"--show", "C:\\WC\\BULL\\LASTCALL.CLR"},
      {"KESTREL_DRIVE_C=" + dir.at("WC"), "TERM=dumb"}, "", &status, [] { dup2(1, 2); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("kestrel: cannot show C:\\WC\\BULL\\LASTCALL.CLR (" +
                     dir.at("WC/WC/BULL/LASTCALL.CLR") + "): "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("kestrel: fix: KESTREL_DRIVE_C=" + dir.path() + " (now " + dir.at("WC") + ")"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace kestrel
