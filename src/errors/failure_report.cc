#include "errors/failure_report.h"

#include <new>
#include <string>

#include "console/console.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

constexpr const char* kPlainMessages[] = {
    "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY",
    "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER",
    "FAULTY FLOPPY DISK - PLEASE USE ANOTHER",
};

const char* const kRule = "-----------------------";

std::string logEntry(Host& host, int errorNumber, int eCode, std::string_view notWritten = {}) {
  const LocalTime now = localNow(host);
  std::string e = "\r\n";
  e += std::string(kRule) + "\r\n";
  e += "Error occurred at: " + timeOfDayText(now) + " on " + dateText(now) + "\r\n";
  e += " ++ TRACEBACK:" + numberText(errorNumber) + "\r\n";
  if (eCode > 0) e += " ++ ECode: " + numberText(eCode) + "\r\n";
  if (!notWritten.empty())
    e += " ++ NOT WRITTEN: " + std::string(notWritten) + " (the call is recorded)\r\n";
  e += std::string(kRule) + "\r\n";
  return e;
}

void showPlainLanguageNotice(Console& console, int errorNumber) {
  console.clearBand(kNoticeRow, kFinalRow);
  console.showCentredAt(kNoticeRow, kPlainMessages[errorNumber - 70]);
  console.setAttributes(7, 0);
  console.showCentredAt(kFinalRow, "Program will terminate in 15 seconds - or strike any key");
  console.timedPause(15);
}

}  // namespace

void reportRunTimeFailure(Console& console, Host& host, int errorNumber, int eCode) {
  console.clearBand(kReportTop, kFinalRow);
  if (errorNumber >= 70 && errorNumber <= 72) {
    showPlainLanguageNotice(console, errorNumber);
    return;
  }
  console.showCentredAt(kTracebackRow, " ++ TRACEBACK:" + numberText(errorNumber));
  try {
    appendToFile(host, kErrorLogName, logEntry(host, errorNumber, eCode));
  } catch (const RunFailure&) {
    // The log cannot be written (disk full, read-only): the report on the
    // screen still stands and the program still ends.
  } catch (const std::bad_alloc&) {
  }
  console.clearBand(kNoticeRow, kFinalRow);
  console.showCentredAt(kNoticeRow, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
  console.showCentredAt(kFinalRow, " Program will terminate in 15 seconds - or strike any key ");
  console.timedPause(15);
}

void logFileNotWritten(Host& host, std::string_view dosName, int errorNumber) {
  try {
    appendToFile(host, kErrorLogName, logEntry(host, errorNumber, 0, dosName));
  } catch (const RunFailure&) {
  } catch (const std::bad_alloc&) {
  }
}

std::string fileNotWrittenText(std::string_view dosName, int errorNumber) {
  return std::string(dosName) + " NOT WRITTEN - ERROR" + numberText(errorNumber);
}

void showServiceFailure(Console& console, int eCode) {
  console.clearBand(kTracebackRow, kFinalRow);
  console.showCentredAt(kNoticeRow,
                        "ECode error:" + numberText(eCode) + ", Element:" + numberText(0));
}

}  // namespace kestrel
