#include "host/error_codes.h"

#include <cerrno>

#include "host/run_failure.h"

namespace kestrel {

int eCodeForErrno(int err, bool onDirectory) {
  switch (err) {
    case ENOENT:
      return onDirectory ? kECodePathNotFound : kECodeFileNotFound;
    case ENOTDIR:
      return kECodePathNotFound;
    case EMFILE:
    case ENFILE:
      return kECodeTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kECodeAccessDenied;
    case EBADF:
      return kECodeBadHandle;
    case ENOMEDIUM:
      return kECodeDriveNotReady;
    default:
      return kECodeGeneralFailure;
  }
}

int failureNumberForErrno(int err, bool onDirectory) {
  switch (err) {
    case ENOENT:
      return onDirectory ? 76 : 53;
    case ENOTDIR:
      return 76;
    case EIO:
      return 57;
    case EEXIST:
      return 58;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;
    case ENAMETOOLONG:
      return 64;
    case EMFILE:
    case ENFILE:
      return 67;
    case ENXIO:
    case ENODEV:
      return 68;
    case EACCES:
    case EPERM:
    case EROFS:
      return 70;
    case ENOMEDIUM:
      return 71;
    case EMEDIUMTYPE:
      return 72;
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kFailPathAccess;
    case ENOMEM:
      return 7;
    default:
      return 51;
  }
}

void raiseErrno(int err, bool onDirectory) {
  raiseFailure(failureNumberForErrno(err, onDirectory));
}

}  // namespace kestrel
