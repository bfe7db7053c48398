/*
 * Moves samples from write() through queue_ into heard_, oldest first, and uses the length of
 * heard_ as the clock for the planned actions and the log. room() and write() throw unless open()
 * has succeeded, and write() and drain() throw while paused, so a wrong order of calls shows up at
 * once.
 */
#include "testing/fake_sound_output.h"

#include <stdexcept>

namespace quavrix {

std::string FakeSoundOutput::open(const std::string& device, int rate) {
  log_.push_back("open " + (device.empty() ? std::string("default") : device) + " " +
                 std::to_string(rate));
  if (!setup_.openError.empty()) return setup_.openError;
  open_ = true;
  return "";
}

void FakeSoundOutput::play(std::size_t count) {
  for (std::size_t i = 0; i < count && !queue_.empty(); ++i) {
    heard_.push_back(queue_.front());
    queue_.pop_front();
  }
}

void FakeSoundOutput::runActions() {
  while (!actions_.empty() && actions_.begin()->first <= heard_.size()) {
    // Taken out of the map before it runs, so an action that itself writes does not start itself
    // again.
    const std::function<void()> action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
}

long FakeSoundOutput::room() {
  if (!open_) throw std::logic_error("room of a sound device not open");
  if (written_ >= setup_.failAt || stalled_) return kFailed;
  // A paused stream takes no samples: a writer that waited for room would
  // wait for ever.
  return paused_ ? 0 : static_cast<long>(setup_.blockSamples);
}

bool FakeSoundOutput::write(std::span<const std::int16_t> samples) {
  if (!open_) throw std::logic_error("write to a sound device not open");
  // A real device would wait for ever: a paused stream takes no samples.
  if (paused_) throw std::logic_error("write to a paused sound device");
  if (samples.size() > setup_.blockSamples) throw std::logic_error("write of more than a block");
  // Tested before the block is counted, so the block that crosses the limit is still taken whole:
  // with failAt 500 and blocks of 480, two writes succeed and the third fails.
  if (written_ >= setup_.failAt) return false;
  written_ += samples.size();
  queue_.insert(queue_.end(), samples.begin(), samples.end());
  // With the default sizes five blocks fill the 2400 samples, and the sixth makes the first 480
  // heard.
  if (queue_.size() > setup_.bufferSamples) play(queue_.size() - setup_.bufferSamples);
  runActions();
  return true;
}

void FakeSoundOutput::pause() {
  log_.push_back("pause at " + std::to_string(heard_.size()));
  paused_ = true;
}

void FakeSoundOutput::resume() {
  log_.push_back("resume at " + std::to_string(heard_.size()));
  paused_ = false;
}

void FakeSoundOutput::discard() {
  log_.push_back("discard " + std::to_string(queue_.size()));
  queue_.clear();
  paused_ = false;
}

void FakeSoundOutput::drain() {
  log_.push_back("drain");
  if (paused_) throw std::logic_error("drain of a paused sound device");
  if (setup_.drainStalls) {
    // Nothing resets this, so room() reports failure from here on.
    stalled_ = true;
    return;
  }
  play(queue_.size());
}

void FakeSoundOutput::close() {
  if (!open_) return;
  log_.push_back("close");
  open_ = false;
}

}  // namespace quavrix
