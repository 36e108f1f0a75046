#include "watch/watch_log.h"

#include <cerrno>

#include "host/directory_entries.h"
#include "host/event_wait.h"
#include "host/standard_output.h"

namespace kestrel {

WatchLog::WatchLog(Descriptor logDirectory, std::string shownDirectory)
    : directory_(std::move(logDirectory)), shown_(std::move(shownDirectory)) {}

void WatchLog::say(std::string_view text) const {
  writeStandardError(localStamp() + " kestrel-watch: " + std::string(text) + "\n");
}

void WatchLog::append(int node, std::string_view bytes) const {
  if (!directory_.valid()) {
    writeStandardOutput(bytes);
    return;
  }
  const std::string name = "node" + std::to_string(node) + ".log";
  if (const int error = appendAt(directory_.get(), name, bytes))
    say("node " + std::to_string(node) + ": cannot append to " + shown_ + "/" + name + ": " +
        (error == EINVAL ? std::string("it is not a plain file of its own") : errorText(error)));
}

void WatchLog::nodeLine(int node, std::string_view text) const {
  append(node, "==== " + localStamp() + " node " + std::to_string(node) + ": " + std::string(text) +
                   "\n");
}

void WatchLog::nodeOutput(int node, std::string_view bytes) const {
  if (!bytes.empty()) append(node, bytes);
}

void WatchLog::report(int node, std::string_view text) const {
  nodeLine(node, text);
  if (directory_.valid()) say("node " + std::to_string(node) + ": " + std::string(text));
}

std::string WatchLog::where() const {
  return directory_.valid() ? "logs in " + shown_ + "/nodeN.log" : "node logs on standard output";
}

}  // namespace kestrel
