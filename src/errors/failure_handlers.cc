#include "errors/failure_handlers.h"

#include <new>

#include "console/console.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "run/exits.h"
#include "run/run_state.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

constexpr const char* kPlainMessages[] = {
    "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY",
    "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER",
    "FAULTY FLOPPY DISK - PLEASE USE ANOTHER",
};

const char* const kRule = "-----------------------";

std::string logEntry(Run& run, int errorNumber) {
  const LocalTime now = localNow(run.host);
  std::string e = "\r\n";
  e += std::string(kRule) + "\r\n";
  e += "Error occurred at: " + timeOfDayText(now) + " on " + dateText(now) + "\r\n";
  e += " ++ TRACEBACK:" + numberText(errorNumber) + "\r\n";
  if (run.eCode > 0) e += " ++ ECode: " + numberText(run.eCode) + "\r\n";
  e += std::string(kRule) + "\r\n";
  return e;
}

[[noreturn]] void plainLanguageEnding(Run& run, int errorNumber) {
  clearBand(run, 22, 23);
  showCentredAt(run, 22, kPlainMessages[errorNumber - 70]);
  run.screen.setAttributes(7, 0);
  showCentredAt(run, 23, "Program will terminate in 15 seconds - or strike any key");
  pause(run, 15);
  EndProgram(run);
}

}  // namespace

void RunTimeFailureHandler(Run& run, int errorNumber) {
  clearBand(run, 20, 23);
  if (errorNumber >= 70 && errorNumber <= 72) plainLanguageEnding(run, errorNumber);
  showCentredAt(run, 21, " ++ TRACEBACK:" + numberText(errorNumber));
  try {
    appendToFile(run.host, run.errorLogName, logEntry(run, errorNumber));
  } catch (const RunFailure&) {
    // The log cannot be written (disk full, read-only): the report on the
    // screen still stands and the program still ends.
  } catch (const std::bad_alloc&) {
  }
  clearBand(run, 22, 23);
  showCentredAt(run, 22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
  showCentredAt(run, 23, " Program will terminate in 15 seconds - or strike any key ");
  pause(run, 15);
  EndProgram(run);
}

void ConfigurationFailureHandler(Run& run) {
  run.handler = FailureHandler::RunTime;
  ConfigurationErrorExit(run, "Configuration file: KESTREL.CFG bad format. See documentation.");
}

void ServiceFailureExit(Run& run) {
  clearBand(run, 21, 23);
  showCentredAt(run, 22, "ECode error:" + numberText(run.eCode) + ", Element:" + numberText(0));
  EndProgram(run);
}

void countServiceFailure(Run& run) {
  ++run.serviceFailureCount;
  if (run.serviceFailureCount > 100) ServiceFailureExit(run);
}

void handleFailure(Run& run, int errorNumber) {
  if (run.handler == FailureHandler::Configuration) ConfigurationFailureHandler(run);
  RunTimeFailureHandler(run, errorNumber);
}

}  // namespace kestrel
