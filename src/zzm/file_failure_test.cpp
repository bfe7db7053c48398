/*
 * Checks the path from a host errno to the failure number of the song file's step, using one table
 * of cases. Each row goes through posixError(), which turns the errno, the call and the medium
 * into a reason, and then through failureFor(), which turns that reason and the stage into a
 * number. Both results are compared, so a failing row shows which of the two steps went wrong. No
 * real file or device is touched, because the errors are passed in as plain values.
 */
#include "zzm/file_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/posix_error.h"
#include "testing/fault_injecting_file_system.h"

namespace quavrix {
namespace {

// Gives the word for a call in the trace of a failing row. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new HostCall; the final "?"
// covers a value outside the enumeration.
const char* nameOf(HostCall call) {
  switch (call) {
    case HostCall::kOpen:
      return "open";
    case HostCall::kCreate:
      return "create";
    case HostCall::kConnect:
      return "connect";
    case HostCall::kLock:
      return "lock";
    case HostCall::kList:
      return "list";
    case HostCall::kCut:
      return "cut";
    case HostCall::kWrite:
      return "write";
    case HostCall::kClose:
      return "close";
  }
  return "?";
}

// The stage of the channel at which each call is made.
FileStage stageOf(HostCall call) {
  switch (call) {
    case HostCall::kCut:
    case HostCall::kWrite:
    case HostCall::kClose:
      return FileStage::kStoring;
    // Opening, creating, connecting, locking and listing end here. A new call made while storing
    // needs its own case above, or its rows would be checked against the opening's numbers.
    default:
      return FileStage::kOpening;
  }
}

// From what the host says to what the user reads: each errno of each call,
// on a disk file or a device, with its reason and the failure number that
// the step raises for it (0: no failure, the file is used unlocked).
TEST(FileFailureTest, EachHostErrorGivesItsReasonAndFailureNumber) {
  constexpr Medium kDisk = Medium::kDisk;
  constexpr Medium kDevice = Medium::kDevice;
  using C = HostCall;
  using E = FileError;
  // One row: the first four fields are the input and its label, the last two the expected results.
  // The failure is written as a plain number, so a changed constant in the failure table shows up
  // here as well.
  struct Case {
    int error;
    const char* errorName;
    HostCall call;
    Medium medium;
    FileError reason;
    std::uint16_t failure;
  };
// Fills the first two fields from one argument: EIO gives the value EIO and the text "EIO". The #
// operator keeps the spelling, so the trace shows the name and not the number.
#define QUAVRIX_ERRNO(e) e, #e
  // The same errno appears in several rows where the call, the medium or the stage changes the
  // result. ENOSPC on a disk is kNoRoom both times, but gives 67 from kOpen and 61 from kWrite,
  // since failureFor() looks at the stage; on a device it becomes kOutOfPaper and 27. EIO shows
  // that the call matters to the reason too: kCut and kWrite are both storing, yet give
  // kDeviceError and kWriteFault.
  const Case kCases[] = {
      // A fault of the medium: where the call stands decides.
      {QUAVRIX_ERRNO(EIO), C::kOpen, kDisk, E::kDeviceError, 57},
      {QUAVRIX_ERRNO(EIO), C::kCreate, kDisk, E::kDeviceError, 57},
      {QUAVRIX_ERRNO(EIO), C::kCut, kDisk, E::kDeviceError, 57},
      {QUAVRIX_ERRNO(EIO), C::kWrite, kDisk, E::kWriteFault, 25},
      {QUAVRIX_ERRNO(EIO), C::kWrite, kDevice, E::kWriteFault, 25},
      {QUAVRIX_ERRNO(EIO), C::kClose, kDisk, E::kWriteFault, 25},
      {QUAVRIX_ERRNO(EIO), C::kClose, kDevice, E::kWriteFault, 25},
      // No room: a disk is full, a printer is out of paper.
      {QUAVRIX_ERRNO(ENOSPC), C::kOpen, kDisk, E::kNoRoom, 67},
      {QUAVRIX_ERRNO(ENOSPC), C::kCreate, kDisk, E::kNoRoom, 67},
      {QUAVRIX_ERRNO(ENOSPC), C::kCut, kDisk, E::kNoRoom, 61},
      {QUAVRIX_ERRNO(ENOSPC), C::kWrite, kDisk, E::kNoRoom, 61},
      {QUAVRIX_ERRNO(ENOSPC), C::kWrite, kDevice, E::kOutOfPaper, 27},
      {QUAVRIX_ERRNO(ENOSPC), C::kClose, kDisk, E::kNoRoom, 61},
      {QUAVRIX_ERRNO(ENOSPC), C::kClose, kDevice, E::kOutOfPaper, 27},
      {QUAVRIX_ERRNO(EDQUOT), C::kWrite, kDisk, E::kNoRoom, 61},
      {QUAVRIX_ERRNO(EDQUOT), C::kWrite, kDevice, E::kDeviceError, 57},
      {QUAVRIX_ERRNO(EFBIG), C::kWrite, kDisk, E::kNoRoom, 61},
      {QUAVRIX_ERRNO(EFBIG), C::kClose, kDevice, E::kDeviceError, 57},
      // No answer: a disk drive is not ready, a device times out.
      {QUAVRIX_ERRNO(ETIMEDOUT), C::kOpen, kDisk, E::kDriveNotReady, 71},
      {QUAVRIX_ERRNO(ETIMEDOUT), C::kWrite, kDisk, E::kDriveNotReady, 71},
      {QUAVRIX_ERRNO(ETIMEDOUT), C::kWrite, kDevice, E::kDeviceNotReady, 24},
      {QUAVRIX_ERRNO(ETIMEDOUT), C::kClose, kDisk, E::kDriveNotReady, 71},
      {QUAVRIX_ERRNO(ETIMEDOUT), C::kClose, kDevice, E::kDeviceNotReady, 24},
      {QUAVRIX_ERRNO(ENOMEDIUM), C::kOpen, kDisk, E::kDriveNotReady, 71},
      {QUAVRIX_ERRNO(EMEDIUMTYPE), C::kOpen, kDisk, E::kUnknownMedium, 72},
      // Locks that another program holds, and file systems that keep none.
      {QUAVRIX_ERRNO(EWOULDBLOCK), C::kLock, kDisk, E::kSharingConflict, 70},
      {QUAVRIX_ERRNO(EACCES), C::kLock, kDisk, E::kSharingConflict, 70},
      {QUAVRIX_ERRNO(ENOLCK), C::kLock, kDisk, E::kNone, 0},
      {QUAVRIX_ERRNO(EINVAL), C::kLock, kDisk, E::kNone, 0},
      {QUAVRIX_ERRNO(EOPNOTSUPP), C::kLock, kDisk, E::kNone, 0},
      {QUAVRIX_ERRNO(ETXTBSY), C::kOpen, kDisk, E::kSharingConflict, 70},
      {QUAVRIX_ERRNO(EBUSY), C::kOpen, kDisk, E::kSharingConflict, 70},
      {QUAVRIX_ERRNO(EAGAIN), C::kOpen, kDisk, E::kSharingConflict, 70},
      {QUAVRIX_ERRNO(EAGAIN), C::kWrite, kDisk, E::kSharingConflict, 70},
      // Names and access.
      {QUAVRIX_ERRNO(ENOENT), C::kOpen, kDisk, E::kNotFound, 53},
      {QUAVRIX_ERRNO(ENOENT), C::kCreate, kDisk, E::kPathNotFound, 76},
      {QUAVRIX_ERRNO(ENOENT), C::kList, kDisk, E::kPathNotFound, 76},
      {QUAVRIX_ERRNO(ENOTDIR), C::kOpen, kDisk, E::kPathNotFound, 76},
      {QUAVRIX_ERRNO(ELOOP), C::kCreate, kDisk, E::kPathNotFound, 76},
      {QUAVRIX_ERRNO(EACCES), C::kOpen, kDisk, E::kAccessRefused, 75},
      {QUAVRIX_ERRNO(EACCES), C::kCreate, kDisk, E::kAccessRefused, 75},
      {QUAVRIX_ERRNO(EPERM), C::kWrite, kDisk, E::kAccessRefused, 75},
      {QUAVRIX_ERRNO(EISDIR), C::kOpen, kDisk, E::kAccessRefused, 75},
      {QUAVRIX_ERRNO(EROFS), C::kOpen, kDisk, E::kWriteProtected, 70},
      {QUAVRIX_ERRNO(EROFS), C::kCut, kDisk, E::kWriteProtected, 70},
      // Handles and memory.
      {QUAVRIX_ERRNO(EMFILE), C::kOpen, kDisk, E::kNoMoreFiles, 67},
      {QUAVRIX_ERRNO(ENFILE), C::kCreate, kDisk, E::kNoMoreFiles, 67},
      {QUAVRIX_ERRNO(ENOMEM), C::kOpen, kDisk, E::kNoMemory, 7},
      {QUAVRIX_ERRNO(ENOMEM), C::kList, kDisk, E::kNoMemory, 7},
      {QUAVRIX_ERRNO(ENOMEM), C::kWrite, kDisk, E::kNoMemory, 75},
      // Nothing at the other end.
      {QUAVRIX_ERRNO(ENXIO), C::kOpen, kDisk, E::kNoSuchUnit, 68},
      {QUAVRIX_ERRNO(ENODEV), C::kOpen, kDisk, E::kNoSuchUnit, 68},
      {QUAVRIX_ERRNO(EPIPE), C::kWrite, kDevice, E::kNoSuchUnit, 68},
      {QUAVRIX_ERRNO(ECONNRESET), C::kWrite, kDevice, E::kNoSuchUnit, 68},
      {QUAVRIX_ERRNO(ECONNREFUSED), C::kConnect, kDisk, E::kNoSuchUnit, 68},
      {QUAVRIX_ERRNO(ENOENT), C::kConnect, kDisk, E::kNotFound, 53},
      {QUAVRIX_ERRNO(EAGAIN), C::kConnect, kDisk, E::kDeviceNotReady, 24},
      // Anything else.
      {QUAVRIX_ERRNO(ENAMETOOLONG), C::kOpen, kDisk, E::kOther, 67},
      {QUAVRIX_ERRNO(ENAMETOOLONG), C::kCreate, kDisk, E::kOther, 67},
      {QUAVRIX_ERRNO(EINVAL), C::kWrite, kDisk, E::kOther, 75},
      {QUAVRIX_ERRNO(EBADF), C::kClose, kDevice, E::kOther, 75},
  };
#undef QUAVRIX_ERRNO
  for (const Case& c : kCases) {
    // Names the row in each failure message, such as "EIO from open on a disk", since all rows
    // share the same two checks.
    SCOPED_TRACE(std::string(c.errorName) + " from " + nameOf(c.call) + " on a " +
                 (c.medium == kDisk ? "disk" : "device"));
    const FileError reason = posixError(c.error, c.call, c.medium);
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row.
    EXPECT_EQ(reason, c.reason);
    // failureFor() must not be given kNone, so a lock error that is let pass, such as ENOLCK,
    // skips it and counts as 0. The number comes from the reason just computed, not from the row's
    // expected one, so the two steps are checked as a chain and a wrong reason can fail both
    // checks.
    const std::uint16_t failure =
        reason != FileError::kNone ? failureFor(reason, stageOf(c.call)) : 0;
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace quavrix
