// How errno values become the result codes and failure numbers of KESTREL.
#pragma once

namespace kestrel {

/// A service's result code is 0 for success, otherwise this plus the DOS
/// error number.
inline constexpr int kECodeBase = 256;
inline constexpr int kECodeFileNotFound = kECodeBase + 2;
inline constexpr int kECodePathNotFound = kECodeBase + 3;
inline constexpr int kECodeTooManyOpenFiles = kECodeBase + 4;
inline constexpr int kECodeAccessDenied = kECodeBase + 5;
inline constexpr int kECodeBadHandle = kECodeBase + 6;
inline constexpr int kECodeDriveNotReady = kECodeBase + 21;
inline constexpr int kECodeGeneralFailure = kECodeBase + 31;

/// The service result code (256 + DOS error) for an errno. `onDirectory`
/// says the failure was on a directory on the way to the file.
int eCodeForErrno(int err, bool onDirectory);

/// The run-time failure number for an errno (53 file not found, 61 disk
/// full, 70 permission denied ...).
int failureNumberForErrno(int err, bool onDirectory);

/// Throws the run-time failure that matches `err`.
[[noreturn]] void raiseErrno(int err, bool onDirectory = false);

}  // namespace kestrel
