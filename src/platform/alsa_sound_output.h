// The host's sound through ALSA (libasound2), which on desktops reaches
// PipeWire or PulseAudio through their ALSA plugins. The buffer holds at most
// about 50 ms, so that a key acts within a tenth of a second.
#ifndef QUAVRIX_PLATFORM_ALSA_SOUND_OUTPUT_H_
#define QUAVRIX_PLATFORM_ALSA_SOUND_OUTPUT_H_

#include "platform/sound_output.h"

struct _snd_pcm;

namespace quavrix {

class AlsaSoundOutput : public SoundOutput {
 public:
  // The longest buffer asked of the device, and the share of it that one
  // write fills.
  static constexpr int kBufferMicroseconds = 50000;
  static constexpr int kPeriodMicroseconds = 25000;

  AlsaSoundOutput() = default;
  ~AlsaSoundOutput() override;
  AlsaSoundOutput(const AlsaSoundOutput&) = delete;
  AlsaSoundOutput& operator=(const AlsaSoundOutput&) = delete;

  // ALSA's own messages on standard error are silenced: a failure is told
  // once, by the caller, from the reason returned.
  [[nodiscard]] std::string open(const std::string& device, int rate) override;
  [[nodiscard]] std::size_t blockSamples() const override { return period_; }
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

  _snd_pcm* pcm_ = nullptr;
  std::size_t period_ = 0;
  std::size_t buffer_ = 0;
  long rate_ = 48000;
  bool canPause_ = false;
  bool paused_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_ALSA_SOUND_OUTPUT_H_
