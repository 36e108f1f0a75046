// How errno values become the result codes and failure numbers of KESTREL.
#pragma once

namespace kestrel {

/// The service result code (256 + DOS error) for an errno. `onDirectory`
/// says the failure was on a directory on the way to the file.
int eCodeForErrno(int err, bool onDirectory);

/// The run-time failure number for an errno (53 file not found, 61 disk
/// full, 70 permission denied ...).
int failureNumberForErrno(int err, bool onDirectory);

/// Throws the run-time failure that matches `err`.
[[noreturn]] void raiseErrno(int err, bool onDirectory = false);

}  // namespace kestrel
