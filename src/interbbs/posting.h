// Posting a call: the packet that carries this board's post for one call
// into the echo area, named and numbered after the call itself so that a
// run cut short and run again writes the same message, never a second one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interbbs/interbbs_settings.h"
#include "interbbs/post.h"

namespace kestrel {

class Host;

/// The call a post is made for, as the node's record gives it.
struct CallToPost {
  int node = 0;
  std::string name;      ///< padded or not
  std::string location;  ///< padded or not
  std::string date;      ///< mm/dd/yy
  std::string time;      ///< " h:mmam", "hh:mmpm", or "00:00" when unknown
};

/// The eight hexadecimal digits of a call's MSGID and packet name: a hash
/// of its node, date, time, name and location.
std::uint32_t callSerial(const CallToPost& call);

/// The post's fields for a call: its name and location (trimmed, an IP
/// address left out), the date as MM/DD/YY and the time as hh:mma, and the
/// board's name (IBBSBOARD=, else BBSNAME=), system and telnet address.
PostFields postFieldsFor(const CallToPost& call, const InterbbsConfig& settings,
                         std::string_view bbsName);

/// The packet of a call, for the serial `serial` (callSerial, or the next
/// ones when another packet holds its name).
std::string callPacketBytes(const CallToPost& call, const InterbbsConfig& settings,
                            std::string_view bbsName, std::string_view password,
                            std::uint32_t serial);

/// The DOS name of the packet with a serial: "<IBBSPACKETS=>\\XXXXXXXX.PKT".
std::string packetName(const InterbbsConfig& settings, std::uint32_t serial);

/// Leaves the call's packet in the packet directory through the atomic
/// writer, unless the very bytes are there already. A packet of another
/// call under the same name (a hash that collides) is never replaced: the
/// next serial is tried. Returns the DOS name of the call's packet. Write
/// failures raise RunFailure.
std::string postCall(Host& host, const CallToPost& call, const InterbbsConfig& settings,
                     std::string_view bbsName, std::string_view password);

/// The program's name and version as the PID and tear line give them.
inline constexpr std::string_view kProgramName = "KESTREL 1.13";

}  // namespace kestrel
