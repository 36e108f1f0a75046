#include "callers/node_record.h"

#include <algorithm>

namespace kestrel {

namespace {

std::string textAt(std::span<const std::uint8_t, kNodeRecordSize> bytes, NodeRecordField field) {
  const std::size_t length =
      std::min<std::size_t>(bytes[field.offset], static_cast<std::size_t>(field.size));
  return std::string(reinterpret_cast<const char*>(bytes.data()) + field.offset + 1, length);
}

std::uint32_t littleEndianAt(std::span<const std::uint8_t, kNodeRecordSize> bytes,
                             NodeRecordField field) {
  std::uint32_t value = 0;
  for (int i = field.size - 1; i >= 0; --i) value = value << 8 | bytes[field.offset + i];
  return value;
}

void putText(std::string& record, NodeRecordField field, const std::string& text, int lengthByte) {
  const int own = static_cast<int>(std::min<std::size_t>(text.size(), 255));
  record[field.offset] = static_cast<char>(lengthByte < 0 ? own : lengthByte);
  const std::size_t room = record.size() - static_cast<std::size_t>(field.offset) - 1;
  record.replace(field.offset + 1, std::min(text.size(), room), text.substr(0, room));
}

void putLittleEndian(std::string& record, NodeRecordField field, std::uint32_t value) {
  for (int i = 0; i < field.size; ++i)
    record[field.offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

NodeRecordValues decodeNodeRecord(std::span<const std::uint8_t, kNodeRecordSize> bytes) {
  NodeRecordValues v;
  v.security = textAt(bytes, kSecurityField);
  v.name = textAt(bytes, kNameField);
  v.location = textAt(bytes, kLocationField);
  v.nameLength = bytes[kNameField.offset];
  v.baud = static_cast<std::uint16_t>(littleEndianAt(bytes, kBaudField));
  v.dayCount = static_cast<std::uint16_t>(littleEndianAt(bytes, kDateField));
  v.seconds = static_cast<std::int32_t>(littleEndianAt(bytes, kTimeField));
  return v;
}

std::string encodeNodeRecord(const NodeRecordText& r) {
  std::string record(kNodeRecordSize, '\0');
  putText(record, kSecurityField, r.security, r.securityLength);
  putText(record, kNameField, r.name, r.nameLength);
  putText(record, kLocationField, r.location, r.locationLength);
  putLittleEndian(record, kBaudField, r.baud);
  putLittleEndian(record, kDateField, r.dayCount);
  putLittleEndian(record, kTimeField, static_cast<std::uint32_t>(r.seconds));
  return record;
}

}  // namespace kestrel
