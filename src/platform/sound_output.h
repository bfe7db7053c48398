// A sound device that plays a stream of 16-bit mono samples: what the live
// player writes its songs to. The device holds only a short buffer, so that
// what the player does to the sound is heard at once, and it is never waited
// on alone: its descriptors go into the player's one wait beside the keys.
#ifndef QUAVRIX_PLATFORM_SOUND_OUTPUT_H_
#define QUAVRIX_PLATFORM_SOUND_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/poll_descriptor.h"

namespace quavrix {

class SoundOutput {
 public:
  // What room() returns when the device has failed for good.
  static constexpr long kFailed = -1;

  virtual ~SoundOutput() = default;

  // Opens `device` (empty: the host's default) for mono 16-bit samples at
  // `rate` a second. Returns an empty string on success, else why the device
  // could not be had, in a few words.
  [[nodiscard]] virtual std::string open(const std::string& device, int rate) = 0;
  // Returns the most samples one write should carry: a share of the
  // device's buffer. REQUIRES: open.
  [[nodiscard]] virtual std::size_t blockSamples() const = 0;
  // Returns the descriptors to wait on until there is room to write; the
  // wait sets their revents, which the next room() reads. Empty when the
  // device never makes its writer wait. REQUIRES: open.
  [[nodiscard]] virtual std::span<PollDescriptor> pollDescriptors() = 0;
  // Returns how many samples write() takes now without waiting (0: none
  // until a wait finds room), after a gap in the sound (an underrun) is
  // recovered from; kFailed when the device has failed for good, also when
  // it has taken nothing for a few seconds while playing.
  [[nodiscard]] virtual long room() = 0;
  // Queues `samples`, never waiting. Returns false when the device has failed
  // for good. REQUIRES: samples.size() <= room().
  [[nodiscard]] virtual bool write(std::span<const std::int16_t> samples) = 0;
  // Returns how many of the samples written have not been heard yet.
  [[nodiscard]] virtual std::uint64_t delay() = 0;
  // Stops the sound where it stands, keeping what is queued when the device
  // can; resume() goes on from there.
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Throws away what is queued and not yet heard.
  virtual void discard() = 0;
  // Waits until everything queued has been heard, a few seconds at most; a
  // device that takes nothing meanwhile has failed for good (see room()).
  virtual void drain() = 0;
  // Closes the device, within a bound also when it has stopped answering;
  // open() may be called again.
  virtual void close() = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_SOUND_OUTPUT_H_
