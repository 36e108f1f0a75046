// --check of the drives: each mapped drive letter, where it leads, and the
// current directory a run starts in.
#pragma once

namespace kestrel {

class CheckReport;
class Host;
struct FileSystemSeen;

/// Names a drive's file system under its line and, for drive C: (the
/// lock's), what the lock can promise there and the mount options that
/// make it sound.
void reportLockFileSystem(CheckReport& report, const FileSystemSeen& fs, bool lockDrive);

/// Reports each drive a run can reach and the current DOS directory.
void checkDrives(CheckReport& report, Host& host);

}  // namespace kestrel
