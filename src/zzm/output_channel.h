// File number 1, opened for output: the song file (or the device that its
// name selects) as the writer sees it, with the 512-byte buffer that sends the
// file to the host in whole blocks. The object is the record of the open
// channel, so the end of a run closes it through the same object.
#ifndef QUAVRIX_ZZM_OUTPUT_CHANNEL_H_
#define QUAVRIX_ZZM_OUTPUT_CHANNEL_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "run_failure.h"
#include "zzm/console_devices.h"

namespace quavrix {

class OutputChannel {
 public:
  static constexpr std::size_t kBlockSize = 512;

  OutputChannel(FileSystem& fileSystem, ConsoleDevices& console)
      : fileSystem_(fileSystem), console_(console) {}
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;
  // Releases a host handle still open without writing its buffer; the end
  // of a run closes the channel with closeAll before this.
  ~OutputChannel();

  // Checks `name`, then opens what it names for output: a device word's
  // console device, a reserved device, the program's own terminal (as the
  // screen), a host device or stream, or a host file, which is created
  // empty when it does not exist and otherwise keeps its content until the
  // first block is written. Raises RunFailure (64, 68, 54, 76, 75, 70, 53,
  // 67, 57, ...) located at this call; 7 when memory runs out on the way,
  // the channel closed.
  // REQUIRES: the channel is closed.
  void open(std::string_view name, CallSite call = CallSite());

  // Hands the bytes of `text`, then CR LF, to the channel; every 513th byte
  // sends the full buffer first. Raises RunFailure (61, 75, 70, 57, ...)
  // located at this call when a block cannot be written; the channel is
  // closed then.
  // REQUIRES: the channel is open.
  void writeLine(std::string_view text, CallSite call = CallSite());

  // Writes what is buffered (emptying an old file first if no block has
  // gone out yet) and closes the target when the channel is open; does
  // nothing otherwise. Raises RunFailure located at this call when that
  // fails; the channel is closed all the same.
  void closeAll(CallSite call = CallSite());

  bool isOpenForTesting() const { return target_ != Target::kClosed; }

 private:
  enum class Target {
    kClosed,
    kDiskFile,
    kDevice,  // a host device or stream
    kScreen,
    kStandardOutput,
    kNullDevice,
  };

  void openAt(std::string_view name, StepLocation at);
  void openHostFile(const std::string& path, StepLocation at);
  // Closes `handle`, raising the failure that a refusal gives.
  void closeHandle(FileHandle handle, StepLocation at);
  void putBytes(std::string_view bytes, StepLocation at);
  void writeBuffer(StepLocation at);
  // Closes the open channel, as closeAll does with each.
  void close(StepLocation at);
  // Closes the handle, keeping what the host stored, and raises `number`.
  [[noreturn]] void abandon(std::uint16_t number, StepLocation at);
  void release();

  FileSystem& fileSystem_;
  ConsoleDevices& console_;
  Target target_ = Target::kClosed;
  FileHandle handle_ = -1;
  std::size_t capacity_ = kBlockSize;  // 1 for a device
  std::size_t count_ = 0;
  bool cutPending_ = false;
  // Part of the object, so opening the channel allocates no buffer: what
  // can run out of memory at the open is the name and its lookup.
  std::array<char, kBlockSize> buffer_{};
};

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_OUTPUT_CHANNEL_H_
