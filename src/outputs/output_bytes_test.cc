#include "outputs/output_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "callers/history_line.h"
#include "host/ascii_text.h"
#include "host/fake_host.h"
#include "outputs/entries.h"
#include "outputs/sources.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;

// The outputs as they were first made from one small board whose texts are
// hard on them: markup and quotes, bytes of code page 437 beyond ASCII and
// byte 255, control characters, a line that holds no call, a call without
// a time, a year's end, and the night the clock went back in Berlin (the
// run's clock is on 26 October 2026, the calls around 25 October). Each
// output's bytes are held in tests/outputs/pinned/, one file an output; run
// with KESTREL_PIN_OUTPUTS=1 to write them afresh from the code as it is.

std::string historyLine(const char* date, const char* time, int node, const char* rate,
                        const std::string& name, const std::string& location) {
  const std::string r = rightAligned(rate, kHistoryRate.width);
  const std::string n = padRight(name, kHistoryName.width);
  const std::string l = padRight(location, kHistoryLocation.width);
  return composeHistoryLine({date, time, node, r, n, l});
}

CallerHistory boardHistory() {
  const std::vector<std::string> lines = {
      historyLine("10/26", " 9:15am", 2, "28800", "O'BRIEN & <SONS>", "Caf\x82 \"Zur\" Ecke"),
      historyLine("10/25", "11:59pm", 1, "TELNT",
                  "ANNA \xFFL\x9A"
                  "CK",
                  "M\x81nchen, BY"),
      historyLine("10/25", " 2:30am", 3, "LOCAL", "WINTER ZEIT", "Berlin"),
      historyLine("10/25", " 2:30am", 3, " 2400", "SOMMER ZEIT", "Berlin"),
      historyLine("10/25", " 1:05am", 1, "14400", "A\\B \"QUOTED\"", "Back\\slash"),
      "THIS LINE WAS WRITTEN BY HAND <b>&amp;</b>",
      historyLine("10/24", "00:00", 4, " 9600", "NO TIME", "Nowhere"),
      historyLine("01/01", "12:00am", 2, " 2400", "NEW YEAR", "Anytown, ST"),
      historyLine("12/31", "11:58pm", 2, " 2400", "OLD YEAR", "Anytown, ST"),
  };
  CallerHistory history{};
  for (std::size_t i = 0; i < lines.size(); ++i) history[i] = lines[i];
  return history;
}

// The log, oldest first: calls that the history holds (with their year and
// offset), calls of today and yesterday, one with control characters and
// escapes in its texts, one written with its fields in another order and
// blanks between them, and a torn line.
const char* const kLog[] = {
    R"({"node":2,"name":"OLD YEAR","location":"Anytown, ST","rate":"2400","baud":2400,"date":"2025-12-31","time":"23:58","when":"2025-12-31T23:58:00+01:00"})",
    R"({"node":2,"name":"NEW YEAR","location":"Anytown, ST","rate":"2400","baud":2400,"date":"2026-01-01","time":"00:00","when":"2026-01-01T00:00:00+01:00"})",
    R"({"node":5,"name":"BELL\u0007 \u001f\u007f\u0080 \"Q\" \\ \/ é","location":"Tab\there","rate":"2400","baud":2400,"date":"2026-10-25","time":"12:00","when":"2026-10-25T12:00:00+01:00"})",
    R"({"node":1,"name":"A\\B \"QUOTED\"","location":"Back\\slash","rate":"14400","baud":14400,"date":"2026-10-25","time":"01:05","when":"2026-10-25T01:05:00+02:00"})",
    R"({"node":3,"name":"SOMMER ZEIT","location":"Berlin","rate":"2400","baud":2400,"date":"2026-10-25","time":"02:30","when":"2026-10-25T02:30:00+02:00"})",
    R"( { "when" : "2026-10-25T02:30:00+01:00", "date":"2026-10-25" , "time":"02:30","node":3,"name":"WINTER ZEIT","location":"Berlin","rate":"LOCAL","baud":0,"later":[1,{"x":null}]} )",
    R"({"node":1,"name":"ANNA \u00a0LÜCK","location":"München, BY","rate":"TELNT","baud":38400,"date":"2026-10-25","time":"23:59","when":"2026-10-25T23:59:00+01:00"})",
    R"({"node":2,"name":"O'BRIEN & <SONS>","location":"Café \"Zur\" Ecke","rate":"28800","baud":28800,"date":"2026-10-26","time":"09:15","when":"2026-10-26T09:15:00+01:00"})",
    R"({"node":4,"name":"TORN)",
};

const char* const kOutputs[] = {
    "LAST.BBS /COLOR /SHOWNODE",
    "LAST.HTM /HTML /SHOWNODE",
    "LASTN.HTM /HTML /COUNT=5",
    "LAST.JSN /JSON",
    "LAST.XML /ATOM",
    "ONCE.HTM /HTML /COLLAPSE=60",
    "STATS.BBS /STATS /COLOR /SHOWNODE",
    "STATS.HTM /STATS /HTML",
    "STATS.JSN /STATS /JSON /DAYS=7",
    "TODAY.BBS /TODAY /COLOR /SHOWNODE",
    "TODAY.HTM /TODAY /HTML /SHOWNODE",
    "TODAY.JSN /TODAY /JSON",
};

TEST(OutputBytesTest, EveryFormKeepsItsBytes) {
  testing::TimeZoneForTest berlin("Europe/Berlin");
  TempDir dir;
  std::string log;
  for (const char* line : kLog) log += std::string(line) + "\n";
  testing::writeFile(dir.at("CALLS.LOG"), log);
  FakeHost host(dir.path());
  host.setEnv("KESTREL_DRIVE_C", dir.path());
  host.setLocalTime(2026, 10, 26, 10, 0, 0);
  Config config;
  config.bbsName = "The <Caf\x82> & \"Co\"";
  config.callLogPath = "C:\\CALLS.LOG";
  config.outputCount = 0;
  for (const char* output : kOutputs)
    config.outputs[++config.outputCount] = std::string("C:\\") + output;
  const CallerHistory history = boardHistory();
  const std::vector<OutputEntry> entries = outputEntries(config);
  OutputSources sources(host, config, history, entries);
  const std::string pinned = std::string(KESTREL_SOURCE_DIR) + "/tests/outputs/pinned/";
  const bool pin = std::getenv("KESTREL_PIN_OUTPUTS") != nullptr;
  for (int i = 1; i <= config.outputCount; ++i) {
    const std::string name(kOutputs[i - 1], std::string_view(kOutputs[i - 1]).find(' '));
    const std::string bytes = outputBytes(entries[static_cast<std::size_t>(i)], config, sources);
    if (pin) testing::writeFile(pinned + name, bytes);
    ASSERT_TRUE(testing::fileExists(pinned + name)) << name;
    EXPECT_EQ(bytes, testing::readFile(pinned + name)) << name;
  }
}

}  // namespace
}  // namespace kestrel
