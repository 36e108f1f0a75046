// The layout of one node's record in the board's NODEINFO.DAT, in one place
// for everything that reads or builds a record.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrel {

/// NODEINFO.DAT holds one record of 238 bytes for each node, indexed by the
/// node number: node N's record starts at byte N * 238, so bytes 0 to 237
/// are never read. The fields KESTREL uses (every other byte is ignored):
///
/// | offset | size | field                                                  |
/// |--------|------|--------------------------------------------------------|
/// |      0 |    1 | length of the security text                            |
/// |      1 |   10 | security text (the first `length` bytes, at most 10)   |
/// |     15 |    1 | length of the caller's name; 0: the record holds no call |
/// |     16 |   25 | caller's name (at most 25)                             |
/// |     41 |    1 | length of the caller's location                        |
/// |     42 |   25 | caller's location (at most 25)                         |
/// |    118 |    2 | connect rate, 16-bit little-endian unsigned; 0 is local |
/// |    128 |    2 | date, days since 1 January 1900, 16-bit little-endian  |
/// |    130 |    4 | time, seconds since midnight, signed 32-bit little-endian |
struct NodeRecordField {
  int offset;
  int size;
};

inline constexpr int kNodeRecordSize = 238;
inline constexpr NodeRecordField kSecurityField{0, 10};
inline constexpr NodeRecordField kNameField{15, 25};
inline constexpr NodeRecordField kLocationField{41, 25};
inline constexpr NodeRecordField kBaudField{118, 2};
inline constexpr NodeRecordField kDateField{128, 2};
inline constexpr NodeRecordField kTimeField{130, 4};

/// The fields of one record as stored, before any formatting.
struct NodeRecordValues {
  std::string security;
  std::string name;
  std::string location;
  std::uint16_t baud = 0;
  std::uint16_t dayCount = 0;
  std::int32_t seconds = 0;
  /// The name's length byte (0: no call on this node).
  int nameLength = 0;
};

/// The fields of a record's 238 bytes: each text cut to its length byte and
/// its cap, the numbers as stored.
NodeRecordValues decodeNodeRecord(std::span<const std::uint8_t, kNodeRecordSize> bytes);

/// The bytes a record's fields take. The board writes records; KESTREL only
/// builds them for its sample board, tests and benchmarks. Each text is
/// written whole (cut only at the record's end) after the length byte given,
/// or after its own length when that is -1.
struct NodeRecordText {
  std::string security = "10";
  std::string name;
  std::string location;
  std::uint16_t baud = 0;
  std::uint16_t dayCount = 0;
  std::int32_t seconds = 0;
  int securityLength = -1;
  int nameLength = -1;
  int locationLength = -1;
};
std::string encodeNodeRecord(const NodeRecordText& record);

}  // namespace kestrel
