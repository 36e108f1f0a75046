#include "run/interbbs_phase.h"

#include <cerrno>

#include "callers/forgotten_names.h"
#include "host/error_codes.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "host/shared_reads.h"
#include "host/temporaries.h"
#include "interbbs/area_reading.h"
#include "interbbs/posting.h"
#include "run/program.h"
#include "run/run_state.h"

namespace kestrel {

std::optional<std::string> packetPassword(Run& run, int& err) {
  err = 0;
  const std::optional<std::string> path = run.host.environment(kPacketPasswordFileKey);
  if (!path || path->empty()) return std::string();
  const std::optional<std::string> bytes = smallHostFile(run.host, *path, 256, err);
  if (!bytes) return std::nullopt;
  std::string line = bytes->substr(0, bytes->find_first_of("\r\n"));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  const auto first = line.find_first_not_of(" \t");
  line = first == std::string::npos ? "" : line.substr(first);
  return line.substr(0, 8);
}

namespace {

CallToPost callToPost(const CallerRecord& c) {
  return {c.node, c.name, c.location, c.date, c.time};
}

}  // namespace

void interbbsPhase(Run& run, bool readArea) {
  const InterbbsConfig& s = run.config.interbbs;
  if (!s.posts() && !(readArea && s.reads())) return;
  const std::string name = storeName(run.config.saveFilePath);
  ReceivedStore store;
  try {
    store = loadStore(run.host, name);
  } catch (const RunFailure& f) {
    // A store that cannot be read is never written over.
    extraNotWritten(run, name, f.number);
    return;
  }
  // The callers the sysop had forgotten: never posted, dropped when read.
  // Should their memory be unreadable, or not KESTREL's, nothing is posted
  // or read, for what is posted cannot be recalled.
  const std::string memoryName = forgottenNamesName(run.config.saveFilePath);
  ForgottenFile forgotten;
  int memoryFailure = kFailPathAccess;
  try {
    forgotten = loadForgotten(run.host, memoryName);
  } catch (const RunFailure& f) {
    forgotten = {true, std::nullopt};
    memoryFailure = f.number;
  }
  const bool memoryKnown = !forgotten.exists || forgotten.memory;
  const std::string memoryFault = "the memory of forgotten callers " + memoryName +
                                  " cannot be read: nothing was posted or read";
  if (!memoryKnown) extraNotWritten(run, memoryName, memoryFailure);
  bool changed = false;
  const std::uint32_t serial = callSerial(callToPost(run.caller));
  const bool callForgotten = forgotten.memory && isForgotten(*forgotten.memory, run.caller.name);
  if (s.posts() && !memoryKnown) {
    store.postFault = memoryFault;
    changed = true;
  } else if (s.posts() && !callForgotten && !wasPosted(store, serial)) {
    changed = true;
    // A run killed while it wrote a packet left its temporary file there.
    if (run.tookOverLeftLock)
      removeLeftTemporaries(run.host, {packetName(s, serial)}, kLeftTemporaryAgeSeconds);
    int err = 0;
    const std::optional<std::string> password = packetPassword(run, err);
    if (!password) {
      extraNotWritten(run, kPacketPasswordFileKey, failureNumberForErrno(err, false));
      store.postFault = std::string("the packet password file cannot be read (") +
                        kPacketPasswordFileKey + "): nothing was posted";
    } else {
      try {
        postCall(run.host, callToPost(run.caller), s, run.config.bbsName, *password);
        notePosted(store, serial);
        store.postFault.clear();
      } catch (const RunFailure& f) {
        extraNotWritten(run, packetName(s, serial), f.number);
        store.postFault = "the packet could not be written in " + s.packetDir + " (failure " +
                          std::to_string(f.number) + ")";
      }
    }
  }
  if (readArea && s.reads() && !memoryKnown) {
    store.tally.fault = memoryFault;
    changed = true;
  } else if (readArea && s.reads()) {
    if (store.tally.fault == memoryFault) store.tally.fault.clear();
    MergeRules rules = mergeRulesFor(run.host, s, run.config.bbsName);
    if (forgotten.memory)
      rules.isForgotten = [&](std::string_view alias) {
        return isForgotten(*forgotten.memory, alias);
      };
    kestrel::readArea(run.host, s, store, rules);
    changed = true;
  }
  if (!changed) return;
  try {
    saveStore(run.host, name, store);
  } catch (const RunFailure& f) {
    extraNotWritten(run, name, f.number);
  }
}

}  // namespace kestrel
