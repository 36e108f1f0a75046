#include "setup/check_drives.h"

#include <gtest/gtest.h>

#include <string>

#include "host/file_system.h"
#include "setup/check_report.h"

namespace kestrel {
namespace {

// What --check says of the lock's drive by its file system and mount
// options: what the lock can promise there, and a warning with its fix
// where the options keep another machine's heartbeat from being seen.
TEST(CheckDrivesTest, TheLocksFileSystemIsNamedWithWhatTheLockCanPromise) {
  struct Case {
    FileSystemSeen fs;
    const char* says;
    const char* warns;  ///< "" when nothing is warned of
  };
  const Case cases[] = {
      {{"ext4", "ext4", "rw,relatime", false}, "a machine's own disk", ""},
      {{"NFS", "nfs4", "rw,vers=4.2,hard,actimeo=1", true}, "NFSv4 carries fcntl locks", ""},
      {{"NFS", "nfs", "rw,vers=3,nolock", true}, "judged by its heartbeat alone", ""},
      {{"NFS", "nfs4", "rw,vers=4.1,local_lock=all", true}, "judged by its heartbeat alone", ""},
      {{"NFS", "nfs4", "rw,vers=4.2,nocto", true}, "NFSv4", "nocto: another machine's heartbeat"},
      {{"NFS", "nfs4", "rw,vers=4.2,acregmax=60", true}, "NFSv4", "cached for up to 60 seconds"},
      {{"SMB", "cifs", "rw,vers=3.1.1,nobrl", true}, "nobrl keeps fcntl locks", ""},
      {{"SMB", "cifs", "rw,vers=3.1.1,actimeo=30", true}, "SMB carries", "up to 30 seconds"},
      {{"FUSE", "fuse.sshfs", "rw,user_id=0", true}, "user-space file system", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fs.type + " " + c.fs.options);
    CheckReport report;
    report.add(Verdict::Note, "C: is /srv/bbs");
    reportLockFileSystem(report, c.fs, true);
    const std::string text = report.text(false);
    EXPECT_NE(text.find("file system " + c.fs.kind), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    const bool warned = text.find("  warn  ") != std::string::npos;
    EXPECT_EQ(warned, std::string(c.warns) != "") << text;
    if (warned) {
      EXPECT_NE(text.find(c.warns), std::string::npos) << text;
      EXPECT_NE(text.find("fix: mount with"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace kestrel
