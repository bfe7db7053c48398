#include "zzm/output_channel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <variant>

#include "zzm/file_failure.h"
#include "zzm/host_name.h"
#include "zzm/name_check.h"

namespace quavrix {
OutputChannel::~OutputChannel() {
  if (handle_ >= 0) (void)fileSystem_.close(handle_);
}

void OutputChannel::open(std::string_view name, CallSite call) {
  const StepLocation at = stepLocationOf(call);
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
  const NameCheckResult checked = checkName(name, Drive{});
  if (const auto* refusal = std::get_if<NameRefusal>(&checked)) {
    throw RunFailure(refusal->failureNumber, at);
  }
  if (const auto* device = std::get_if<ConsoleDevice>(&checked)) {
    // The option text after the colon is not looked at.
    target_ = *device == ConsoleDevice::kScreen ? Target::kScreen : Target::kStandardOutput;
    return;
  }
  const DosName& built = std::get<DosName>(checked);
  const HostTarget host = resolveHostName(built, fileSystem_);
  if (const auto* refusal = std::get_if<NameRefusal>(&host)) {
    throw RunFailure(refusal->failureNumber, at);
  }
  if (const auto* reserved = std::get_if<ReservedDevice>(&host)) {
    target_ = *reserved == ReservedDevice::kNull ? Target::kNullDevice : Target::kStandardOutput;
  } else {
    openHostFile(std::get<HostFile>(host).path, at);
  }
}

void OutputChannel::openHostFile(const std::string& path, StepLocation at) {
  OpenResult opened = fileSystem_.openForWriting(path);
  if (opened.error == FileError::kNotFound) {
    const OpenResult created = fileSystem_.createEmpty(path);
    if (!created.ok()) throw RunFailure(failureFor(created.error, FileStage::kOpening), at);
    closeHandle(created.handle, at);
    opened = fileSystem_.openForWriting(path);
  }
  if (!opened.ok()) throw RunFailure(failureFor(opened.error, FileStage::kOpening), at);

  handle_ = opened.handle;
  count_ = 0;
  switch (fileSystem_.handleKind(handle_)) {
    case HandleKind::kOwnTerminal: {
      // The screen the dialogue is on: its lines go through the console,
      // as SCRN:'s do, so that the console knows where they end.
      const FileHandle handle = handle_;
      handle_ = -1;
      closeHandle(handle, at);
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

void OutputChannel::closeHandle(FileHandle handle, StepLocation at) {
  if (const FileStatus closed = fileSystem_.close(handle); !closed.ok()) {
    throw RunFailure(failureFor(closed.error, FileStage::kStoring), at);
  }
}

void OutputChannel::writeLine(std::string_view text, CallSite call) {
  const StepLocation at = stepLocationOf(call);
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
  if (cutPending_) {
    cutPending_ = false;
    if (const FileStatus cut = fileSystem_.truncateAtPosition(handle_); !cut.ok()) {
      abandon(failureFor(cut.error, FileStage::kStoring), at);
    }
  }
  const std::size_t count = count_;
  count_ = 0;
  if (count == 0) return;
  const WriteResult written = fileSystem_.write(handle_, std::string_view(buffer_.data(), count));
  if (written.error != FileError::kNone) {
    abandon(failureFor(written.error, FileStage::kStoring), at);
  }
  if (written.written < count) {
    // Not a refusal of the host's but the channel's own rule: a disk that
    // stores less is full, a device that does has failed.
    abandon(target_ == Target::kDevice ? failure::kDeviceIoError : failure::kDiskFull, at);
  }
}

void OutputChannel::closeAll(CallSite call) {
  close(stepLocationOf(call));
}

void OutputChannel::close(StepLocation at) {
  if (target_ != Target::kDiskFile && target_ != Target::kDevice) {
    release();
    return;
  }
  // A character device's buffer is already empty: it goes out at every
  // line end.
  writeBuffer(at);
  const FileHandle handle = handle_;
  release();
  closeHandle(handle, at);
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
}

}  // namespace quavrix
