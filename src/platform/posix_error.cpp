#include "platform/posix_error.h"

#include <cerrno>

namespace quavrix {
namespace {

FileError lockError(int error) {
  switch (error) {
    case EAGAIN:  // also EWOULDBLOCK, flock's answer
    case EACCES:  // what some systems give for a POSIX lock held elsewhere
      return FileError::kSharingConflict;
    default:
      // ENOLCK, EINVAL, EOPNOTSUPP: a file system that keeps no locks.
      return FileError::kNone;
  }
}

}  // namespace

FileError posixError(int error, HostCall call, Medium medium) {
  if (call == HostCall::kLock) return lockError(error);
  const bool device = medium == Medium::kDevice;
  switch (error) {
    case ENOENT:
      // Creating makes the last component itself, and a directory is
      // listed once it was found: only a directory on the way can be
      // missing then.
      return call == HostCall::kOpen || call == HostCall::kConnect ? FileError::kNotFound
                                                                   : FileError::kPathNotFound;
    case ENOTDIR:
    case ELOOP:
      return FileError::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileError::kAccessRefused;
    case EAGAIN:
      // A listener whose queue is full does not answer; at an open, a lease
      // that another program holds.
      if (call == HostCall::kConnect) return FileError::kDeviceNotReady;
      return FileError::kSharingConflict;
    case ETXTBSY:  // a running program's file
    case EBUSY:    // a device that another program opened exclusively
      return FileError::kSharingConflict;
    case EROFS:
      return FileError::kWriteProtected;
    case ENOSPC:
      // The printer drivers (lp, usblp) report paper out so.
      return device ? FileError::kOutOfPaper : FileError::kNoRoom;
    case EDQUOT:
    case EFBIG:  // past the file-size limit
      return device ? FileError::kDeviceError : FileError::kNoRoom;
    case EMFILE:
    case ENFILE:
      return FileError::kNoMoreFiles;
    case ENOMEM:  // also a listing that found no room for its buffer
      return FileError::kNoMemory;
    case ENXIO:  // also a FIFO without a reader
    case ENODEV:
    case ECONNREFUSED:  // a socket that nobody listens at
    case EPIPE:         // the reader went away
    case ECONNRESET:
      return FileError::kNoSuchUnit;
    case EIO:
      // A block that could not be stored fails its write, or the close
      // when the host deferred the write.
      return call == HostCall::kWrite || call == HostCall::kClose ? FileError::kWriteFault
                                                                  : FileError::kDeviceError;
    case ENOMEDIUM:
      return FileError::kDriveNotReady;
    case EMEDIUMTYPE:
      return FileError::kUnknownMedium;
    case ETIMEDOUT:
      return device ? FileError::kDeviceNotReady : FileError::kDriveNotReady;
    default:
      return FileError::kOther;
  }
}

}  // namespace quavrix
