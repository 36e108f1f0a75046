// The echo area as the board's tosser stores it: a JAM message base (the
// .JHR headers, .JDT texts and .JDX index) or a directory of *.MSG files.
// Only read here, never written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interbbs/post.h"

namespace kestrel {

/// Reads up to `size` bytes of a file at `offset`: fewer at its end.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t size)>;

/// The three files of a JAM base that a reader needs.
struct JamFiles {
  ReadAt headers;  ///< .JHR
  ReadAt texts;    ///< .JDT
  ReadAt index;    ///< .JDX
};

/// The messages of a JAM base after a given number.
struct JamReading {
  /// Why the base cannot be read ("" when it can): no JAM header, say.
  std::string fault;
  std::uint32_t modCounter = 0;
  /// The highest message number in the base (0 for none).
  std::uint32_t highest = 0;
  std::vector<AreaMessage> messages;
  /// Messages passed over: deleted, or their header or text broken.
  int skipped = 0;
};

/// The most messages one run reads; a longer backlog is read from its
/// newest end.
inline constexpr std::uint32_t kMostMessagesRead = 5000;
/// The longest header's subfields and text a message may have.
inline constexpr std::uint32_t kLongestMessagePart = 64 * 1024;

/// Reads the messages numbered after `after`, in number order.
JamReading readJamBase(const JamFiles& files, std::uint32_t after);

/// The base's header: its modification counter, when it is a JAM base.
std::optional<std::uint32_t> jamModCounter(std::string_view fixedHeader);

/// One stored message of a *.MSG directory: the 190-byte header and the
/// text after it, with the MSGID taken from its kludge line. Nothing for a
/// file shorter than the header.
std::optional<AreaMessage> storedMessage(std::string_view bytes, std::uint32_t number);

/// The message number a *.MSG file's name gives ("17.MSG" is 17).
std::optional<std::uint32_t> msgFileNumber(std::string_view fileName);

/// A packed or stored message's date, "DD Mon YY  HH:MM:SS" or the older
/// "Www DD Mon YY HH:MM", as seconds on its calendar.
std::optional<std::int64_t> messageDate(std::string_view text);

/// The MSGID and the sender's address that a message text's kludge lines
/// and origin line give.
struct TextAddresses {
  std::string msgid;
  std::string origin;
};
TextAddresses textAddresses(std::string_view text);

}  // namespace kestrel
