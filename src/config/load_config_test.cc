#include "config/load_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/run_failure.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::endsRun;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::TempDir;
using testing::TestRun;
using testing::writeFile;

const std::string kName = "BBSNAME=Kestrel Roost";
const std::string kNode = "NODEINFO=C:\\WC\\NODEINFO.DAT";
const std::string kSave = "SAVEFILE=C:\\WC\\CALLERS.TXT";
const std::string kBadFormat = "Configuration file: KESTREL.CFG bad format. See documentation.";

std::string crlf(const std::vector<std::string>& lines) {
  return testing::crlfLines(lines);
}

std::string band(const TestRun& t, int row) {
  return testing::band(t.run->screen, row);
}

// What ConfigurationErrorExit leaves on row 12.
std::string errorRow(const std::string& message) {
  return "    ERROR!  " + message;
}

// `count` bytes of the screen from `row`, `col` on, running into the next
// rows as text written past column 80 does.
std::string flowing(const TestRun& t, int row, int col, std::size_t count) {
  std::string text;
  for (int r = row; r <= 25 && text.size() < count + col - 1; ++r)
    text += t.run->screen.rowBytes(r);
  return text.substr(col - 1, count);
}

// Runs the phase with the handler in force catching its failures, as the
// main sequence does. True when the run ended.
bool load(TestRun& t) {
  return endsRun(*t.run, [&] { configurationPhase(*t.run); });
}

// A board whose node information file and save file exist.
void makeBoard(const TempDir& dir) {
  writeFile(dir.at("WC/NODEINFO.DAT"), std::string(476, '\0'));
  writeFile(dir.at("WC/CALLERS.TXT"), "");
}

std::vector<std::string> repeated(const std::string& line, int times) {
  return std::vector<std::string>(static_cast<std::size_t>(times), line);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ConfigCase {
  std::string label;
  std::string file;     // the bytes of KESTREL.CFG
  std::string message;  // the configuration error, "" when the file is accepted
  std::function<void(const Config&)> check;
};

TEST(LoadConfigTest, FilesGiveTheirMessageOrConfig) {
  const std::vector<std::string> valid = {kName, kNode, kSave};
  const std::string tooManyRates =
      "Too many baud rate translations specified in KESTREL.CFG. Limit is 10";
  const std::vector<ConfigCase> cases = {
      {"empty file", "", kBadFormat, nullptr},
      {"name key in small letters", crlf({"bbsname=Example", kNode, kSave}), kBadFormat, nullptr},
      {"name line of 9 characters", crlf({"BBSNAME=A", kNode, kSave}), kBadFormat, nullptr},
      {"name line with one blank", crlf({"BBSNAME=A ", kNode, kSave}), "",
       [](const Config& c) { EXPECT_EQ(c.bbsName, "A"); }},
      {"name line with two blanks", crlf({"BBSNAME=  ", kNode, kSave}), "",
       [](const Config& c) { EXPECT_EQ(c.bbsName, ""); }},
      {"name trimmed, case kept, last wins",
       crlf({"BBSNAME=First", "BBSNAME=   The Roost  ", kNode, kSave}), "",
       [](const Config& c) { EXPECT_EQ(c.bbsName, "The Roost"); }},
      {"node info of 15 characters", crlf({kName, "NODEINFO=C:\\NODEINFO.DAT", kSave}), kBadFormat,
       nullptr},
      {"blank after NODEINFO=", crlf({kName, "NODEINFO= C:\\WC\\NODEINFO.DAT", kSave}), kBadFormat,
       nullptr},
      {"keys in small letters",
       crlf({kName, "nodeinfo=c:\\wc\\nodeinfo.dat", "savefile=c:\\wc\\callers.txt"}), "",
       [](const Config& c) {
         EXPECT_EQ(c.nodeInfoPath, "C:\\WC\\NODEINFO.DAT");
         EXPECT_EQ(c.saveFilePath, "C:\\WC\\CALLERS.TXT");
         EXPECT_EQ(c.outputs[0], "C:\\WC\\CALLERS.TXT");
         EXPECT_FALSE(c.saveFileMissing);
         EXPECT_EQ(c.outputCount, 0);
         EXPECT_EQ(c.translationCount, 0);
         EXPECT_EQ(c.excludeText, "");
         EXPECT_EQ(c.bypassList, "");
       }},
      {"second SAVEFILE= line counts", crlf({kName, kNode, "SAVEFILE=C:\\WC\\OLDLIST.TXT", kSave}),
       "",
       [](const Config& c) {
         EXPECT_EQ(c.saveFilePath, "C:\\WC\\CALLERS.TXT");
         EXPECT_FALSE(c.saveFileMissing);
       }},
      {"keys behind blanks are ignored", crlf({kName, kNode, " " + kSave}), kBadFormat, nullptr},
      {"save file line too short", crlf({kName, kNode, "SAVEFILE=C:\\AB"}), kBadFormat, nullptr},
      {"save file of 15 characters", crlf({kName, kNode, "SAVEFILE=C:\\A.B"}), "",
       [](const Config& c) {
         EXPECT_EQ(c.saveFilePath, "C:\\A.B");
         EXPECT_TRUE(c.saveFileMissing);
       }},
      {"missing node info file", crlf({kName, "NODEINFO=C:\\WC\\NOWHERE.DAT", kSave}),
       "NODEINFO.DAT not found.  Check KESTREL.CFG for correct path", nullptr},
      {"name fault is reported before node info faults",
       crlf({"BBSNAME=A", "NODEINFO=C:\\WC\\NOWHERE.DAT"}), kBadFormat, nullptr},
      {"missing node info file is reported before a missing SAVEFILE=",
       crlf({kName, "NODEINFO=C:\\WC\\NOWHERE.DAT"}),
       "NODEINFO.DAT not found.  Check KESTREL.CFG for correct path", nullptr},
      {"three characters after the comma, then four",
       crlf(valid + std::vector<std::string>{"TRANSLATE=1200,300", "TRANSLATE=1200,0300"}), "",
       [](const Config& c) {
         ASSERT_EQ(c.translationCount, 1);
         EXPECT_EQ(c.translations[0].fromBaud, 1200);
         EXPECT_EQ(c.translations[0].toBaud, 300);
       }},
      {"equal or zero rates leave no pair",
       crlf(valid + std::vector<std::string>{"TRANSLATE=2400,2400", "TRANSLATE=0,9600",
                                             "translate=,12345", "TRANSLATE=14400"}),
       "", [](const Config& c) { EXPECT_EQ(c.translationCount, 0); }},
      {"rates at the ends of the 32-bit range, rounded half to even",
       crlf(valid + std::vector<std::string>{"TRANSLATE=-2147483648,2147483647",
                                             "TRANSLATE= 2400.5 ,9600.51"}),
       "",
       [](const Config& c) {
         ASSERT_EQ(c.translationCount, 2);
         EXPECT_EQ(c.translations[0].fromBaud, INT32_MIN);
         EXPECT_EQ(c.translations[0].toBaud, INT32_MAX);
         EXPECT_EQ(c.translations[1].fromBaud, 2400);
         EXPECT_EQ(c.translations[1].toBaud, 9601);
       }},
      {"a rate beyond the 32-bit range",
       crlf(valid + std::vector<std::string>{"TRANSLATE=2147483648,2400"}), kBadFormat, nullptr},
      {"discarded pairs are given back",
       crlf(valid + repeated("TRANSLATE=1200,2400", 9) +
            std::vector<std::string>{"TRANSLATE=2400,2400", "TRANSLATE=300,1200"}),
       "",
       [](const Config& c) {
         ASSERT_EQ(c.translationCount, 10);
         EXPECT_EQ(c.translations[9].fromBaud, 300);
         EXPECT_EQ(c.translations[9].toBaud, 1200);
       }},
      {"eleventh acceptable TRANSLATE= line",
       crlf(valid + repeated("TRANSLATE=1200,2400", 10) +
            std::vector<std::string>{"TRANSLATE=300,0000"}),
       tooManyRates, nullptr},
      {"too many rates win over a rate out of range and a missing name",
       crlf(repeated("TRANSLATE=1200,2400", 10) +
            std::vector<std::string>{"TRANSLATE=9999999999,0000"}),
       tooManyRates, nullptr},
      {"one-character bypass value", crlf(valid + std::vector<std::string>{"BYPASS=A"}), "",
       [](const Config& c) { EXPECT_EQ(c.bypassList, ""); }},
      {"bypass list", crlf(valid + std::vector<std::string>{"BYPASS=SYSOP,TWIT;GUEST"}), "",
       [](const Config& c) { EXPECT_EQ(c.bypassList, " SYSOP TWIT GUEST "); }},
      {"bypass in small letters, last line wins",
       crlf(valid + std::vector<std::string>{"BYPASS=SYSOP", "bypass=twit ,,guest"}), "",
       [](const Config& c) { EXPECT_EQ(c.bypassList, " TWIT   GUEST "); }},
      {"exclusion of 3 characters", crlf(valid + std::vector<std::string>{"EXCLUDE=BOB"}), "",
       [](const Config& c) { EXPECT_EQ(c.excludeText, ""); }},
      {"exclusion taken whole", crlf(valid + std::vector<std::string>{"exclude=John Smith"}), "",
       [](const Config& c) { EXPECT_EQ(c.excludeText, "JOHN SMITH"); }},
      {"WRITE= entries",
       crlf(valid + std::vector<std::string>{"WRITE=", "WRITE=BULL1.TXT /COLOR",
                                             "WRITE=   C:\\BULL1.TXT",
                                             "write=d:\\wc\\b2.txt /cls "}),
       "",
       [](const Config& c) {
         EXPECT_EQ(c.outputCount, 4);
         EXPECT_EQ(c.outputs[1], "");
         EXPECT_EQ(c.outputs[2], "");
         EXPECT_EQ(c.outputs[3], "C:\\BULL1.TXT");
         EXPECT_EQ(c.outputs[4], "D:\\WC\\B2.TXT /CLS ");
       }},
      {"50 WRITE= lines", crlf(valid + repeated("WRITE=C:\\B.TXT", 50)), "",
       [](const Config& c) { EXPECT_EQ(c.outputCount, 50); }},
      {"51st WRITE= line without a name line", crlf(repeated("WRITE=C:\\B.TXT", 51)),
       "Too many output files specified in KESTREL.CFG. Limit is 50", nullptr},
      {"LF line ends, no end on the last line", kName + "\n" + kNode + "\n" + kSave, "",
       [](const Config& c) { EXPECT_EQ(c.saveFilePath, "C:\\WC\\CALLERS.TXT"); }},
      {"byte 26 ends the file", crlf(valid) + "\x1a" + crlf({"WRITE=C:\\B.TXT"}), "",
       [](const Config& c) { EXPECT_EQ(c.outputCount, 0); }},
      {"a long line is read whole", crlf({"BBSNAME=" + std::string(5000, 'x'), kNode, kSave}), "",
       [](const Config& c) { EXPECT_EQ(c.bbsName, std::string(5000, 'x')); }},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    makeBoard(dir);
    writeFile(dir.at("NODEINFO.DAT"), "");  // C:\NODEINFO.DAT exists but is too short a name
    writeFile(dir.at("KESTREL.CFG"), c.file);
    TestRun t(dir.path());
    const bool ended = load(t);
    EXPECT_EQ(ended, !c.message.empty());
    if (c.message.empty()) {
      EXPECT_EQ(band(t, 12), "");
    } else {
      // The longest message runs past column 80 into row 13.
      EXPECT_EQ(flowing(t, 12, 6, 8 + c.message.size()), "ERROR!  " + c.message);
      EXPECT_EQ(t.run->screen.rowBytes(12).substr(0, 5), "     ");
    }
    if (c.check) c.check(t.run->config);
  }
}

TEST(LoadConfigTest, MissingSaveFileIsAnnouncedOnRow22) {
  TempDir dir;
  makeBoard(dir);
  writeFile(dir.at("KESTREL.CFG"), crlf({kName, kNode, "SAVEFILE=C:\\WC\\NEWLIST.TXT"}));
  TestRun t(dir.path());
  ASSERT_FALSE(load(t));
  EXPECT_TRUE(t.run->config.saveFileMissing);
  const std::string message = "C:\\WC\\NEWLIST.TXT not found - it will be created.";
  EXPECT_EQ(band(t, 22), std::string(40 - message.size() / 2 - 2, ' ') + message);
  EXPECT_FALSE(fileExists(dir.at("WC/NEWLIST.TXT")));
}

TEST(LoadConfigTest, BadOutputNamesAreShownForASecondAndDropped) {
  TempDir dir;
  makeBoard(dir);
  writeFile(dir.at("KESTREL.CFG"),
            crlf({kName, kNode, kSave, "WRITE=C:\\GOOD.TXT", "WRITE=BULL1.TXT /COLOR", "WRITE="}));
  TestRun t(dir.path());
  std::vector<std::string> shown;
  t.host.onSleep = [&](std::int64_t ms) {
    if (ms % 1000 == 0) shown.push_back(band(t, 14));
  };
  ASSERT_FALSE(load(t));
  const std::string bad = " <-- BAD FILENAME - SKIPPING";
  const std::string first = "BULL1.TXT" + bad;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::string(40 - first.size() / 2 - 2, ' ') + first);
  EXPECT_EQ(shown[1], std::string(40 - bad.size() / 2 - 2, ' ') + bad);
  EXPECT_EQ(t.host.sleptMs(), 2000);
  EXPECT_EQ(band(t, 14), "");
  const Config& c = t.run->config;
  EXPECT_EQ(c.outputCount, 3);
  EXPECT_EQ(c.outputs[0], "C:\\WC\\CALLERS.TXT");
  EXPECT_EQ(c.outputs[1], "C:\\GOOD.TXT");
  EXPECT_EQ(c.outputs[2], "");
  EXPECT_EQ(c.outputs[3], "");
}

TEST(LoadConfigTest, AKeyCutsTheBadNamePauseShort) {
  TempDir dir;
  makeBoard(dir);
  writeFile(dir.at("KESTREL.CFG"), crlf({kName, kNode, kSave, "WRITE=B.TXT"}));
  TestRun t(dir.path());
  t.host.addKey(" ", 300);
  ASSERT_FALSE(load(t));
  EXPECT_EQ(t.host.sleptMs(), 300);
}

// The board in `dir`, run from its subdirectory NODE1 with drive C at `dir`.
struct SearchCase {
  std::string label;
  std::string path;                    // PATH, or "-" for none
  std::vector<std::string> configsAt;  // where KESTREL.CFG files lie
  std::string expectedName;            // the bbsName loaded, "" when the run ends
  std::string row;                     // the row-12 or row-22 band when the run ends
  int row12or22 = 0;
};

TEST(LoadConfigTest, SearchesAlongPath) {
  const std::string notFound =
      errorRow("Configuration file: KESTREL.CFG not found.  See documentation.");
  const std::string eCode = std::string(24, ' ') + "ECode error: 258, Element: 0";
  const std::vector<SearchCase> cases = {
      {"current directory first",
       "C:\\WC",
       {"NODE1/KESTREL.CFG", "WC/KESTREL.CFG"},
       "NODE1",
       "",
       0},
      {"found in the second entry", "C:\\DOS;c:\\wc", {"WC/KESTREL.CFG"}, "WC", "", 0},
      {"an empty entry ends the search", "C:\\DOS;;C:\\WC", {"WC/KESTREL.CFG"}, "", eCode, 22},
      {"no PATH at all", "-", {"WC/KESTREL.CFG"}, "", eCode, 22},
      {"entry without a drive is taken from the root",
       "WC",
       {"NODE1/WC/KESTREL.CFG", "WC/KESTREL.CFG"},
       "WC",
       "",
       0},
      {"entry without a drive found only below the current directory",
       "WC",
       {"NODE1/WC/KESTREL.CFG"},
       "",
       notFound,
       12},
      {"the drive's root", "C:\\", {"KESTREL.CFG"}, "ROOT", "", 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    makeBoard(dir);
    writeFile(dir.at("DOS/COMMAND.COM"), "");
    for (const std::string& at : c.configsAt) {
      const std::string where =
          at.find('/') == std::string::npos ? "ROOT" : at.substr(0, at.find('/'));
      writeFile(dir.at(at), crlf({"BBSNAME=" + where + " ", kNode, kSave}));
    }
    writeFile(dir.at("NODE1/.keep"), "");
    TestRun t(dir.at("NODE1"));
    t.host.setEnv("KESTREL_DRIVE_C", dir.path());
    if (c.path == "-") {
      t.host.unsetEnv("PATH");
    } else {
      t.host.setEnv("PATH", c.path);
    }
    const bool ended = load(t);
    EXPECT_EQ(ended, c.expectedName.empty());
    if (ended) {
      EXPECT_EQ(band(t, c.row12or22), c.row);
    } else {
      EXPECT_EQ(t.run->config.bbsName, c.expectedName);
    }
    EXPECT_EQ(t.run->services.failuresInARow(), ended && c.row12or22 == 22 ? 101 : 0);
  }
}

TEST(LoadConfigTest, ConfigurationErrorLeavesOutputsAndLocksAlone) {
  TempDir dir;
  makeBoard(dir);
  writeFile(dir.at("WC/CALLERS.TXT"), "stored calls\r\n");
  writeFile(dir.at("BULL1.TXT"), "old bulletin\r\n");
  writeFile(dir.at("KESTREL.PUK"), "");  // another node holds the lock
  writeFile(dir.at("KESTREL.CFG"), crlf({kNode, kSave, "WRITE=C:\\BULL1.TXT", "BBSNAME=A"}));
  const std::vector<std::string> before = listDir(dir.path());
  TestRun t(dir.path());
  t.host.setEnv("WCNODEID", "2");
  t.start();
  EXPECT_EQ(band(t, 12), errorRow(kBadFormat));
  EXPECT_EQ(listDir(dir.path()), before);
  EXPECT_EQ(listDir(dir.at("WC")), (std::vector<std::string>{"CALLERS.TXT", "NODEINFO.DAT"}));
  EXPECT_EQ(readFile(dir.at("WC/CALLERS.TXT")), "stored calls\r\n");
  EXPECT_EQ(readFile(dir.at("BULL1.TXT")), "old bulletin\r\n");
  EXPECT_TRUE(fileExists(dir.at("KESTREL.PUK")));
  EXPECT_FALSE(fileExists(dir.at("KESTREL.ERR")));
}

TEST(LoadConfigTest, NoConfigurationAnywhereEndsWithTheResultCode) {
  TempDir dir;
  TestRun t(dir.path());
  t.host.setEnv("PATH", "C:\\DOS;C:\\WC");
  t.start();
  EXPECT_EQ(band(t, 22), std::string(24, ' ') + "ECode error: 258, Element: 0");
  EXPECT_EQ(band(t, 12), "");
  EXPECT_EQ(t.host.sleptMs(), 0);
  EXPECT_FALSE(fileExists(dir.at("KESTREL.ERR")));

  int status = -1;
  const std::string out = testing::runBinary(dir.path(), {"PATH=C:\\DOS"}, "", &status);
  EXPECT_EQ(status, 4);  // a service failure
  EXPECT_NE(out.find("ECode error: 258, Element: 0"), std::string::npos) << out;
  EXPECT_FALSE(fileExists(dir.at("KESTREL.ERR")));
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

TEST(ConfigNotesTest, MisspeltKeysNameTheKeyMeant) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"WRTIE", "WRITE="},
      {"EXLCUDE", "EXCLUDE="},
      {"WRITES", "WRITE="},
      {"NODINFO", "NODEINFO="},
      {"SAVFILE", "SAVEFILE="},
      {"TRANSLATES", "TRANSLATE="},
      {"BYPAS", "BYPASS="},
      {"BBSNAM", "BBSNAME="},
      {"WRITE", ""},
      {"COMMENT", ""},
      {"TITLE", ""},
      {"WIT", ""},
      {"X", ""},
      {"WRITE2", ""},
      {"TRANSLATEXYZ", ""},
  };
  for (const auto& [word, key] : cases) EXPECT_EQ(likelyKey(word), key) << word;
  // The table the run reads is the table the check reads.
  for (std::string_view key : configKeys())
    EXPECT_EQ(likelyKey(std::string(key.substr(0, key.size() - 1)) + "S"), key);
}

TEST(ConfigNotesTest, AFileOfAnyLengthKeepsABoundedNumberOfNotes) {
  std::string content = kName + "\r\n" + kNode + "\r\n" + kSave + "\r\n";
  for (int i = 0; i < 5000; ++i) content += "  EXCLUDE=JOHN SMITH\r\nWRTIE=C:\\X.BBS\r\n";
  content += "WRITE=C:\\WC\\LAST.BBS\r\n";
  ConfigNotes notes;
  const ConfigLines lines = readConfigLinesNoted(content, notes);
  EXPECT_EQ(notes.kept.size(), ConfigNotes::kKeptNotes);
  EXPECT_EQ(notes.dropped, 10000 - static_cast<std::int64_t>(ConfigNotes::kKeptNotes));
  EXPECT_EQ(notes.kept[1].line, 5);
  EXPECT_EQ(notes.kept[1].reason, "ignored: WRTIE= is no key; WRITE= is probably meant");
  EXPECT_EQ(notes.kept[1].fix, "WRITE=C:\\X.BBS");
  EXPECT_EQ(lines.outputCount, 1);

  // What ends a run is noted however many notes came before it.
  content += "BBSNAME=A\r\n";
  ConfigNotes ending;
  readConfigLinesNoted(content, ending);
  ASSERT_EQ(ending.kept.size(), ConfigNotes::kKeptNotes + 1);
  EXPECT_EQ(ending.kept.back().line, 10005);
  EXPECT_NE(ending.kept.back().reason.find("bad-format message"), std::string::npos);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The InterBBS keys: addresses written the network's way, DOS names as the
// outputs have them, names and texts in the letter case written; a value
// that does not pass is left out with a note, as if it were not given.
TEST(InterbbsKeysTest, ValuesPassOrAreLeftOutWithANote) {
  ConfigNotes notes;
  const ConfigLines good = readConfigLinesNoted(
      "IBBSADDRESS= 21:1/999\r\nIBBSHUB=21:1/100.0\r\nIBBSPACKETS=C:\\FIDO\\OUT\r\n"
      "IBBSMSG=c:\\fido\\fsxdat\r\nIBBSAREA=fsx_dat\r\nIBBSBOARD=The Kestrel's Nest\r\n"
      "ibbstelnet=Nest.Example.org:2323\r\nIBBSSYSTEM=MS-DOS 6.22\r\nIBBSKEEP=250\r\n",
      notes);
  const InterbbsConfig& g = good.interbbs;
  EXPECT_EQ(g.address, "21:1/999");
  EXPECT_EQ(g.hub, "21:1/100");
  EXPECT_EQ(g.packetDir, "C:\\FIDO\\OUT");
  EXPECT_EQ(g.msgDir, "C:\\FIDO\\FSXDAT");
  EXPECT_EQ(g.area, "FSX_DAT");
  EXPECT_EQ(g.board, "The Kestrel's Nest");
  EXPECT_EQ(g.telnet, "Nest.Example.org:2323");
  EXPECT_EQ(g.system, "MS-DOS 6.22");
  EXPECT_EQ(g.keep, 250);
  EXPECT_TRUE(g.posts());
  EXPECT_TRUE(g.reads());
  // Only the notes on lines of the file (not the missing BBSNAME= and the rest).
  const auto onLines = [](const ConfigNotes& n) {
    return std::count_if(n.kept.begin(), n.kept.end(),
                         [](const ConfigNote& note) { return note.line > 0; });
  };
  EXPECT_EQ(onLines(notes), 0);

  ConfigNotes badNotes;
  const ConfigLines bad = readConfigLinesNoted(
      "IBBSADDRESS=1/999\r\nIBBSHUB=21:0/100\r\nIBBSPACKETS=FIDO\\OUT\r\nIBBSAREA=TWO WORDS\r\n"
      "IBBSKEEP=0\r\nIBBSBOARD=" +
          std::string(50, 'x') + "\r\n",
      badNotes);
  const InterbbsConfig& b = bad.interbbs;
  EXPECT_EQ(b.address, "");
  EXPECT_EQ(b.hub, "");
  EXPECT_EQ(b.packetDir, "");
  EXPECT_EQ(b.area, "FSX_DAT");
  EXPECT_EQ(b.keep, 100);
  EXPECT_EQ(b.board, std::string(40, 'x'));
  EXPECT_FALSE(b.posts());
  EXPECT_FALSE(b.reads());
  EXPECT_EQ(onLines(badNotes), 6);
}

}  // namespace
}  // namespace kestrel
