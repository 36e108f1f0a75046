// What the units may write and see, and which settings they refuse, from
// the board's settings: the rules kestrel-board-generator follows too.
#include "settings/unit_paths.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrel {
namespace {

SettingLookup settings(std::map<std::string, std::string> values) {
  return [values](const std::string& key) -> std::optional<std::string> {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

const std::map<std::string, std::string> kBoard = {
    {"KESTREL_DRIVE_C", "/srv/bbs"},
    {"KESTREL_HOME", "/srv/bbs/WC"},
    {"KESTREL_REQUESTS", "/srv/bbs/KESTREL"},
    {"KESTREL_USER", "bbs"},
    {"KESTREL_DRIVE_W", "/var/www/bbs"},
    {"KESTREL_DRIVE_D", ""},
    {"KESTREL_METRICS", "/var/lib/node-exporter/kestrel.prom"},
};

TEST(UnitPathsTest, EveryDriveTheHomeTheRequestsAndTheMetricsDirectoryAreWritable) {
  std::vector<std::string> seen;
  for (const UnitWritablePath& w : unitWritablePaths(settings(kBoard)))
    seen.push_back(w.key + "=" + w.path);
  // In the generator's order; the empty drive D: is no drive.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "KESTREL_DRIVE_C=/srv/bbs", "KESTREL_DRIVE_W=/var/www/bbs",
                      "KESTREL_HOME=/srv/bbs/WC", "KESTREL_REQUESTS=/srv/bbs/KESTREL",
                      "KESTREL_METRICS=/var/lib/node-exporter"}));
}

TEST(UnitPathsTest, PlacesTheUnitsHaveOfTheirOwn) {
  for (const char* seen : {"/srv/bbs", "/home/bbs", "/tmpx/bbs", "/var/tmpfiles"})
    EXPECT_EQ(unitPlaceProblem(seen), "") << seen;
  for (const char* own : {"/tmp", "/tmp/board", "/var/tmp/board", "/dev/shm/board"})
    EXPECT_NE(unitPlaceProblem(own).find("of their own"), std::string::npos) << own;
}

TEST(UnitPathsTest, SettingsTheUnitsRefuse) {
  const auto users = [](const std::string& name) -> std::optional<unsigned> {
    if (name == "bbs") return 1001;
    if (name == "root") return 0;
    return std::nullopt;
  };
  EXPECT_EQ(unitSettingsProblem(settings(kBoard), users), "");
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
      {{"KESTREL_USER", "Bbs"}, "KESTREL_USER=Bbs is no user name"},
      {{"KESTREL_USER", "ghost"}, "KESTREL_USER=ghost: there is no such user"},
      {{"KESTREL_USER", "root"}, "KESTREL_USER=root is root"},
      {{"KESTREL_USER", ""}, "KESTREL_USER= is not set"},
      {{"KESTREL_DRIVE_W", "www"}, "KESTREL_DRIVE_W= must be an absolute path"},
      {{"KESTREL_REQUESTS", "/srv/a b"}, "KESTREL_REQUESTS= may hold no blank"},
      {{"KESTREL_HOME", ""}, "KESTREL_HOME= is not set"},
  };
  for (const auto& [setting, why] : cases) {
    SCOPED_TRACE(setting.first + "=" + setting.second);
    auto board = kBoard;
    board[setting.first] = setting.second;
    EXPECT_EQ(unitSettingsProblem(settings(board), users).rfind(why, 0), 0u)
        << unitSettingsProblem(settings(board), users);
  }
}

}  // namespace
}  // namespace kestrel
