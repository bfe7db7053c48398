// A sound device kept in memory, for tests: it always has room for a block
// unless paused, and "plays" a sample whenever its buffer overflows, so that
// time passes as fast as the writer writes; it records what was heard and
// what was done to it. Actions tied to a number
// of samples heard stand for what the user does at that moment.
#ifndef QUAVRIX_TESTING_FAKE_SOUND_OUTPUT_H_
#define QUAVRIX_TESTING_FAKE_SOUND_OUTPUT_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/sound_output.h"

namespace quavrix {

class FakeSoundOutput : public SoundOutput {
 public:
  struct Setup {
    std::string openError;             // open() fails with this when not empty
    std::size_t bufferSamples = 2400;  // what the device holds before it plays
    std::size_t blockSamples = 480;    // what it asks of one write
    // The samples written after which room() tells the device failed.
    std::uint64_t failAt = std::numeric_limits<std::uint64_t>::max();
    // drain() finds the device taking nothing, and it has failed for good.
    bool drainStalls = false;
  };

  explicit FakeSoundOutput(Setup setup) : setup_(std::move(setup)) {}

  // Runs `action` after the first write that brings the samples heard to
  // `heard` or beyond.
  void at(std::uint64_t heard, std::function<void()> action) {
    actions_.emplace(heard, std::move(action));
  }

  // The samples heard, in order (not those thrown away).
  const std::vector<std::int16_t>& heard() const { return heard_; }
  // What was done to the device: "open DEVICE RATE", "pause at N", "resume
  // at N", "discard N" (samples thrown away), "drain", "close"; N counts
  // the samples heard.
  const std::vector<std::string>& log() const { return log_; }
  bool isOpen() const { return open_; }

  [[nodiscard]] std::string open(const std::string& device, int rate) override;
  [[nodiscard]] std::size_t blockSamples() const override { return setup_.blockSamples; }
  [[nodiscard]] std::span<PollDescriptor> pollDescriptors() override { return {}; }
  [[nodiscard]] long room() override;
  [[nodiscard]] bool write(std::span<const std::int16_t> samples) override;
  [[nodiscard]] std::uint64_t delay() override { return queue_.size(); }
  void pause() override;
  void resume() override;
  void discard() override;
  void drain() override;
  void close() override;

 private:
  void play(std::size_t count);
  void runActions();

  Setup setup_;
  bool open_ = false;
  bool paused_ = false;
  bool stalled_ = false;
  std::uint64_t written_ = 0;
  std::deque<std::int16_t> queue_;
  std::vector<std::int16_t> heard_;
  std::vector<std::string> log_;
  std::multimap<std::uint64_t, std::function<void()>> actions_;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_FAKE_SOUND_OUTPUT_H_
