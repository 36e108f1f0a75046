// The validated configuration of a run, filled once from KESTREL.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "interbbs/interbbs_settings.h"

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
