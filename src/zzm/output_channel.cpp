#include "zzm/output_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>

#include "zzm/host_name.h"
#include "zzm/name_check.h"

namespace quavrix {
namespace {

// The faults that the drive or device itself reports, whatever the
// operation was.
std::optional<std::uint16_t> deviceLevelFailure(int error) {
  switch (error) {
    case EROFS:  // the disk is write-protected
      return failure::kPermissionDenied;
    case ENXIO:
    case ENODEV:  // no such unit
      return failure::kDeviceUnavailable;
    case ENOMEDIUM:  // the drive is not ready
      return failure::kDiskNotReady;
    case EMEDIUMTYPE:
      return failure::kDiskMediaError;
    case EIO:
      return failure::kDeviceIoError;
    default:
      return std::nullopt;
  }
}

// Another program holds the file: a running executable, a busy device, or
// a lock.
bool isSharingConflict(int error) {
  return error == ETXTBSY || error == EBUSY || error == EAGAIN;
}

// For opening the existing file, creating it, and opening it again right
// after. ENOENT reaches here only from the last two: a missing directory was
// found out before, and a missing file is created.
std::uint16_t openFailure(int error) {
  if (const auto deviceLevel = deviceLevelFailure(error)) return *deviceLevel;
  if (isSharingConflict(error)) return failure::kPermissionDenied;
  switch (error) {
    case ENOTDIR:
    case ELOOP:
      return failure::kPathNotFound;
    case ENOENT:
      return failure::kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return failure::kPathFileAccessError;
    default:  // EMFILE, ENFILE, ENOSPC for the directory entry, and the rest
      return failure::kTooManyFiles;
  }
}

// For a block write, the cut before the first block and the close.
std::uint16_t writeFailure(int error, bool characterDevice) {
  if (const auto deviceLevel = deviceLevelFailure(error)) return *deviceLevel;
  if (isSharingConflict(error)) return failure::kPermissionDenied;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit
      return characterDevice ? failure::kDeviceIoError : failure::kDiskFull;
    default:
      return failure::kPathFileAccessError;
  }
}

}  // namespace

OutputChannel::~OutputChannel() {
  if (handle_ >= 0) (void)fileSystem_.close(handle_);
}

void OutputChannel::open(std::string_view name) {
  const StepLocation at = QUAVRIX_CALLER_LOCATION();
  NameCheckResult checked = checkName(name, Drive{});
  if (const auto* refusal = std::get_if<NameRefusal>(&checked)) {
    throw RunFailure(refusal->failureNumber, at);
  }
  if (const auto* device = std::get_if<ConsoleDevice>(&checked)) {
    // The option text after the colon is not looked at.
    target_ = *device == ConsoleDevice::kScreen ? Target::kScreen : Target::kStandardOutput;
    return;
  }
  DosName& built = std::get<DosName>(checked);
  const HostTarget host = resolveHostName(built, fileSystem_);
  if (const auto* refusal = std::get_if<NameRefusal>(&host)) {
    throw RunFailure(refusal->failureNumber, at);
  }
  if (const auto* reserved = std::get_if<ReservedDevice>(&host)) {
    target_ = *reserved == ReservedDevice::kNull ? Target::kNullDevice : Target::kStandardOutput;
  } else {
    openHostFile(std::get<HostFile>(host).path, at);
  }
  fullName_ = std::move(built.fullName);
}

void OutputChannel::openHostFile(const std::string& path, StepLocation at) {
  OpenResult opened = fileSystem_.openForWriting(path);
  if (opened.error == ENOENT) {
    const OpenResult created = fileSystem_.createEmpty(path);
    if (!created.ok()) throw RunFailure(openFailure(created.error), at);
    if (const FileStatus closed = fileSystem_.close(created.handle); !closed.ok()) {
      throw RunFailure(writeFailure(closed.error, false), at);
    }
    opened = fileSystem_.openForWriting(path);
    if (!opened.ok()) throw RunFailure(openFailure(opened.error), at);
  } else if (!opened.ok()) {
    throw RunFailure(openFailure(opened.error), at);
  }

  handle_ = opened.handle;
  count_ = 0;
  if (fileSystem_.isCharacterDevice(handle_)) {
    if (!fileSystem_.setRawOutput(handle_).ok()) abandon(failure::kDeviceIoError, at);
    target_ = Target::kCharacterDevice;
    capacity_ = 1;
    cutPending_ = false;
  } else {
    target_ = Target::kDiskFile;
    capacity_ = kBlockSize;
    cutPending_ = true;
  }
}

void OutputChannel::writeLine(std::string_view text) {
  const StepLocation at = QUAVRIX_CALLER_LOCATION();
  switch (target_) {
    case Target::kClosed:
    case Target::kNullDevice:
      return;
    case Target::kScreen:
      console_.writeScreenLine(text);
      return;
    case Target::kStandardOutput:
      // The device's 1-byte buffer would hand over the same bytes one by
      // one; a line at a time is the same output.
      console_.writeStandardOutput(text);
      console_.writeStandardOutput("\r\n");
      return;
    case Target::kDiskFile:
    case Target::kCharacterDevice:
      putBytes(text, at);
      putBytes("\r\n", at);
      if (target_ == Target::kCharacterDevice) writeBuffer(at);
      return;
  }
}

void OutputChannel::putBytes(std::string_view bytes, StepLocation at) {
  while (!bytes.empty()) {
    if (count_ == capacity_) writeBuffer(at);
    const std::size_t taken = std::min(capacity_ - count_, bytes.size());
    std::memcpy(buffer_.data() + count_, bytes.data(), taken);
    count_ += taken;
    bytes.remove_prefix(taken);
  }
}

void OutputChannel::writeBuffer(StepLocation at) {
  const bool characterDevice = target_ == Target::kCharacterDevice;
  if (cutPending_) {
    cutPending_ = false;
    if (const FileStatus cut = fileSystem_.truncateAtPosition(handle_); !cut.ok()) {
      abandon(writeFailure(cut.error, characterDevice), at);
    }
  }
  const std::size_t count = count_;
  count_ = 0;
  if (count == 0) return;
  const WriteResult written = fileSystem_.write(handle_, std::string_view(buffer_.data(), count));
  if (written.error != 0) abandon(writeFailure(written.error, characterDevice), at);
  if (written.written < count) {
    abandon(characterDevice ? failure::kDeviceIoError : failure::kDiskFull, at);
  }
}

void OutputChannel::close() {
  closeAt(QUAVRIX_CALLER_LOCATION());
}

void OutputChannel::closeAll() {
  closeAt(QUAVRIX_CALLER_LOCATION());
}

void OutputChannel::closeAt(StepLocation at) {
  if (target_ != Target::kDiskFile && target_ != Target::kCharacterDevice) {
    release();
    return;
  }
  // A character device's buffer is already empty: it goes out at every
  // line end.
  writeBuffer(at);
  const bool characterDevice = target_ == Target::kCharacterDevice;
  const FileHandle handle = handle_;
  release();
  if (const FileStatus closed = fileSystem_.close(handle); !closed.ok()) {
    throw RunFailure(writeFailure(closed.error, characterDevice), at);
  }
}

void OutputChannel::abandon(std::uint16_t number, StepLocation at) {
  // The failed block is lost; what the host stored before stays.
  (void)fileSystem_.close(handle_);
  release();
  throw RunFailure(number, at);
}

void OutputChannel::release() {
  target_ = Target::kClosed;
  handle_ = -1;
  count_ = 0;
  cutPending_ = false;
  fullName_.clear();
}

}  // namespace quavrix
