#include "settings/board_settings.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

TEST(BoardSettingsTest, ReadsTheTablesKeysAsWrittenAndNothingElse) {
  const std::string text =
      "# comment KESTREL_HOME=/not\n"
      "KESTREL_DRIVE_C=/srv/bbs\n"
      "KESTREL_DOS_PATH='C:\\WC'\r\n"
      "KESTREL_HOME=\"/srv/bbs/WC\"\n"
      "KESTREL_DRIVE_c=/lower\n"
      "KESTREL_DRIVE_CD=/two\n"
      "KESTREL_DRIVE_=/none\n"
      "PATH=/evil\n"
      " KESTREL_USER=blank\n"
      "KESTREL_USER=bbs\n"
      "KESTREL_REQUESTS='/srv/bbs/KESTREL\n"
      "KESTREL_METRICS=";
  EXPECT_EQ(readBoardSettings(text), (Settings{{"KESTREL_DRIVE_C", "/srv/bbs"},
                                               {"KESTREL_DOS_PATH", "C:\\WC"},
                                               {"KESTREL_HOME", "/srv/bbs/WC"},
                                               {"KESTREL_USER", "bbs"},
                                               {"KESTREL_REQUESTS", "'/srv/bbs/KESTREL"},
                                               {"KESTREL_METRICS", ""}}));
}

TEST(BoardSettingsTest, TheFileLiesBesideTheInstalledProgramUnlessNamed) {
  EXPECT_EQ(boardSettingsPath("/usr/bin/kestrel-node", std::nullopt), "/etc/kestrel/kestrel.conf");
  EXPECT_EQ(boardSettingsPath("/usr/local/bin/kestrel-node", std::nullopt),
            "/usr/local/etc/kestrel/kestrel.conf");
  EXPECT_EQ(boardSettingsPath("/opt/k/bin/kestrel-node", std::string("")),
            "/opt/k/etc/kestrel/kestrel.conf");
  EXPECT_EQ(boardSettingsPath("/usr/bin/kestrel-node", std::string("/tmp/b.conf")), "/tmp/b.conf");
}

}  // namespace
}  // namespace kestrel
