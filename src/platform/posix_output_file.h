// A rendered file on the host: a new file made beside the target and given
// the target's name only once it is complete, so that a failure, a full disk
// or any signal that ends the process leaves no file behind and an older
// file as it was; an existing device or FIFO, or standard output, written
// directly. The target's mode is kept, and a symbolic link is followed to
// the file it names and kept.
#ifndef QUAVRIX_PLATFORM_POSIX_OUTPUT_FILE_H_
#define QUAVRIX_PLATFORM_POSIX_OUTPUT_FILE_H_

#include <string>

#include "platform/input_file.h"
#include "platform/output_file.h"

namespace quavrix {

class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile() = default;
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;
  // Removes the unfinished file.
  ~PosixOutputFile() override;

  // Opens the output for `target` ("-": standard output), refusing the file
  // `input` names (the one being read) and a terminal. Returns false with
  // error() set when it cannot.
  [[nodiscard]] bool open(const std::string& target, const FileIdentity& input);
  bool seekable() const override { return seekable_; }
  [[nodiscard]] bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
  // Stores the file and gives it the target's name. Returns false with
  // error() set, the unfinished file removed, when that fails.
  [[nodiscard]] bool finish();

  const std::string& error() const override { return error_; }

 private:
  // Removes the unfinished file, if there is one.
  void abandon();
  bool fail(int error);
  bool fail(std::string reason);

  int fd_ = -1;
  bool ownsFd_ = false;
  bool seekable_ = false;
  std::string target_;     // the file the name leads to, links followed
  std::string temporary_;  // empty when writing straight to the target
  std::string error_;
};

// Makes a write to a pipe whose reader went away fail with EPIPE rather
// than end the process, while a SIGPIPE sent from outside during a render
// still ends it (and removes the unfinished file). The program calls it
// once at its start, before anything is written.
void ignoreOwnBrokenPipes();

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_POSIX_OUTPUT_FILE_H_
