// The echomail packet a post leaves in: a type-2+ packet (the 58-byte
// header with the zone, point and capability additions) holding one packed
// echomail message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interbbs/ftn_address.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

/// One echomail message, and the packet that carries it from this board to
/// its hub.
struct PacketMessage {
  FtnAddress from;         ///< this board
  FtnAddress to;           ///< the hub
  std::string password;    ///< the packet password, at most 8 bytes used
  CivilTime when;          ///< the message's date and time, and the packet's
  std::string area;        ///< the echo's tag, upper case
  std::string fromName;    ///< at most 35 bytes used
  std::string toName;      ///< at most 35 bytes used
  std::string subject;     ///< at most 71 bytes used
  std::string msgid;       ///< "zone:net/node[.point] 8hexdigits"
  std::string program;     ///< the PID and tear line's text
  std::string originText;  ///< what the origin line names before the address
  std::string body;        ///< the message's lines, each ended by CR
};

/// The packet file's bytes: header, the packed message (the text holding
/// AREA:, the MSGID and PID kludges, the body, the tear line, the origin
/// line, SEEN-BY and PATH) and the two zero bytes that end a packet.
std::string packetBytes(const PacketMessage& message);

/// The message's date as packed messages write it: "DD Mon YY  HH:MM:SS".
std::string packedDate(const CivilTime& when);

/// The origin line: " * Origin: ", the text cut so the line stays within
/// 79 characters, and the address in brackets.
std::string originLine(std::string_view text, const FtnAddress& address);

/// The product code in the packet's header: FE, which the product code
/// list keeps for programs without a code of their own.
inline constexpr std::uint8_t kProductCode = 0xFE;

}  // namespace kestrel
