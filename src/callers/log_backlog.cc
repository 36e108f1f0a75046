#include "callers/log_backlog.h"

#include "host/log_file.h"

namespace kestrel {

std::string backlogName(std::string_view saveFilePath) {
  const std::size_t slash = saveFilePath.find_last_of("\\/");
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view() : saveFilePath.substr(0, slash + 1);
  return std::string(directory) + std::string(kBacklogFileName);
}

std::vector<LoggedCall> readBacklog(Host& host, std::string_view backlog) {
  std::vector<LoggedCall> calls;
  CallLogReader reader(host, backlog, CallLogReader::Order::OldestFirst);
  while (std::optional<LoggedCall> call = reader.next()) calls.push_back(std::move(*call));
  return calls;
}

void addToBacklog(Host& host, std::string_view backlog, const LoggedCall& call) {
  appendRecord(host, backlog, callLogLine(call));
}

}  // namespace kestrel
