// The validated configuration of a run, filled once from KESTREL.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestrel {

/// One "TRANSLATE=" pair: the rate as stored and the rate shown instead,
/// or a label of 1 to 5 characters shown instead (TRANSLATE=38400,TELNT),
/// in the letter case written.
struct BaudTranslation {
  std::int32_t fromBaud = 0;
  std::int32_t toBaud = 0;  ///< 0 for a label
  std::string label{};      ///< "" for a number
};

/// The longest label a TRANSLATE= line may show: the rate column's width.
inline constexpr std::size_t kLongestRateLabel = 5;

inline constexpr int kMaxTranslations = 10;
inline constexpr int kMaxOutputs = 50;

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

/// The configuration; read-only once LoadConfig has returned.
struct Config {
  std::string bbsName;
  std::string nodeInfoPath;
  std::string saveFilePath;
  std::string excludeText;
  std::string bypassList;
  std::array<BaudTranslation, kMaxTranslations> translations{};
  int translationCount = 0;
  /// Entry 0 is the save file; entries 1 to outputCount the WRITE= texts
  /// (a rejected entry is empty and keeps its place).
  std::array<std::string, kMaxOutputs + 1> outputs{};
  int outputCount = 0;
  bool saveFileMissing = false;
  /// CALLLOG=: the file every logged call is appended to; "" for none.
  std::string callLogPath;
  InterbbsConfig interbbs;
  /// The DOS name the run found KESTREL.CFG by.
  std::string configName;

  /// The kept TRANSLATE= pairs, in file order.
  std::span<const BaudTranslation> keptTranslations() const {
    return std::span(translations).first(static_cast<std::size_t>(translationCount));
  }
};

}  // namespace kestrel
