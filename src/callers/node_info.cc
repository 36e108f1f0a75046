#include "callers/node_info.h"

#include <array>
#include <cstdint>

#include "callers/caller_format.h"
#include "callers/node_record.h"
#include "console/console.h"
#include "host/error_codes.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"

namespace kestrel {

namespace {

using RecordBuffer = std::array<std::uint8_t, kNodeRecordSize>;

/// The node information file while it is open. When the reading is cut
/// short (a service failure unwinding the run), the handle is closed here
/// and the result of that close is ignored.
class NodeInfoFile {
 public:
  NodeInfoFile(Host& host, int handle) : host_(host), handle_(handle) {}
  ~NodeInfoFile() {
    if (handle_ >= 0) CloseHandle(host_, handle_);
  }
  NodeInfoFile(const NodeInfoFile&) = delete;
  NodeInfoFile& operator=(const NodeInfoFile&) = delete;

  int handle() const { return handle_; }
  /// Closes the file; a refused close ends the run at once. The host
  /// releases the handle even then, so it is no longer ours to close.
  void close(ServiceTally& services) {
    const int result = CloseHandle(host_, handle_);
    handle_ = -1;
    if (result != 0) services.failedForGood(kECodeBase + result);
  }

 private:
  Host& host_;
  int handle_;
};

// Opens the file, retrying a refusal at once by the service rule.
int openNodeInfo(Host& host, ServiceTally& services, const std::string& path) {
  for (;;) {
    const OpenHandleResult opened = OpenHandle(host, path);
    if (opened.eCode == 0) {
      services.succeeded();
      return opened.handle;
    }
    services.failed(opened.eCode);
  }
}

// Reads this node's record into `buffer`, retrying only the read; returns
// the number of bytes that arrived.
int readRecord(Host& host, ServiceTally& services, int handle, int node, RecordBuffer& buffer) {
  const std::int32_t position = static_cast<std::int32_t>(node) * kNodeRecordSize;
  for (;;) {
    const ReadAtResult read = ReadAt(host, handle, position, buffer);
    if (read.eCode == 0) {
      services.succeeded();
      return read.count;
    }
    services.failed(read.eCode);
  }
}

}  // namespace

std::optional<CallerRecord> readNodeInfo(Host& host, ServiceTally& services,
                                         const std::string& path, int node,
                                         std::span<const BaudTranslation> translations) {
  RecordBuffer buffer{};
  NodeInfoFile file(host, openNodeInfo(host, services, path));
  const int got = readRecord(host, services, file.handle(), node, buffer);
  file.close(services);
  if (got < kNodeRecordSize) return std::nullopt;

  const NodeRecordValues stored = decodeNodeRecord(buffer);
  if (stored.nameLength == 0) return std::nullopt;
  return callerRecordFrom(stored, node, translations);
}

void showCallerRecord(Console& console, const CallerRecord& record) {
  console.writeAt(8, 22, "    Node ID:" + numberText(record.node) + " ");
  console.writeAt(10, 22, "Last Caller: " + record.name);
  console.writeAt(12, 22, "   Location: " + record.location);
  console.writeAt(14, 22, "   Security: " + record.security);
  console.writeAt(16, 22, "  Baud Rate: " + record.baud);
  console.writeAt(18, 22, "Date & Time: " + record.date + "   " + record.time);
}

}  // namespace kestrel
