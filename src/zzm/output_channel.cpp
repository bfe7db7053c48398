#include "zzm/output_channel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <variant>

#include "zzm/host_name.h"
#include "zzm/name_check.h"

namespace quavrix {
namespace {

// Where in the channel's life the host refused.
enum class Stage {
  kOpening,  // opening the existing file, creating it, opening it again
  kStoring,  // the cut before the first block, a block, the close
};

// Returns the failure that the host's refusal `error` at `stage` gives;
// `device` when the target is a device rather than a disk file. The one
// place where the host's reasons become failure numbers.
std::uint16_t failureFor(FileError error, Stage stage, bool device) {
  const bool opening = stage == Stage::kOpening;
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
      if (opening) return failure::kTooManyFiles;
      return device ? failure::kDeviceIoError : failure::kDiskFull;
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

}  // namespace

OutputChannel::~OutputChannel() {
  if (handle_ >= 0) (void)fileSystem_.close(handle_);
}

void OutputChannel::open(std::string_view name) {
  const StepLocation at = QUAVRIX_CALLER_LOCATION();
  try {
    openAt(name, at);
  } catch (const std::bad_alloc&) {
    // No room for the channel: for the built name, the lookup of its
    // spelling on the host or what the host takes to open it.
    if (handle_ >= 0) (void)fileSystem_.close(handle_);
    release();
    throw RunFailure(failure::kOutOfMemory, at);
  }
}

void OutputChannel::openAt(std::string_view name, StepLocation at) {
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
  if (opened.error == FileError::kNotFound) {
    const OpenResult created = fileSystem_.createEmpty(path);
    if (!created.ok()) throw RunFailure(failureFor(created.error, Stage::kOpening, false), at);
    closeHandle(created.handle, false, at);
    opened = fileSystem_.openForWriting(path);
  }
  if (!opened.ok()) throw RunFailure(failureFor(opened.error, Stage::kOpening, false), at);

  handle_ = opened.handle;
  count_ = 0;
  switch (fileSystem_.handleKind(handle_)) {
    case HandleKind::kOwnTerminal: {
      // The screen the dialogue is on: its lines go through the console,
      // as SCRN:'s do, so that the console knows where they end.
      const FileHandle handle = handle_;
      handle_ = -1;
      closeHandle(handle, true, at);
      target_ = Target::kScreen;
      return;
    }
    case HandleKind::kDevice:
      if (!fileSystem_.setRawOutput(handle_).ok()) abandon(failure::kDeviceIoError, at);
      target_ = Target::kDevice;
      capacity_ = 1;
      cutPending_ = false;
      return;
    case HandleKind::kDiskFile:
      target_ = Target::kDiskFile;
      capacity_ = kBlockSize;
      cutPending_ = true;
      return;
  }
}

void OutputChannel::closeHandle(FileHandle handle, bool device, StepLocation at) {
  if (const FileStatus closed = fileSystem_.close(handle); !closed.ok()) {
    throw RunFailure(failureFor(closed.error, Stage::kStoring, device), at);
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
    case Target::kDevice:
      putBytes(text, at);
      putBytes("\r\n", at);
      if (target_ == Target::kDevice) writeBuffer(at);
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
  const bool device = target_ == Target::kDevice;
  if (cutPending_) {
    cutPending_ = false;
    if (const FileStatus cut = fileSystem_.truncateAtPosition(handle_); !cut.ok()) {
      abandon(failureFor(cut.error, Stage::kStoring, device), at);
    }
  }
  const std::size_t count = count_;
  count_ = 0;
  if (count == 0) return;
  const WriteResult written = fileSystem_.write(handle_, std::string_view(buffer_.data(), count));
  if (written.error != FileError::kNone) {
    abandon(failureFor(written.error, Stage::kStoring, device), at);
  }
  if (written.written < count) {
    abandon(device ? failure::kDeviceIoError : failure::kDiskFull, at);
  }
}

void OutputChannel::close() {
  closeAt(QUAVRIX_CALLER_LOCATION());
}

void OutputChannel::closeAll() {
  closeAt(QUAVRIX_CALLER_LOCATION());
}

void OutputChannel::closeAt(StepLocation at) {
  if (target_ != Target::kDiskFile && target_ != Target::kDevice) {
    release();
    return;
  }
  // A character device's buffer is already empty: it goes out at every
  // line end.
  writeBuffer(at);
  const bool device = target_ == Target::kDevice;
  const FileHandle handle = handle_;
  release();
  closeHandle(handle, device, at);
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
