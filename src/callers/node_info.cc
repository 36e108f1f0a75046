#include "callers/node_info.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "callers/caller_format.h"
#include "console/console.h"
#include "errors/failure_handlers.h"
#include "host/ascii_text.h"
#include "run/run_state.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

constexpr int kRecordSize = 238;
using RecordBuffer = std::array<std::uint8_t, kRecordSize>;

// A length-prefixed text of the record, at most `cap` characters.
std::string textField(const RecordBuffer& buffer, int offset, std::size_t cap) {
  const std::size_t length = std::min<std::size_t>(buffer[offset], cap);
  return std::string(reinterpret_cast<const char*>(buffer.data()) + offset + 1, length);
}

std::uint32_t littleEndian(const RecordBuffer& buffer, int offset, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | buffer[offset + i];
  return value;
}

// Opens the file, retrying a refusal at once; the 101st refusal in a row
// ends the run.
int openNodeInfo(Run& run, const std::string& path, bool sharing) {
  for (;;) {
    int handle = -1;
    OpenHandle(run.host, 0, path, sharing ? 0x40 : 0, 0, handle, run.eCode);
    if (run.eCode == 0) {
      run.serviceFailureCount = 0;
      return handle;
    }
    countServiceFailure(run);
  }
}

// Reads this node's record into `buffer`, retrying only the read; returns
// the number of bytes that arrived.
int readRecord(Run& run, int handle, int node, RecordBuffer& buffer) {
  const std::int32_t position = static_cast<std::int32_t>(node) * kRecordSize;
  for (;;) {
    int count = kRecordSize;
    ReadAt(run.host, handle, 0, position, buffer.data(), count, run.eCode);
    if (run.eCode == 0) {
      run.serviceFailureCount = 0;
      return count;
    }
    countServiceFailure(run);
  }
}

// Closes the file; a refused close ends the run at once. The host releases
// the handle even then, so it is no longer ours to close.
void closeNodeInfo(Run& run) {
  int handle = run.nodeInfoHandle;
  OpenHandle(run.host, 0, "", 0, 0, handle, run.eCode);
  run.nodeInfoHandle = -1;
  if (run.eCode != 0) ServiceFailureExit(run);
}

}  // namespace

NodeReadOutcome readNodeInfo(Run& run, const std::string& path, int node, bool sharing,
                             CallerRecord& record) {
  record = CallerRecord{};
  RecordBuffer buffer{};
  run.nodeInfoHandle = openNodeInfo(run, path, sharing);
  const int got = readRecord(run, run.nodeInfoHandle, node, buffer);
  closeNodeInfo(run);
  if (got < kRecordSize) return NodeReadOutcome::NoValidData;

  const std::string security = textField(buffer, 0, 10);
  const std::string name = textField(buffer, 15, 25);
  const std::string location = textField(buffer, 41, 25);
  if (buffer[15] == 0) return NodeReadOutcome::NoValidData;

  const Config& config = run.config;
  record.node = node;
  record.security = security;
  record.location = formatLocation(location);
  record.baud = formatBaudRate(static_cast<std::uint16_t>(littleEndian(buffer, 118, 2)),
                               config.translations, config.translationCount);
  record.date =
      formatCallDate(static_cast<std::uint16_t>(littleEndian(buffer, 128, 2)), run.monthLengths);
  record.time = formatCallTime(static_cast<std::int32_t>(littleEndian(buffer, 130, 4)));
  record.name = padRight(name, 25);
  record.location = padRight(record.location, 25);
  return NodeReadOutcome::Valid;
}

void showCallerRecord(Run& run, const CallerRecord& record) {
  writeAt(run, 8, 22, "    Node ID:" + numberText(record.node) + " ");
  writeAt(run, 10, 22, "Last Caller: " + record.name);
  writeAt(run, 12, 22, "   Location: " + record.location);
  writeAt(run, 14, 22, "   Security: " + record.security);
  writeAt(run, 16, 22, "  Baud Rate: " + record.baud);
  writeAt(run, 18, 22, "Date & Time: " + record.date + "   " + record.time);
}

}  // namespace kestrel
