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

/// An entry of the error log around its own lines (each ending in CR LF).
std::string framedEntry(Host& host, std::string_view lines) {
  const LocalTime now = localNow(host);
  std::string e = "\r\n";
  e += std::string(kRule) + "\r\n";
  e += "Error occurred at: " + timeOfDayText(now) + " on " + dateText(now) + "\r\n";
  e += lines;
  e += std::string(kRule) + "\r\n";
  return e;
}

std::string logEntry(Host& host, int errorNumber, int eCode) {
  std::string lines = " ++ TRACEBACK:" + numberText(errorNumber) + "\r\n";
  if (eCode > 0) lines += " ++ ECode: " + numberText(eCode) + "\r\n";
  return framedEntry(host, lines);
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

void logNotice(Host& host, std::string_view label, std::string_view text) {
  try {
    appendToFile(
        host, kErrorLogName,
        framedEntry(host, " ++ " + std::string(label) + ": " + std::string(text) + "\r\n"));
  } catch (const RunFailure&) {
  } catch (const std::bad_alloc&) {
  }
}

void logFileNotWritten(Host& host, std::string_view dosName, int errorNumber) {
  logNotice(
      host, "NOT WRITTEN",
      std::string(dosName) + ", TRACEBACK" + numberText(errorNumber) + "; the call is recorded");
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
