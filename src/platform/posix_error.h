// How the host's errno values read: one table from an errno, the call that
// set it and what the call worked on, to the reason that the file system
// gives for it. The file system reads errno right after each call and
// hands it here, as leveldb's PosixError does.
#ifndef QUAVRIX_PLATFORM_POSIX_ERROR_H_
#define QUAVRIX_PLATFORM_POSIX_ERROR_H_

#include "platform/file_system.h"

namespace quavrix {

// The call whose errno is read: one errno can mean different things in
// different calls.
enum class HostCall {
  kOpen,     // opening an existing file, finishing an open, a terminal's output setting
  kCreate,   // creating the file
  kConnect,  // connecting to a socket
  kLock,     // taking a lock on an open file without waiting
  kList,     // listing a directory
  kCut,      // cutting a file at its position
  kWrite,
  kClose,
};

// What the call worked on. An open has no handle to look at yet: its errors
// read as a disk's.
enum class Medium { kDisk, kDevice };

// Returns the reason that errno `error` of `call` on `medium` stands for.
// For kLock, kNone when the file system keeps no locks: the file is then
// used unlocked.
// REQUIRES: `error` is not EINTR, which the caller retries.
FileError posixError(int error, HostCall call, Medium medium);

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_POSIX_ERROR_H_
