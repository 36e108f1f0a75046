// kestrel --check on boards set up right and wrong: the lines each setup
// gives, and the exit status.
#include "setup/check_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "callers/call_log.h"
#include "host/lock_file.h"
#include "host/lock_line.h"
#include "run/node_lock.h"
#include "setup/check_report.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::crlfLines;
using testing::TempDir;
using testing::writeFile;

const std::vector<std::string> kGoodConfig = {
    "BBSNAME=Test Board",
    "NODEINFO=C:\\WC\\NODEINFO.DAT",
    "SAVEFILE=C:\\WC\\KESTREL.SAV",
    "WRITE=C:\\WC\\BULL\\LAST.BBS /SHOWNODE /COUNT=20",
};

// A board in a temporary directory: drive C is its root, the program runs
// in C:\WC, NODEINFO.DAT holds nodes 1 to 3, C:\WC\BULL exists.
struct Board {
  // Drive C is mapped to the temporary root, so C:\WC\NODEINFO.DAT is WC/NODEINFO.DAT below it.
  // WCNODEID=2 picks the middle one of the three records, so node 2 is the node in the expected
  // lines unless a case changes or unsets the variable.
  Board() : host(dir.at("WC")) {
    writeFile(dir.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({{}, {}, {}}));
    std::filesystem::create_directories(dir.at("WC/BULL"));
    host.setEnv("KESTREL_DRIVE_C", dir.path());
    host.setEnv("PATH", "C:\\WC");
    host.setEnv("WCNODEID", "2");
  }
  // The file is written even for an empty list, so the case that wants no KESTREL.CFG at all has
  // to remove it again in its setUp.
  void config(const std::vector<std::string>& lines) {
    writeFile(dir.at("WC/KESTREL.CFG"), crlfLines(lines));
  }
  // Colour is off, so expected lines can be compared as plain text without escape sequences around
  // the verdicts.
  CheckOutcome check() { return checkSetup(host, false); }

  // Must stay declared before host: members are initialised in the order of their declaration, and
  // the constructor builds host from dir.at("WC").
  TempDir dir;
  FakeHost host;
};

std::vector<std::string> with(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

// A save file holding calls of these callers, in the run's layout.
std::string saveFileOf(const std::vector<std::string>& names) {
  // The parentheses choose the constructor that repeats one string; braces would not do that here.
  // The filler lines take up the place of the header, so that the calls start on the line after
  // it. The calls made below differ only in the caller's name, padded to the width of the name
  // column.
  std::vector<std::string> lines(kSaveFileHeaderLines, "header");
  for (const std::string& name : names)
    lines.push_back(composeHistoryLine(
        {"12/21", " 9:05pm", 1, " 2400", padRight(name, kHistoryName.width), "Anytown, ST"}));
  return crlfLines(lines);
}

// WCNODEID unset, and a DOOR.SYS of these lines in the current directory.
std::function<void(Board&)> doorSysOf(const std::vector<std::string>& lines) {
  // The lines are captured by copy because the function runs later, from the case loop, when the
  // list given to doorSysOf may be gone. Unsetting WCNODEID is what brings DOOR.SYS into play:
  // Board sets the variable to 2, and the case with "7" on its fourth line expects node 7 from
  // there.
  return [lines](Board& b) {
    b.host.unsetEnv("WCNODEID");
    writeFile(b.dir.at("WC/DOOR.SYS"), crlfLines(lines));
  };
}

// FIFOs in the place of these files of the board.
std::function<void(Board&)> fifosAt(const std::vector<std::string>& names) {
  // The names are captured by copy, since the returned function outlives the call that made it.
  return [names](Board& b) {
    for (const std::string& name : names) {
      // mkfifo fails when the name exists, so a file already there has to go first. Removing a
      // name that does not exist is no error, which lets the same helper serve WC/KESTREL.SAV, a
      // file the board does not start with.
      std::filesystem::remove(b.dir.at(name));
      // A failed ASSERT leaves only this lambda, not the test that called it; the case then goes
      // on with its check. The lambda must return void for the macro to compile.
      ASSERT_EQ(mkfifo(b.dir.at(name).c_str(), 0600), 0) << name;
    }
  };
}

// What a run on the same board then does.
struct RunThen {
  // The exit status of the run, which need not equal that of the check. With WRITE= lines naming
  // the run's own files the check gives 1 and the run 0, as it skips those bulletins; with a
  // record that holds no call the check gives 0 and the run 1.
  int status;
  std::vector<std::string> rows;     // texts the status screen shows at some point
  std::vector<std::string> kept;     // files of the board the run leaves byte for byte
  std::vector<std::string> written;  // files the run writes
  std::vector<std::pair<std::string, std::string>> lacking = {};  // a file, and text not in it
};

// One board and what is expected of it. The config lines are written first and setUp is called
// after them, so setUp can move, replace or remove KESTREL.CFG. A null setUp leaves the board as
// built.
struct Case {
  const char* what;
  std::vector<std::string> config;
  std::function<void(Board&)> setUp;
  // The report must contain these lines, in whatever order, and may contain others. "$BOARD" in
  // them stands for the board's temporary directory, whose path is known only when the case runs.
  std::vector<std::string> lines;  // each one a whole line of the report
  int status;
  // Left empty, the case tests the report alone and no run is started.
  std::optional<RunThen> run = {};
};

// Runs the program on the board as the check found it, and compares what it
// does with `then`.
void expectRun(Board& board, const RunThen& then) {
  // The bytes are read before the run starts, so that the comparison at the end is against the
  // files as the check left them.
  std::map<std::string, std::string> before;
  for (const std::string& file : then.kept) before[file] = testing::readFile(board.dir.at(file));
  // The run works in the same WC directory but has a host of its own, so the environment a case
  // has set up on the board's host must be carried over. A variable the board does not have is
  // passed by, and nothing is set for it on t.host.
  testing::TestRun t(board.dir.at("WC"));
  for (std::string name : {"PATH", "WCNODEID"})
    if (auto value = board.host.environment(name)) t.host.setEnv(name, *value);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Both spellings are copied, since one case sets KESTREL_DRIVE_d to show that a run does not
    // read it. For 'D' the sum is 'D' - 'A' + 'a', that is 3 + 97 = 100, which is 'd'.
    for (char c : {letter, static_cast<char>(letter - 'A' + 'a')}) {
      const std::string name = std::string("KESTREL_DRIVE_") + c;
      if (auto value = board.host.environment(name)) t.host.setEnv(name, *value);
    }
  }
  // Rows gathered over the whole run. A message may be overwritten before the run ends, so looking
  // at the final screen alone would miss it; the set keeps a row seen many times only once.
  std::set<std::string> shown;
  auto look = [&] {
    for (int row = 6; row <= 23; ++row) shown.insert(t.row(row));
  };
  // The screen is sampled at the run's sleeps and once more after start() returns. The last look
  // is needed for text put up after the final sleep, such as an error the run ends with. The hook
  // captures locals by reference, so it must not be called after this function returns.
  t.host.onSleep = [&](std::int64_t) { look(); };
  EXPECT_EQ(t.start(), then.status) << t.screen();
  look();
  // A text counts as shown when it is part of a sampled row, so neither the column nor what stands
  // beside it matters. A text split over two rows would not be found.
  for (const std::string& text : then.rows) {
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const std::string& row) { return row.find(text) != row.npos; }))
        << "never shown: " << text << "\n"
        << t.screen();
  }
  for (const auto& [file, bytes] : before)
    EXPECT_EQ(testing::readFile(board.dir.at(file)), bytes) << file << " changed";
  // Existence is what is tested here, not content; what must not have got into a file goes in
  // `lacking`.
  for (const std::string& file : then.written)
    EXPECT_TRUE(testing::fileExists(board.dir.at(file))) << file << " not written";
  // This serves files that a run rightly changes, which therefore cannot be listed in `kept`.
  // KESTREL.SAV is written by the run itself, so the case with WRITE=C:\WC\KESTREL.SAV /COLOR
  // proves the skipped bulletin by "@0F@" being absent from the file.
  for (const auto& [file, text] : then.lacking)
    EXPECT_EQ(testing::readFile(board.dir.at(file)).find(text), std::string::npos) << file;
}

TEST(CheckSetupTest, EachConfigurationGivesItsLinesAndStatus) {
  const std::vector<Case> cases = {
      {"a good board",
       kGoodConfig,
       nullptr,
       {"  ok    node 2, from WCNODEID=2", "  note  BBSNAME=   Test Board",
        "  ok    NODEINFO.DAT holds 3 node records (nodes 1 to 3), node 2's record among them",
        "        it holds a call of JOHN DOE from Anytown, ST, 2400, 03/17/23 9:05pm",
        "  ok    bulletin #1 C:\\WC\\BULL\\LAST.BBS", "        node column, 20 callers",
        "  ok    a run on node 2 would get as far as writing its outputs"},
       0,
       RunThen{0, {"Output file is updated."}, {}, {"WC/BULL/LAST.BBS", "WC/KESTREL.SAV"}}},
      {"WRITE= naming the run's own inputs, by other spellings and by a link",
       {"BBSNAME=Test Board", "NODEINFO=C:\\WC\\NODEINFO.DAT", "SAVEFILE=C:\\WC\\KESTREL.SAV",
        "WRITE=c:\\wc\\bull\\..\\NodeInfo.Dat", "WRITE=C:\\WC\\BULL\\LINK.BBS /COLOR",
        "WRITE=C:\\WC\\KESTREL.SAV /COLOR", "WRITE=C:\\WC\\KESTREL.ERR", "WRITE=C:\\KESTREL.PUK",
        "WRITE=C:\\WC\\BULL\\LAST.BBS", "CALLLOG=C:\\WC\\CALLS.LOG", "WRITE=C:\\WC\\CALLS.LOG"},
       [](Board& b) {
         std::filesystem::create_symlink("../KESTREL.CFG", b.dir.at("WC/BULL/LINK.BBS"));
       },
       {"  FAIL  bulletin #1 C:\\WC\\BULL\\..\\NODEINFO.DAT is NODEINFO.DAT",
        "  FAIL  bulletin #2 C:\\WC\\BULL\\LINK.BBS is KESTREL.CFG",
        "  FAIL  bulletin #3 C:\\WC\\KESTREL.SAV is the save file",
        "  FAIL  bulletin #4 C:\\WC\\KESTREL.ERR is the error log",
        "  FAIL  bulletin #5 C:\\KESTREL.PUK is the lock file",
        "  ok    bulletin #6 C:\\WC\\BULL\\LAST.BBS",
        "  FAIL  bulletin #7 C:\\WC\\CALLS.LOG is the call log",
        // A run skips them and writes the rest: the result says so.
        "  FAIL  a run on node 2 would record the call and write its outputs, leaving out what "
        "the 6 faults above name"},
       1,
       RunThen{
           0,
           {"C:\\WC\\BULL\\..\\NODEINFO.DAT <-- IS NODEINFO.DAT - SKIPPING",
            "C:\\WC\\BULL\\LINK.BBS <-- IS KESTREL.CFG - SKIPPING",
            "C:\\WC\\KESTREL.SAV <-- IS THE SAVE FILE - SKIPPING",
            "C:\\WC\\KESTREL.ERR <-- IS THE ERROR LOG - SKIPPING",
            "C:\\KESTREL.PUK <-- IS THE LOCK FILE - SKIPPING",
            "C:\\WC\\CALLS.LOG <-- IS THE CALL LOG - SKIPPING", "Output files are updated."},
           {"WC/NODEINFO.DAT", "WC/KESTREL.CFG"},
           {"WC/BULL/LAST.BBS", "WC/CALLS.LOG"},
           {{"WC/KESTREL.SAV", "@0F@"}, {"WC/KESTREL.ERR", "LOG OF"}, {"WC/CALLS.LOG", "LOG OF"}}}},
      {"keys after blanks, and blanks before the =",
       with(with(kGoodConfig, "  EXCLUDE=JOHN SMITH"), "WRITE = C:\\WC\\BULL\\X.BBS"),
       nullptr,
       {"  warn  line 5: ignored: keys must start in column 1", "        fix: EXCLUDE=JOHN SMITH",
        "  warn  line 6: ignored: nothing may stand between the key and its \"=\"",
        "        fix: WRITE=C:\\WC\\BULL\\X.BBS",
        "  note  EXCLUDE=   (nobody is excluded by name)"},
       0},
      {"outputs compared with what a run writes",
       with(kGoodConfig, "WRITE=C:\\WC\\BULL\\NEW.BBS /COLOR"),
       [](Board& b) {
         writeFile(b.dir.at("WC/BULL/LAST.BBS"), testing::oldBulletin("an old bulletin"));
       },
       {"        would create KESTREL.SAV", "        would rewrite LAST.BBS (differs)",
        "        would create NEW.BBS"},
       0,
       RunThen{0, {"Output files are updated."}, {}, {"WC/BULL/NEW.BBS"}}},
      {"this node's record holds no call",
       kGoodConfig,
       [](Board& b) {
         writeFile(b.dir.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({{}, {.name = ""}, {}}));
       },
       {"  warn  node 2's record holds no call right now",
        "        a run now ends with \"No valid data found in NODEINFO.DAT for Node 2\" and "
        "changes no file",
        "  note  a run now ends before it writes an output: this node's record holds no call"},
       0,
       RunThen{1, {"No valid data found in NODEINFO.DAT for Node 2"}, {}, {}}},
      {"EXCLUDE= leaves out every stored caller",
       with(kGoodConfig, "EXCLUDE=JOHNSON SMITHERS"),
       [](Board& b) {
         writeFile(b.dir.at("WC/KESTREL.SAV"), saveFileOf({"JOHN", "SMITH"}));
       },
       {"  warn  EXCLUDE= leaves out every caller of the stored history (2 names)"},
       0},
      {"switches glued to the name: the blank advice, and no directory to create",
       with(kGoodConfig, "WRITE=C:\\WC\\BULL\\LAST7.BBS/COUNT=7"),
       nullptr,
       {"  FAIL  bulletin #2 C:\\WC\\BULL\\LAST7.BBS/COUNT=7",
        "        no blank before the switches: a run takes \"/COUNT=7\" as part of the file name, "
        "and fails writing it",
        "        fix: WRITE=C:\\WC\\BULL\\LAST7.BBS /COUNT=7"},
       1,
       RunThen{5, {"TRACEBACK"}, {}, {"WC/BULL/LAST.BBS"}}},
      // Each advice of --check in the run's own words, and the fix applied.
      {"switches glued to a name that is a directory: the run writes a file in it",
       with(kGoodConfig, "WRITE=C:\\WC\\BULL\\X.TXT/COLOR"),
       [](Board& b) { std::filesystem::create_directories(b.dir.at("WC/BULL/X.TXT")); },
       {"  warn  bulletin #2 C:\\WC\\BULL\\X.TXT/COLOR",
        "        no blank before the switches: a run takes \"/COLOR\" as part of the name and "
        "writes $BOARD/WC/BULL/X.TXT/COLOR, without the switches",
        "        fix: WRITE=C:\\WC\\BULL\\X.TXT /COLOR",
        "  ok    a run on node 2 would get as far as writing its outputs"},
       0,
       RunThen{0, {"Output files are updated."}, {}, {"WC/BULL/X.TXT/COLOR"}}},
      {"a label of three characters: the fix ends with a blank",
       with(kGoodConfig, "TRANSLATE=38400,TEL"),
       nullptr,
       {"  warn  line 5: ignored: four characters must follow the comma: a label needs 4 or 5, "
        "or 1 blank after it (the fix ends with one)",
        "        fix: TRANSLATE=38400,TEL "},
       0},
      {"the label's fix applied",
       with(kGoodConfig, "TRANSLATE=38400,TEL "),
       nullptr,
       {"  note  TRANSLATE= 38400 is shown as the label TEL (an older KESTREL drops this pair)"},
       0},
      {"a WRITE= over the call log: the fix names a bulletin no entry writes",
       with(with(with(kGoodConfig, "WRITE=C:\\WC\\LAST3.BBS"), "CALLLOG=C:\\WC\\CALLS.LOG"),
            "WRITE=C:\\WC\\CALLS.LOG /COLOR"),
       nullptr,
       {"  FAIL  bulletin #3 C:\\WC\\CALLS.LOG is the call log",
        "        fix: name a bulletin of its own, such as WRITE=C:\\WC\\LAST3A.BBS /COLOR",
        "  FAIL  a run on node 2 would record the call and write its outputs, leaving out what "
        "the 1 fault above names"},
       1,
       RunThen{0, {"C:\\WC\\CALLS.LOG <-- IS THE CALL LOG - SKIPPING"}, {}, {"WC/LAST3.BBS"}}},
      {"the call log's fix applied",
       with(with(with(kGoodConfig, "WRITE=C:\\WC\\LAST3.BBS"), "CALLLOG=C:\\WC\\CALLS.LOG"),
            "WRITE=C:\\WC\\LAST3A.BBS /COLOR"),
       nullptr,
       {"  ok    a run on node 2 would get as far as writing its outputs"},
       0,
       RunThen{0, {"Output files are updated."}, {}, {"WC/LAST3.BBS", "WC/LAST3A.BBS"}}},
      {"a call log in a missing directory: the run records the call without it",
       with(kGoodConfig, "CALLLOG=C:\\WC\\LOGS\\CALLS.LOG"),
       nullptr,
       {"  FAIL  call log C:\\WC\\LOGS\\CALLS.LOG",
        "        status 6, and keeps the call in KESTREL.LAG beside the save file until a run can "
        "log it",
        "  FAIL  a run on node 2 would record the call and write its outputs, leaving out what "
        "the 1 fault above names"},
       1,
       RunThen{6,
               {"C:\\WC\\LOGS\\CALLS.LOG NOT WRITTEN - ERROR 76"},
               {},
               {"WC/BULL/LAST.BBS", "WC/KESTREL.LAG"}}},
      {"the call log's directory made: the backlog goes into it",
       with(kGoodConfig, "CALLLOG=C:\\WC\\LOGS\\CALLS.LOG"),
       [](Board& b) {
         std::filesystem::create_directories(b.dir.at("WC/LOGS"));
         LoggedCall waiting;
         waiting.node = 1;
         waiting.name = "WAITING CALLER";
         waiting.date = {2023, 3, 17};
         writeFile(b.dir.at("WC/KESTREL.LAG"), callLogLine(waiting));
       },
       {"  note  1 call waits in C:\\WC\\KESTREL.LAG for the call log",
        "        the next run appends them to the log, in order, once",
        "  ok    a run on node 2 would get as far as writing its outputs"},
       0,
       RunThen{0, {"Output file is updated."}, {}, {"WC/LOGS/CALLS.LOG"}}},
      {"a page in a missing directory: the run records the call and writes the rest",
       with(kGoodConfig, "WRITE=C:\\WC\\WWW\\LAST.HTM /HTML"),
       nullptr,
       {"  FAIL  bulletin #2 C:\\WC\\WWW\\LAST.HTM",
        "        a run records the call and writes the other outputs without it, and ends with "
        "status 6",
        "  FAIL  a run on node 2 would record the call and write its outputs, leaving out what "
        "the 1 fault above names"},
       1,
       RunThen{6,
               {"C:\\WC\\WWW\\LAST.HTM NOT WRITTEN - ERROR 76", "Output files are updated."},
               {},
               {"WC/BULL/LAST.BBS", "WC/KESTREL.SAV"}}},
      {"drive C: mapped to a directory that does not exist: the current directory is on no drive",
       kGoodConfig,
       [](Board& b) { b.host.setEnv("KESTREL_DRIVE_C", b.dir.at("GONE")); },
       {"  warn  current directory $BOARD/WC, on no drive",
        "        fix: set KESTREL_DRIVE_C to the board's root, an existing directory that holds "
        "this one"},
       1},
      {"the drive's fix applied",
       kGoodConfig,
       [](Board& b) { b.host.setEnv("KESTREL_DRIVE_C", b.dir.path()); },
       {"  note  current directory C:\\WC ($BOARD/WC)",
        "  ok    a run on node 2 would get as far as writing its outputs"},
       0},
      {"misspelt and unknown switches",
       with(kGoodConfig, "WRITE=C:\\WC\\BULL\\B.BBS /COLOUR /SHOWNOD/COUNT=5 /X"),
       nullptr,
       {"  warn  bulletin #2: /COLOUR is no switch; a run ignores it",
        "        /COLOR is probably meant: WRITE=C:\\WC\\BULL\\B.BBS /COLOR /SHOWNOD/COUNT=5 /X",
        "  warn  bulletin #2: /SHOWNOD is no switch; a run ignores it",
        "        /SHOWNODE is probably meant: WRITE=C:\\WC\\BULL\\B.BBS /COLOUR /SHOWNODE/COUNT=5 "
        "/X",
        "  warn  bulletin #2: /X is no switch; a run ignores it", "        5 callers"},
       0},
      {"misspelt keys",
       with(with(with(kGoodConfig, "WRTIE=C:\\WC\\BULL\\A.BBS"), "EXLCUDE=JOHN SMITH"),
            "Writes=C:\\WC\\BULL\\B.BBS"),
       nullptr,
       {"  warn  line 5: ignored: WRTIE= is no key; WRITE= is probably meant",
        "        fix: WRITE=C:\\WC\\BULL\\A.BBS",
        "  warn  line 6: ignored: EXLCUDE= is no key; EXCLUDE= is probably meant",
        "        fix: EXCLUDE=JOHN SMITH",
        "  warn  line 7: ignored: WRITES= is no key; WRITE= is probably meant",
        "        fix: WRITE=C:\\WC\\BULL\\B.BBS"},
       0,
       RunThen{0, {"Output file is updated."}, {}, {"WC/BULL/LAST.BBS"}}},
      {"the name key in small letters, and the last line of a key counts",
       {"BBSNAME=Old Name", "bbsname=New Name", "NODEINFO=C:\\WC\\NODEINFO.DAT",
        "SAVEFILE=C:\\WC\\OLD.SAV", "SAVEFILE=C:\\WC\\KESTREL.SAV"},
       nullptr,
       {"  warn  line 2: ignored: BBSNAME= must be written in capitals",
        "        fix: BBSNAME=New Name",
        "  warn  line 4: replaced by line 5: the last SAVEFILE= line counts",
        "  note  BBSNAME=   Old Name", "  note  SAVEFILE=  C:\\WC\\KESTREL.SAV"},
       0},
      {"BYPASS= forms",
       with(with(kGoodConfig, "BYPASS=5"), "BYPASS=10, 20"),
       nullptr,
       {"  warn  line 5: ignored: BYPASS= needs at least 2 characters after the key",
        "        fix: write a one-character level twice: BYPASS=5,5",
        "  warn  line 6: blanks beside the commas or at the ends: a caller with an empty security "
        "text is bypassed as well",
        "  note  BYPASS=    10  20"},
       0},
      {"TRANSLATE= forms that are ignored or dropped",
       with(with(with(with(kGoodConfig, "TRANSLATE=1200,300"), "TRANSLATE=,12000"),
                 "TRANSLATE=2400,2400"),
            "TRANSLATE=38400,28800"),
       nullptr,
       {"  warn  line 5: ignored: four characters must follow the comma",
        "        fix: TRANSLATE=1200,0300",
        "  warn  line 6: ignored: TRANSLATE= needs the rate as stored, a comma and the rate shown",
        "  warn  line 7: dropped: a rate of 0, or two equal rates, make no pair",
        "  note  TRANSLATE= 38400 is shown as 28800"},
       0},
      {"EXCLUDE= too short, and one that matches other stored callers",
       with(with(kGoodConfig, "EXCLUDE=BOB"), "EXCLUDE=JOHNSON SYSOP"),
       [](Board& b) {
         writeFile(b.dir.at("WC/KESTREL.SAV"), saveFileOf({"JOHN", "SYSOP", "MARY"}));
       },
       {"  warn  line 5: excludes nobody: more than 4 characters must follow the key",
        "  warn  line 5: replaced by line 6: the last EXCLUDE= line counts",
        "        3 calls stored",
        "  warn  EXCLUDE= also leaves out JOHN, a caller in the stored history",
        "  note  EXCLUDE= leaves out SYSOP, a caller in the stored history"},
       0},
      {"the call on record now: excluded, and already stored",
       with(kGoodConfig, "EXCLUDE=JOHN DOE, SYSOP"),
       [](Board& b) {
         std::vector<std::string> lines(kSaveFileHeaderLines, "header");
         lines.push_back(composeHistoryLine({"03/17", " 9:05pm", 2, " 2400", "JOHN DOE", ""}));
         writeFile(b.dir.at("WC/KESTREL.SAV"), crlfLines(lines));
       },
       {"        EXCLUDE= or BYPASS= leaves that call out: a run now changes no file",
        "        the call on record now is already stored: a run logs nothing and rewrites only "
        "the "
        "outputs that differ from the stored calls",
        "  note  EXCLUDE= leaves out JOHN DOE, a caller in the stored history"},
       0},
      {"WRITE= names: no drive, switches without a blank, two lines for one file",
       with(with(with(kGoodConfig, "WRITE=BULL1.TXT /COLOR"), "WRITE=C:\\WC\\BULL\\A.BBS/COLOR"),
            "WRITE=c:\\wc\\bull\\last.bbs /COLOR"),
       nullptr,
       {"  warn  line 5: skipped: a bulletin's name must begin with a drive, \":\" and \"\\\"",
        "  warn  bulletin #2 is skipped: its WRITE= name does not begin with a drive",
        "  warn  line 6: no blank after the file name: the switches are part of the name, none "
        "applies",
        "  warn  bulletin #4 names the same file as bulletin #1"},
       1},  // #3's name runs through the file A.BBS as if it were a directory
      {"a bulletin over the save file, in a missing directory, on an unmapped drive",
       with(with(with(kGoodConfig, "WRITE=C:\\WC\\KESTREL.SAV /COLOR"),
                 "WRITE=C:\\WC\\NEWS\\LAST.BBS"),
            "WRITE=D:\\LAST.BBS"),
       nullptr,
       {"  FAIL  bulletin #2 C:\\WC\\KESTREL.SAV is the save file",
        "        a run skips it (\"C:\\WC\\KESTREL.SAV <-- IS THE SAVE FILE - SKIPPING\") and "
        "writes the other outputs;",
        "        fix: name a bulletin of its own, such as WRITE=C:\\WC\\LAST2.BBS /COLOR",
        "  FAIL  bulletin #3 C:\\WC\\NEWS\\LAST.BBS",
        "        would fail: directory C:\\WC\\NEWS is missing ($BOARD/WC/NEWS): create it",
        "        drive D: is not mapped: set KESTREL_DRIVE_D",
        "  FAIL  a run on node 2 would not get as far as writing its outputs (3 faults above)"},
       1},
      {"NODEINFO= too short: the bad-format ending, with the reason",
       {"BBSNAME=Test Board", "NODEINFO=C:\\NODEINFO.DAT", "SAVEFILE= C:\\WC\\KESTREL.SAV"},
       [](Board& b) { writeFile(b.dir.at("NODEINFO.DAT"), testing::nodeInfoFile({{}})); },
       {"  warn  line 2: the NODEINFO= line, blanks at its ends removed, is shorter than 25 "
        "characters (16 after the key): the run ends with the bad-format message",
        "        fix: a name in a directory, such as NODEINFO=C:\\WC\\NODEINFO.DAT",
        "  warn  line 3: the SAVEFILE= value does not begin with a drive, \":\" and \"\\\": the "
        "run "
        "ends with the bad-format message",
        "  FAIL  a run ends here with \"ERROR!  Configuration file: KESTREL.CFG bad format. See "
        "documentation.\""},
       1},
      {"no name line, or a short one",
       {"BBSNAME=A", "NODEINFO=C:\\WC\\NODEINFO.DAT", "SAVEFILE=C:\\WC\\KESTREL.SAV"},
       nullptr,
       {"  warn  line 1: the BBSNAME= line is shorter than 10 characters: the run ends with the "
        "bad-format message"},
       1,
       RunThen{3, {"Configuration file: KESTREL.CFG bad format."}, {}, {}}},
      {"a rate beyond 32 bits",
       with(kGoodConfig, "TRANSLATE=9999999999,2400"),
       nullptr,
       {"  warn  line 5: a rate beyond the 32-bit range: the run ends with the bad-format message"},
       1,
       RunThen{3, {"Configuration file: KESTREL.CFG bad format."}, {}, {}}},
      {"a 51st WRITE= line",
       [] {
         std::vector<std::string> lines = kGoodConfig;  // one WRITE= line
         for (int i = 2; i <= 51; ++i) lines.push_back("WRITE=C:\\WC\\BULL\\B.BBS");
         return lines;
       }(),
       nullptr,
       {"  warn  line 54: one WRITE= line more than the 50 a run takes: the run ends here",
        "  FAIL  a run ends here with \"ERROR!  Too many output files specified in KESTREL.CFG. "
        "Limit is 50\""},
       1,
       RunThen{3, {"Too many output files specified in KESTREL.CFG. Limit is 50"}, {}, {}}},
      {"an 11th kept translation",
       [] {
         std::vector<std::string> lines = kGoodConfig;
         for (int i = 1; i <= 11; ++i) lines.push_back("TRANSLATE=" + std::to_string(i) + ",9600");
         return lines;
       }(),
       nullptr,
       {"  warn  line 15: one translation more than the 10 a run keeps: the run ends here"},
       1,
       RunThen{3, {"Too many baud rate translations"}, {}, {}}},
      {"a drive mapped to a directory that does not exist",
       kGoodConfig,
       [](Board& b) { b.host.setEnv("KESTREL_DRIVE_D", b.dir.at("nothere")); },
       {"  warn  D: is $BOARD/nothere (KESTREL_DRIVE_D)",
        "        that directory does not exist: names on this drive lead nowhere"},
       0},
      {"the drive mapped one level too deep, and a drive variable in small letters",
       kGoodConfig,
       [](Board& b) {
         b.host.setEnv("KESTREL_DRIVE_C", b.dir.at("WC"));
         b.host.setEnv("KESTREL_DRIVE_d", b.dir.at("WC"));
       },
       {"  ok    KESTREL.CFG in the current directory, C:\\KESTREL.CFG ($BOARD/WC/KESTREL.CFG)",
        "  FAIL  a run ends here with \"ERROR!  NODEINFO.DAT not found.  Check KESTREL.CFG for "
        "correct path\"",
        "        NODEINFO=C:\\WC\\NODEINFO.DAT was looked for at $BOARD/WC/WC/NODEINFO.DAT",
        "        fix: KESTREL_DRIVE_C=$BOARD (now $BOARD/WC): C:\\WC\\NODEINFO.DAT is "
        "$BOARD/WC/NODEINFO.DAT",
        "  warn  KESTREL_DRIVE_d is set, in small letters: a run reads only KESTREL_DRIVE_D, so "
        "drive D: is not mapped",
        "        fix: KESTREL_DRIVE_D=$BOARD/WC"},
       1,
       RunThen{3, {"NODEINFO.DAT not found"}, {}, {}}},
      {"a bulletin's directory missing where a mapping one level up holds it",
       with(kGoodConfig, "WRITE=C:\\BULL\\LAST.BBS"),
       nullptr,
       {"        would fail: directory C:\\BULL is missing ($BOARD/BULL): create it;",
        "        or, if drive C: is mapped one level off: KESTREL_DRIVE_C=$BOARD/WC (now $BOARD): "
        "C:\\BULL\\LAST.BBS is $BOARD/WC/BULL/LAST.BBS"},
       1,
       RunThen{5, {"TRACEBACK"}, {}, {"WC/BULL/LAST.BBS"}}},
      {"no KESTREL.CFG anywhere",
       {},
       [](Board& b) { std::filesystem::remove(b.dir.at("WC/KESTREL.CFG")); },
       {"  FAIL  a run ends here with \"ECode error: 258\"",
        "        KESTREL.CFG is neither in the current directory nor in a directory of PATH"},
       1,
       RunThen{4, {"ECode error:"}, {}, {}}},
      {"KESTREL.CFG found along PATH, a drive C mapped elsewhere than expected",
       kGoodConfig,
       [](Board& b) {
         std::filesystem::rename(b.dir.at("WC/KESTREL.CFG"), b.dir.at("CFG/KESTREL.CFG"));
         b.host.setEnv("PATH", "C:\\CFG");
       },
       {"  ok    C:\\CFG\\KESTREL.CFG ($BOARD/CFG/KESTREL.CFG)",
        "  note  C: is $BOARD (KESTREL_DRIVE_C)", "  note  current directory C:\\WC ($BOARD/WC)",
        "  ok    save file C:\\WC\\KESTREL.SAV",
        "        $BOARD/WC/KESTREL.SAV: not there yet; its directory can be written"},
       0},
      {"this node's record missing, and the node from DOOR.SYS",
       kGoodConfig,
       doorSysOf({"COM1:", "2400", "8", "7"}),
       {"  ok    node 7, from line 4 of DOOR.SYS",
        "  FAIL  NODEINFO.DAT holds 3 node records (nodes 1 to 3), not node 7"},
       1,
       RunThen{1, {"No valid data found in NODEINFO.DAT for Node 7"}, {}, {}}},
      {"control characters of the host never reach the terminal",
       kGoodConfig,
       [](Board& b) { b.host.setEnv("WCNODEID", "\x1b[2J\xc2\x9b"); },
       {"  warn  node 1: WCNODEID gives no node 1 to 255 and there is no DOOR.SYS",
        "        WCNODEID=?[2J? is not a node number 1 to 255"},
       0},
      {"a FIFO in the place of KESTREL.CFG or DOOR.SYS: refused as a run refuses it",
       kGoodConfig,
       [](Board& b) {
         fifosAt({"WC/KESTREL.CFG", "WC/DOOR.SYS", "CFG/KESTREL.CFG"})(b);
         b.host.unsetEnv("WCNODEID");
       },
       {"  FAIL  DOOR.SYS is read for the node number, and a run fails on it",
        "        TRACEBACK 75",
        "        $BOARD/WC/DOOR.SYS is not a regular file (a FIFO, a device or a socket): a run "
        "refuses it at once",
        "  FAIL  a run ends here with \"ERROR!  Configuration file: KESTREL.CFG bad format. See "
        "documentation.\"",
        "        $BOARD/WC/KESTREL.CFG is not a regular file (a FIFO, a device or a socket): a run "
        "refuses it at once"},
       1,
       RunThen{5, {"TRACEBACK: 75"}, {}, {}}},
      {"a FIFO in the place of NODEINFO.DAT or the save file is never opened",
       kGoodConfig,
       fifosAt({"WC/NODEINFO.DAT", "WC/KESTREL.SAV"}),
       {"  FAIL  save file C:\\WC\\KESTREL.SAV",
        "        $BOARD/WC/KESTREL.SAV: a FIFO, a device or a socket, where the run needs a file: "
        "the run refuses it (TRACEBACK 75); remove it or name another file",
        "        $BOARD/WC/NODEINFO.DAT: a FIFO, a device or a socket, where the run needs a file: "
        "the run refuses it (TRACEBACK 75); remove it or name another file"},
       1},
      {"FIFOs at the lock file and the call log: one verdict each, in the run's words",
       with(kGoodConfig, "CALLLOG=C:\\WC\\CALLS.LOG"),
       fifosAt({"KESTREL.PUK", "WC/CALLS.LOG"}),
       {"  FAIL  lock file C:\\KESTREL.PUK",
        "        $BOARD/KESTREL.PUK: a FIFO, a device or a socket, where the run needs a file: the "
        "run refuses it (TRACEBACK 75); remove it or name another file",
        "  FAIL  call log C:\\WC\\CALLS.LOG",
        "        $BOARD/WC/CALLS.LOG: a FIFO, a device or a socket, where the run needs a file: "
        "the "
        "run does not open it; remove it or name another file",
        "        a run records the call in the save file and the bulletins without it, ends with",
        "        status 6, and keeps the call in KESTREL.LAG beside the save file until a run can "
        "log it"},
       1,
       RunThen{5, {"TRACEBACK: 75"}, {}, {}}},
      {"lines of the call log that hold no call are named, as a run passes over them",
       with(kGoodConfig, "CALLLOG=C:\\WC\\CALLS.LOG"),
       [](Board& b) {
         testing::writeFile(b.dir.at("WC/CALLS.LOG"),
                            "{\"node\":1,\"name\":\"MARY ROE\",\"location\":\"Anytown, "
                            "ST\",\"rate\":\"2400\",\"baud\":2400,\"date\":\"2023-03-17\","
                            "\"time\":\"20:55\",\"when\":\"2023-03-17T20:55:00+00:00\"}\n"
                            "{\"date\":\"2023-03-17\",\"ti\n"
                            "written by hand\n");
       },
       {"  note  2 lines of the call log C:\\WC\\CALLS.LOG hold no call",
        "        a run and the statistics pass over them and leave them in the log",
        "  ok    a run on node 2 would get as far as writing its outputs"},
       0},
      {"a dangling link in the place of the lock file",
       kGoodConfig,
       [](Board& b) {
         std::filesystem::create_symlink("/nowhere/at/all", b.dir.at("KESTREL.PUK"));
       },
       {"  FAIL  lock file C:\\KESTREL.PUK",
        "        a link that leads to nothing, or out of its drive: remove it or name another "
        "file"},
       1,
       RunThen{5, {"TRACEBACK: 58"}, {}, {}}},
      {"a DOOR.SYS of fewer than four lines",
       kGoodConfig,
       doorSysOf({"COM1:"}),
       {"  FAIL  DOOR.SYS is read for the node number, and a run fails on it"},
       1,
       RunThen{5, {"TRACEBACK: 62"}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    std::filesystem::create_directories(board.dir.at("CFG"));
    board.config(c.config);
    if (c.setUp) c.setUp(board);
    const CheckOutcome outcome = board.check();
    // A FIFO is looked at, never opened: an open lets a writer blocked on
    // it go on.
    for (const auto& e : std::filesystem::recursive_directory_iterator(board.dir.path())) {
      if (e.is_fifo()) {
        EXPECT_EQ(board.host.opensOf(e.path().string()), 0) << e.path();
      }
    }
    std::vector<std::string> expected = c.lines;
    for (std::string& line : expected) {
      for (std::size_t at; (at = line.find("$BOARD")) != std::string::npos;)
        line.replace(at, 6, board.dir.path());
    }
    std::vector<std::string> got;
    std::istringstream text(outcome.text);
    for (std::string line; std::getline(text, line);) got.push_back(line);
    for (const std::string& line : expected)
      EXPECT_TRUE(std::find(got.begin(), got.end(), line) != got.end())
          << "missing: " << line << "\n"
          << outcome.text;
    EXPECT_EQ(outcome.status, c.status) << outcome.text;
    EXPECT_EQ(outcome.text.find('\x1b'), std::string::npos);
    if (c.run) expectRun(board, *c.run);
  }
}

// Seconds do not enter into the judgement: from 10:17:59 to 10:18:00 one second passes, yet the
// difference of the minutes goes from 2 to 3 and the verdict from "warn" to "note".
TEST(CheckSetupTest, TheLockIsJudgedByTheMinuteAsARunJudgesIt) {
  struct LockCase {
    int lockMinute, lockSecond, nowHour, nowMinute, nowSecond;
    const char* verdict;
  };
  // Written at 10:15:40; 10:17:59 is 2 minutes away (fresh), 10:18:00 is 3
  // (stale); 11:14 is 1 minute away, the hour not compared.
  for (const LockCase& c :
       {LockCase{15, 40, 10, 17, 59, "warn"}, LockCase{15, 40, 10, 18, 0, "note"},
        LockCase{15, 40, 11, 14, 0, "warn"}}) {
    Board board;
    board.config(kGoodConfig);
    // The fake clock is set twice: here to the moment the lock is written, so that wallSeconds()
    // gives its time stamp, and below to the moment of the check.
    board.host.setLocalTime(2026, 1, 1, 10, c.lockMinute, c.lockSecond);
    writeFile(board.dir.at("KESTREL.PUK"), "");
    // A file just created carries the real time of the machine, so its stamp must be replaced by
    // the fake clock's before that clock moves on.
    testing::setModified(board.dir.at("KESTREL.PUK"), board.host.wallSeconds());
    board.host.setLocalTime(2026, 1, 1, c.nowHour, c.nowMinute, c.nowSecond);
    const CheckOutcome outcome = board.check();
    // The time is spelt out and does not follow lockMinute and lockSecond, so a new case with
    // another lock time needs this text changed too.
    const std::string fresh = std::string("  ") + c.verdict + "  present, last changed at 10:15:40";
    EXPECT_NE(outcome.text.find(fresh), std::string::npos) << outcome.text;
    // The wait is told in the lock's own numbers: change them and this follows.
    const std::string wait = "fresh: a run now waits for it, " + std::to_string(kLockRetryLimit) +
                             " tries of " + std::to_string(kLockPauseSeconds) + " seconds";
    EXPECT_NE(
        outcome.text.find(std::string(c.verdict) == "note" ? "stale: a run takes it over" : wait),
        std::string::npos)
        << outcome.text;
    EXPECT_EQ(outcome.status, 0);  // a lock the run would wait for is no fault of the setup
  }
}

TEST(CheckSetupTest, ALockIsJudgedByItsHolderAsARunJudgesIt) {
  Board board;
  board.config(kGoodConfig);
  std::optional<OwnLockFile> own = takeLockFile(board.host, kLockFilePath, kLockLeaseSeconds);
  ASSERT_TRUE(own);
  testing::setModified(board.dir.at("KESTREL.PUK"), board.host.wallSeconds());
  const CheckOutcome alive = board.check();
  EXPECT_NE(alive.text.find("  warn  present, last changed at"), std::string::npos) << alive.text;
  EXPECT_NE(alive.text.find("held by a KESTREL run at work on this machine"), std::string::npos)
      << alive.text;

  // Another process's lock where the guard goes: a run gives up after one try.
  const int other = open(board.dir.at("KESTREL.PUK").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock guard {};
  guard.l_type = F_WRLCK;
  guard.l_whence = SEEK_SET;
  guard.l_len = 1;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &guard), 0);
  const CheckOutcome guarded = board.check();
  EXPECT_NE(guarded.text.find("  warn  another process holds a lock on C:\\KESTREL.PUK"),
            std::string::npos)
      << guarded.text;
  EXPECT_NE(guarded.text.find("then gives up its call (status 2)"), std::string::npos);
  close(other);

  // The run ends (its process is gone): the next run takes the lock over
  // at once, though the file is fresh.
  abandonLockFile(*own);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  LockLine gone = *readLockLine(own->proof);
  gone.pid = child;
  testing::writeFile(board.dir.at("KESTREL.PUK"), lockLineText(gone));
  const CheckOutcome dead = board.check();
  EXPECT_NE(dead.text.find("  note  present, last changed at"), std::string::npos) << dead.text;
  EXPECT_NE(dead.text.find("its run has ended (its process is gone): a run takes it over "
                           "at once"),
            std::string::npos)
      << dead.text;
  EXPECT_EQ(dead.text.find("another process holds a lock"), std::string::npos);
  EXPECT_EQ(dead.status, 0);
}

TEST(CheckSetupTest, HostTextNeverActsOnTheTerminal) {
  // Each raw text is paired with what may be shown of it. A control character in valid UTF-8
  // becomes one "?" however many bytes it has, while bytes that are no UTF-8 become one "?" each:
  // c0 af ed a0 80 gives five. Some literals are split on purpose: "\x9b1m" would take the 1 into
  // the escape, and two question marks before "(" would form a trigraph.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/srv/bbs/WC", "/srv/bbs/WC"},
      {"/srv/B\xc3\x9bro/\xe2\x95\x94", "/srv/B\xc3\x9bro/\xe2\x95\x94"},  // valid UTF-8 stays
      {"a\x1b[2Jb\x7f", "a?[2Jb?"},                                        // C0 and DEL
      {"x\xc2\x9b"
       "1m",
       "x?1m"},  // C1 in UTF-8: one "?"
      {"x\x9b"
       "1m\x80\x9f",
       "x?1m??"},  // raw C1 bytes (8-bit terminals)
      {"\xff\xc3(\xe2\x82",
       "?"
       "?(?"
       "?"},                              // bytes that are no UTF-8
      {"\xc0\xaf\xed\xa0\x80", "?????"},  // overlong, a surrogate
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(hostText(raw), shown) << raw;
}

TEST(CheckSetupTest, TheFirstLinesNameTheUserAndGroup) {
  Board board;
  board.config(kGoodConfig);
  const std::string text = board.check().text;
  // rfind with start position 0 can match only at the very beginning, so this tests that the
  // report starts with these words.
  EXPECT_EQ(text.rfind("Checked as\n  ", 0), 0u) << text;
  EXPECT_NE(text.find("(uid " + std::to_string(geteuid()) + "), group "), std::string::npos);
  EXPECT_NE(text.find("(gid " + std::to_string(getegid()) + ")"), std::string::npos);
  // The advice to use sudo is expected only when the tests run as root; for other users this test
  // makes no claim about it.
  if (geteuid() == 0) {
    EXPECT_NE(text.find("sudo -u bbs kestrel --check"), std::string::npos) << text;
  }
}

TEST(CheckSetupTest, ColourOnlyWhenAsked) {
  Board board;
  board.config(kGoodConfig);
  EXPECT_EQ(board.check().text.find('\x1b'), std::string::npos);
  const std::string coloured = checkSetup(board.host, true).text;
  // The colour encloses the verdict with its padding: "ok" is filled to the four characters of
  // "warn" and "FAIL" before the reset, so the text after it starts in the same column as in the
  // plain report.
  EXPECT_NE(coloured.find("\x1b[32mok  \x1b[0m  node 2"), std::string::npos) << coloured;
}

}  // namespace
}  // namespace kestrel
