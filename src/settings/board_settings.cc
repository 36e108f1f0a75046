#include "settings/board_settings.h"

namespace kestrel {

bool isBoardSettingKey(std::string_view key) {
  for (const BoardSettingKey& k : kBoardSettingKeys) {
    if (k.name.ends_with('_')) {
      if (key.size() == k.name.size() + 1 && key.starts_with(k.name) && key.back() >= 'A' &&
          key.back() <= 'Z')
        return true;
    } else if (key == k.name) {
      return true;
    }
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> readBoardSettings(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> settings;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !isBoardSettingKey(line.substr(0, equals))) continue;
    std::string_view value = line.substr(equals + 1);
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    settings.emplace_back(line.substr(0, equals), value);
  }
  return settings;
}

std::string boardSettingsPath(std::string_view programPath,
                              const std::optional<std::string>& override) {
  if (override && !override->empty()) return *override;
  // PREFIX/bin/kestrel-node -> PREFIX
  std::string_view prefix = programPath.substr(0, programPath.rfind('/'));
  prefix = prefix.substr(0, prefix.rfind('/'));
  if (prefix == "/usr" || prefix.empty()) return "/etc/kestrel/kestrel.conf";
  return std::string(prefix) + "/etc/kestrel/kestrel.conf";
}

}  // namespace kestrel
