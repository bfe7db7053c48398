// The host's sound through ALSA (libasound2), which on desktops reaches
// PipeWire or PulseAudio through their ALSA plugins. Opened without
// blocking: the player waits on the device's poll descriptors beside its
// keys, and every other wait here has a bound.
#ifndef QUAVRIX_PLATFORM_ALSA_SOUND_OUTPUT_H_
#define QUAVRIX_PLATFORM_ALSA_SOUND_OUTPUT_H_

#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/sound_output.h"

struct _snd_pcm;

namespace quavrix {

class AlsaSoundOutput : public SoundOutput {
 public:
  // The buffer asked of the device, and the share of it that wakes the
  // writer: what is queued drops at a seek, a song change and the end, and
  // a pause corks the stream, so only the volume and the display wait for
  // the buffer. Two periods a buffer, as few wake-ups as that allows.
  static constexpr int kBufferMicroseconds = 100000;
  static constexpr int kPeriodMicroseconds = 50000;
  // How long a playing device may take no sample before it counts as gone:
  // a sound server that hangs must not hang the player.
  static constexpr int kStallMilliseconds = 2000;
  // How long a playing device may have had no room before a pause or a
  // drop, which wait for a sound server's answer, is not asked of it: a
  // server silent that long has stopped answering, and would hold the call
  // for half a minute. Ten periods: no playing device is that late.
  static constexpr int kSilentMilliseconds = 500;

  AlsaSoundOutput() = default;
  ~AlsaSoundOutput() override;
  AlsaSoundOutput(const AlsaSoundOutput&) = delete;
  AlsaSoundOutput& operator=(const AlsaSoundOutput&) = delete;

  // ALSA's own messages on standard error are silenced: a failure is told
  // once, by the caller, from the reason returned.
  [[nodiscard]] std::string open(const std::string& device, int rate) override;
  [[nodiscard]] std::size_t blockSamples() const override { return period_; }
  [[nodiscard]] std::span<PollDescriptor> pollDescriptors() override { return descriptors_; }
  [[nodiscard]] long room() override;
  [[nodiscard]] bool write(std::span<const std::int16_t> samples) override;
  [[nodiscard]] std::uint64_t delay() override;
  void pause() override;
  void resume() override;
  void discard() override;
  void drain() override;
  void close() override;

 private:
  // Brings the device back after an underrun or a suspend. Returns false
  // when it cannot be.
  bool recover(int error);
  // Returns whether the device still answers: it is paused or not started,
  // or it has had room within kSilentMilliseconds. One that does not is
  // marked failed.
  bool answering();
  // Marks the device failed for good. Returns kFailed.
  long markFailed();

  // Returns the monotonic clock in milliseconds.
  static std::int64_t now();

  _snd_pcm* pcm_ = nullptr;
  std::size_t period_ = 0;
  std::size_t buffer_ = 0;
  long rate_ = 48000;
  bool canPause_ = false;
  bool paused_ = false;
  // Failed for good: the device is no longer talked to, not even to close
  // it (a sound server that stopped answering would hold the close).
  bool failed_ = false;
  std::int64_t lastRoom_ = 0;  // when the device last had room, or was not playing
  std::vector<PollDescriptor> descriptors_;
  std::vector<pollfd> polled_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_ALSA_SOUND_OUTPUT_H_
