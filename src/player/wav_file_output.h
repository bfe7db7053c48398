// Where a rendered WAV file goes on the host: a new file made beside the
// target and given the target's name only once it is complete, so that a
// failure, a full disk or a signal (SIGINT, SIGTERM, SIGHUP) leaves no file
// behind; an existing device or FIFO written directly; or standard output.
#ifndef QUAVRIX_PLAYER_WAV_FILE_OUTPUT_H_
#define QUAVRIX_PLAYER_WAV_FILE_OUTPUT_H_

#include <string>

#include "player/wav_render.h"

namespace quavrix {

class WavFileOutput : public ByteSink {
 public:
  WavFileOutput() = default;
  WavFileOutput(const WavFileOutput&) = delete;
  WavFileOutput& operator=(const WavFileOutput&) = delete;
  // Removes the unfinished file.
  ~WavFileOutput() override;

  // Opens the output for `target` ("-": standard output). Returns false
  // with error() set when it cannot.
  [[nodiscard]] bool open(const std::string& target);
  [[nodiscard]] bool write(std::span<const std::uint8_t> bytes) override;
  // Stores the file and gives it the target's name. Returns false with
  // error() set, the unfinished file removed, when that fails.
  [[nodiscard]] bool finish();
  // Removes the unfinished file, if there is one.
  void abandon();

  // Returns the host's reason for the last failure.
  const std::string& error() const { return error_; }

 private:
  bool fail(int error);

  int fd_ = -1;
  bool ownsFd_ = false;
  std::string target_;
  std::string temporary_;  // empty when writing straight to the target
  std::string error_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_WAV_FILE_OUTPUT_H_
