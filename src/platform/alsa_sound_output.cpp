#include "platform/alsa_sound_output.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace quavrix {
namespace {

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

void* closeInBackground(void* pcm) {
  snd_pcm_close(static_cast<snd_pcm_t*>(pcm));
  return nullptr;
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
    return "the sound device \"" + name + "\" cannot be opened: " + reason(error);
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
    return fail(pcm_, "the sound device \"" + name + "\" cannot be set up", error);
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
    return fail(pcm_, "the sound device \"" + name + "\" cannot be set up", error);
  }
  const int count = snd_pcm_poll_descriptors_count(pcm_);
  polled_.assign(static_cast<std::size_t>(std::max(count, 0)), pollfd{});
  if (count > 0 &&
      snd_pcm_poll_descriptors(pcm_, polled_.data(), static_cast<unsigned>(count)) != count) {
    return fail(pcm_, "the sound device \"" + name + "\" cannot be set up", -EINVAL);
  }
  descriptors_.clear();
  for (const pollfd& fd : polled_) descriptors_.push_back({fd.fd, fd.events, 0});
  paused_ = false;
  failed_ = false;
  rate_ = rate;
  buffer_ = buffer;
  lastRoom_ = now();
  return "";
}

std::int64_t AlsaSoundOutput::now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

long AlsaSoundOutput::markFailed() {
  failed_ = true;
  return kFailed;
}

bool AlsaSoundOutput::recover(int error) {
  return snd_pcm_recover(pcm_, error, 1) >= 0;
}

long AlsaSoundOutput::room() {
  if (pcm_ == nullptr || failed_) return kFailed;
  if (!polled_.empty()) {
    // What the wait found goes through the device's own reading of it: a
    // plugin's descriptor is cleared there, and would wake every wait else.
    for (std::size_t i = 0; i < polled_.size(); ++i) {
      polled_[i].revents = descriptors_[i].revents;
      descriptors_[i].revents = 0;
    }
    unsigned short events = 0;
    snd_pcm_poll_descriptors_revents(pcm_, polled_.data(), static_cast<unsigned>(polled_.size()),
                                     &events);
  }
  snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
  if (room < 0) {
    if (!recover(static_cast<int>(room))) return markFailed();
    room = snd_pcm_avail_update(pcm_);
    if (room < 0) return markFailed();
  }
  const std::int64_t time = now();
  if (static_cast<std::size_t>(room) >= period_ || paused_ ||
      snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) {
    lastRoom_ = time;
  } else if (time - lastRoom_ >= kStallMilliseconds) {
    return markFailed();
  }
  return static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(room), buffer_));
}

bool AlsaSoundOutput::write(std::span<const std::int16_t> samples) {
  if (pcm_ == nullptr || failed_) return false;
  int busy = 0;
  while (!samples.empty()) {
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples.data(), samples.size());
    if (written > 0) {
      samples = samples.subspan(static_cast<std::size_t>(written));
    } else if (written == 0 || written == -EAGAIN) {
      // The room told has gone: a device that counts it loosely. A few
      // milliseconds bring it.
      if (++busy > 100) {
        markFailed();
        return false;
      }
      sleepMilliseconds(1);
    } else if (!recover(static_cast<int>(written))) {
      markFailed();
      return false;
    }
  }
  return true;
}

std::uint64_t AlsaSoundOutput::delay() {
  if (pcm_ == nullptr || failed_) return 0;
  snd_pcm_sframes_t frames = 0;
  if (snd_pcm_delay(pcm_, &frames) < 0 || frames < 0) return 0;
  return static_cast<std::uint64_t>(frames);
}

bool AlsaSoundOutput::answering() {
  if (room() == kFailed) return false;
  if (paused_ || snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return true;
  if (now() - lastRoom_ >= kSilentMilliseconds) {
    markFailed();
    return false;
  }
  return true;
}

void AlsaSoundOutput::pause() {
  if (pcm_ == nullptr || failed_ || paused_ || !answering()) return;
  paused_ = true;
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return;
  // Without a pause of its own the device loses what it holds, some 50 ms.
  if (!canPause_ || snd_pcm_pause(pcm_, 1) < 0) discard();
  paused_ = true;
}

void AlsaSoundOutput::resume() {
  if (pcm_ == nullptr || failed_ || !paused_) return;
  paused_ = false;
  lastRoom_ = now();
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED && snd_pcm_pause(pcm_, 0) < 0) {
    (void)recover(-EPIPE);
  }
}

void AlsaSoundOutput::discard() {
  if (pcm_ == nullptr || failed_ || !answering()) return;
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
  paused_ = false;
  lastRoom_ = now();
}

void AlsaSoundOutput::drain() {
  if (pcm_ == nullptr || failed_) return;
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
    if ((stalled += 5) >= kStallMilliseconds) {
      (void)markFailed();
      return;
    }
    sleepMilliseconds(5);
  }
  const long left = static_cast<long>(std::min<std::uint64_t>(delay(), buffer_));
  if (left > 0) sleepMilliseconds(1 + left * 1000 / rate_);
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
}

void AlsaSoundOutput::close() {
  if (pcm_ == nullptr) return;
  if (failed_) {
    // A sound server that stopped answering holds a close for half a
    // minute, waiting for its reply: the close goes on by itself, and ends
    // with the process at the latest. Without a thread for it, the handle
    // is left to the process's end.
    pthread_attr_t detached;
    if (pthread_attr_init(&detached) == 0) {
      pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
      pthread_t closer;
      (void)pthread_create(&closer, &detached, closeInBackground, pcm_);
      pthread_attr_destroy(&detached);
    }
  } else {
    snd_pcm_close(pcm_);
  }
  pcm_ = nullptr;
  failed_ = false;
  descriptors_.clear();
  polled_.clear();
  period_ = 0;
  paused_ = false;
}

}  // namespace quavrix
