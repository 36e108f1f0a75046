// The InterBBS last callers' settings, as KESTREL.CFG gives them.
#pragma once

#include <string>

namespace kestrel {

/// The InterBBS last-callers settings (the IBBS... keys). A board posts its
/// calls when it has an address, a hub and a packet directory, and reads the
/// others' posts when it has a JAM base or a *.MSG directory. A value the
/// reading rejects is left empty, as if it were not given.
struct InterbbsConfig {
  std::string address;           ///< IBBSADDRESS=: this board, zone:net/node[.point]
  std::string hub;               ///< IBBSHUB=: the hub the packets are addressed to
  std::string packetDir;         ///< IBBSPACKETS=: where the packets are left, a DOS name
  std::string jamBase;           ///< IBBSJAM=: the area's JAM base, without extension
  std::string msgDir;            ///< IBBSMSG=: the area's *.MSG directory
  std::string area = "FSX_DAT";  ///< IBBSAREA=: the echo's tag, upper case
  std::string board;             ///< IBBSBOARD=: the board's name in posts, as written
  std::string telnet;            ///< IBBSTELNET=: the board's telnet host[:port], as written
  std::string system = "DOS";    ///< IBBSSYSTEM=: the system text, as written
  int keep = 100;                ///< IBBSKEEP=: posts kept, 1 to 1000

  bool posts() const { return !address.empty() && !hub.empty() && !packetDir.empty(); }
  bool reads() const { return !jamBase.empty() || !msgDir.empty(); }
};

}  // namespace kestrel
