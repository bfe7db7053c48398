#include "platform/alsa_sound_output.h"

#include <alsa/asoundlib.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace quavrix {
namespace {

// How long the device may take no sample at all before it counts as gone:
// a sound server that hangs must not hang the player.
constexpr int kStallMilliseconds = 2000;

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

std::string reason(int error) {
  return snd_strerror(error);
}

// Returns the reason, after closing `pcm`.
std::string fail(snd_pcm_t*& pcm, const std::string& what, int error) {
  snd_pcm_close(pcm);
  pcm = nullptr;
  return what + ": " + reason(error);
}

void sleepMilliseconds(long milliseconds) {
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace

AlsaSoundOutput::~AlsaSoundOutput() {
  close();
}

std::string AlsaSoundOutput::open(const std::string& device, int rate) {
  close();
  snd_lib_error_set_handler(ignoreAlsaMessage);
  const std::string name = device.empty() ? "default" : device;
  // Opened without blocking, so that every wait is one the player bounds.
  int error = snd_pcm_open(&pcm_, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error < 0) {
    pcm_ = nullptr;
    return "cannot open the sound device \"" + name + "\": " + reason(error);
  }

  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(pcm_, hw);
  if ((error = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (error = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16)) < 0 ||
      (error = snd_pcm_hw_params_set_channels(pcm_, hw, 1)) < 0) {
    return fail(pcm_, "the sound device \"" + name + "\" plays no 16-bit mono sound", error);
  }
  // A rate other than the one asked for would play every pitch off.
  snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
  if ((error = snd_pcm_hw_params_set_rate(pcm_, hw, static_cast<unsigned>(rate), 0)) < 0) {
    return fail(
        pcm_, "the sound device \"" + name + "\" does not play at " + std::to_string(rate) + " Hz",
        error);
  }
  unsigned bufferTime = kBufferMicroseconds;
  unsigned periodTime = kPeriodMicroseconds;
  snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferTime, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodTime, nullptr);
  if ((error = snd_pcm_hw_params(pcm_, hw)) < 0) {
    return fail(pcm_, "cannot set up the sound device \"" + name + "\"", error);
  }
  snd_pcm_uframes_t period = 0;
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  canPause_ = snd_pcm_hw_params_can_pause(hw) == 1;
  // A device that keeps a longer buffer than asked is still written a period
  // at a time, no more than the buffer takes.
  period_ = std::clamp<std::size_t>(period, 1, std::max<std::size_t>(buffer, 1));

  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm_, sw);
  snd_pcm_sw_params_set_avail_min(pcm_, sw, period_);
  snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer > period_ ? buffer - period_ : 1);
  if ((error = snd_pcm_sw_params(pcm_, sw)) < 0) {
    return fail(pcm_, "cannot set up the sound device \"" + name + "\"", error);
  }
  paused_ = false;
  rate_ = rate;
  buffer_ = buffer;
  return "";
}

bool AlsaSoundOutput::recover(int error) {
  return snd_pcm_recover(pcm_, error, 1) >= 0;
}

bool AlsaSoundOutput::write(std::span<const std::int16_t> samples) {
  if (pcm_ == nullptr) return false;
  int stalled = 0;
  while (!samples.empty()) {
    // Waiting first for room keeps a block to one write: each call reaches
    // into a sound server's client, whose thread wakes for it. snd_pcm_wait
    // answers within its timeout, or at once on an error that the write
    // then reports.
    const int ready = snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING ? snd_pcm_wait(pcm_, 100) : 1;
    if (ready == 0) {
      if ((stalled += 100) >= kStallMilliseconds) return false;
      continue;
    }
    if (ready < 0 && !recover(ready)) return false;
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples.data(), samples.size());
    if (written > 0) {
      samples = samples.subspan(static_cast<std::size_t>(written));
      stalled = 0;
    } else if (written == 0 || written == -EAGAIN) {
      // No room in a stream that has not started: it never will.
      if (++stalled >= kStallMilliseconds) return false;
      sleepMilliseconds(1);
    } else if (!recover(static_cast<int>(written))) {
      return false;
    }
  }
  return true;
}

std::uint64_t AlsaSoundOutput::delay() {
  if (pcm_ == nullptr) return 0;
  snd_pcm_sframes_t frames = 0;
  if (snd_pcm_delay(pcm_, &frames) < 0 || frames < 0) return 0;
  return static_cast<std::uint64_t>(frames);
}

void AlsaSoundOutput::pause() {
  if (pcm_ == nullptr || paused_) return;
  paused_ = true;
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return;
  // Without a pause of its own the device loses what it holds, some 50 ms.
  if (!canPause_ || snd_pcm_pause(pcm_, 1) < 0) discard();
  paused_ = true;
}

void AlsaSoundOutput::resume() {
  if (pcm_ == nullptr || !paused_) return;
  paused_ = false;
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED && snd_pcm_pause(pcm_, 0) < 0) {
    (void)recover(-EPIPE);
  }
}

void AlsaSoundOutput::discard() {
  if (pcm_ == nullptr) return;
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
  paused_ = false;
}

void AlsaSoundOutput::drain() {
  if (pcm_ == nullptr) return;
  resume();
  // A stream shorter than the start threshold has not started yet.
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
  // The buffer is empty once all of it can be written again; what the
  // server still holds is its own latency, a few milliseconds more.
  snd_pcm_sframes_t last = -1;
  int stalled = 0;
  for (;;) {
    const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
    if (room < 0 || static_cast<std::size_t>(room) >= buffer_) break;
    if (room > last) stalled = 0;
    last = room;
    if ((stalled += 5) >= kStallMilliseconds) break;
    sleepMilliseconds(5);
  }
  const long left = static_cast<long>(std::min<std::uint64_t>(delay(), buffer_));
  if (left > 0) sleepMilliseconds(1 + left * 1000 / rate_);
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
}

void AlsaSoundOutput::close() {
  if (pcm_ == nullptr) return;
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  period_ = 0;
  paused_ = false;
}

}  // namespace quavrix
