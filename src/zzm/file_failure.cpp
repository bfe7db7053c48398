#include "zzm/file_failure.h"

#include "run_failure.h"

namespace quavrix {

std::uint16_t failureFor(FileError error, FileStage stage) {
  const bool opening = stage == FileStage::kOpening;
  switch (error) {
    // What the drive or device reports, or another program's hold on the
    // file, whatever the operation was.
    case FileError::kSharingConflict:
    case FileError::kWriteProtected:
      return failure::kPermissionDenied;
    case FileError::kNoSuchUnit:
      return failure::kDeviceUnavailable;
    case FileError::kOutOfPaper:
      return failure::kOutOfPaper;
    case FileError::kWriteFault:
      return failure::kDeviceFault;
    case FileError::kDriveNotReady:
      return failure::kDiskNotReady;
    case FileError::kUnknownMedium:
      return failure::kDiskMediaError;
    case FileError::kDeviceNotReady:
      return failure::kDeviceTimeout;
    case FileError::kDeviceError:
      return failure::kDeviceIoError;
    // The rest tell the opening apart from the storing.
    case FileError::kNotFound:
      return opening ? failure::kFileNotFound : failure::kPathFileAccessError;
    case FileError::kPathNotFound:
      return opening ? failure::kPathNotFound : failure::kPathFileAccessError;
    case FileError::kAccessRefused:
      return failure::kPathFileAccessError;
    case FileError::kNoRoom:
      // At the opening, no room for the directory entry.
      return opening ? failure::kTooManyFiles : failure::kDiskFull;
    case FileError::kNoMemory:
      if (opening) return failure::kOutOfMemory;
      break;
    case FileError::kNoMoreFiles:
    case FileError::kOther:
    case FileError::kNone:
      break;
  }
  return opening ? failure::kTooManyFiles : failure::kPathFileAccessError;
}

}  // namespace quavrix
