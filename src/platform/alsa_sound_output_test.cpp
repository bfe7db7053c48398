#include "platform/alsa_sound_output.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/pulse_server.h"

namespace quavrix {
namespace {

using testsupport::PulseServer;

// Waits on the device's descriptors, as the player does, at most
// `timeoutMs`.
void waitForRoom(AlsaSoundOutput& output, int timeoutMs) {
  const std::span<PollDescriptor> descriptors = output.pollDescriptors();
  std::vector<pollfd> fds;
  for (const PollDescriptor& d : descriptors) fds.push_back({d.fd, d.events, 0});
  (void)poll(fds.data(), fds.size(), timeoutMs);
  for (std::size_t i = 0; i < fds.size(); ++i) descriptors[i].revents = fds[i].revents;
}

// Writes `seconds` of silence in the device's blocks, each once there is
// room for it. Returns false when the device fails.
bool writeSeconds(AlsaSoundOutput& output, int rate, double seconds) {
  std::vector<std::int16_t> block(output.blockSamples());
  for (auto left = static_cast<std::size_t>(seconds * rate); left > 0;) {
    const long room = output.room();
    if (room == SoundOutput::kFailed) return false;
    const std::size_t count = std::min({left, block.size(), static_cast<std::size_t>(room)});
    if (count < std::min(left, block.size())) {
      waitForRoom(output, 100);
      continue;
    }
    if (!output.write(std::span<const std::int16_t>(block.data(), count))) return false;
    left -= count;
  }
  return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Continues a stopped sound server when it goes, so that an assertion that
// fails while the server is stopped does not leave it so: the device's
// close and the server's own end would wait on it.
class ContinueOnExit {
 public:
  explicit ContinueOnExit(pid_t pid) : pid_(pid) {}
  ContinueOnExit(const ContinueOnExit&) = delete;
  ContinueOnExit& operator=(const ContinueOnExit&) = delete;
  ~ContinueOnExit() { kill(pid_, SIGCONT); }

 private:
  pid_t pid_;
};

// Each test has a sound server of its own, which the device opens reach.
class AlsaSoundOutputTest : public ::testing::Test {
 protected:
  AlsaSoundOutputTest() { server.useInThisProcess(); }

  PulseServer server;
};

TEST_F(AlsaSoundOutputTest, PlaysInRealTimeThroughASoundServerWithAShortBuffer) {
  for (const int rate : {8000, 48000, 192000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    AlsaSoundOutput output;
    ASSERT_EQ(output.open("", rate), "");
    // A write carries at most half of the 100 ms buffer.
    EXPECT_GT(output.blockSamples(), 0u);
    EXPECT_LE(output.blockSamples(), static_cast<std::size_t>(rate) / 20 + 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(writeSeconds(output, rate, 0.5));
    // The sink keeps real time: what was written is heard, less the buffer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    const std::uint64_t delay = output.delay();
    EXPECT_GT(delay, 0u);
    EXPECT_LE(delay, static_cast<std::uint64_t>(rate) * 3 / 20) << "more than 150 ms queued";
    output.drain();
    output.close();
  }
}

// drain() returns once what was queued has been heard, not before.
TEST_F(AlsaSoundOutputTest, DrainWaitsUntilWhatWasWrittenHasPlayed) {
  AlsaSoundOutput output;
  ASSERT_EQ(output.open("", 48000), "");
  ASSERT_TRUE(writeSeconds(output, 48000, 0.5));
  const double queued = static_cast<double>(output.delay()) / 48000;
  ASSERT_GT(queued, 0.02);
  const auto start = std::chrono::steady_clock::now();
  output.drain();
  EXPECT_GE(secondsSince(start), queued - 0.01);
  EXPECT_LT(secondsSince(start), queued + 0.5);
  output.close();
}

// A sound server that stops answering (stopped here) leaves the stream
// without room: room() tells the device failed within its bound, and
// closing it does not wait for the server.
TEST_F(AlsaSoundOutputTest, ADeviceThatTakesNothingFailsWithinItsBound) {
  AlsaSoundOutput output;
  ASSERT_EQ(output.open("", 48000), "");
  ASSERT_TRUE(writeSeconds(output, 48000, 0.3));
  ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
  const ContinueOnExit continued(server.pid());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writeSeconds(output, 48000, 30));
  const double failed = secondsSince(start);
  EXPECT_GE(failed, AlsaSoundOutput::kStallMilliseconds / 1000.0 - 0.2);
  EXPECT_LT(failed, AlsaSoundOutput::kStallMilliseconds / 1000.0 + 0.5);
  EXPECT_EQ(output.room(), SoundOutput::kFailed);
  output.discard();
  output.pause();
  output.drain();
  output.close();
  EXPECT_LT(secondsSince(start), 3.0) << "the close waited for the server";
  kill(server.pid(), SIGCONT);
}

// A pause or a quit soon after the server stopped answering, before the
// writer has found out, does not wait for the server's answer either: the
// device is failed then.
TEST_F(AlsaSoundOutputTest, APauseOrADropOfADeviceThatTakesNothingDoesNotWait) {
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "pause" : "discard");
    AlsaSoundOutput output;
    ASSERT_EQ(output.open("", 48000), "");
    ASSERT_TRUE(writeSeconds(output, 48000, 0.3));
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    const ContinueOnExit continued(server.pid());
    // Some time without room, less than the bound of the writes.
    const auto stopped = std::chrono::steady_clock::now();
    while (secondsSince(stopped) < AlsaSoundOutput::kSilentMilliseconds / 1000.0 + 0.1) {
      ASSERT_NE(output.room(), SoundOutput::kFailed);
      waitForRoom(output, 20);
    }
    const auto start = std::chrono::steady_clock::now();
    if (pause) {
      output.pause();
    } else {
      output.discard();
    }
    output.close();
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_EQ(output.room(), SoundOutput::kFailed);
    kill(server.pid(), SIGCONT);
    ASSERT_TRUE(server.waitForStreams([](const auto& streams) { return streams.empty(); }));
  }
}

TEST_F(AlsaSoundOutputTest, PauseCorksTheStreamAndResumeGoesOn) {
  AlsaSoundOutput output;
  ASSERT_EQ(output.open("", 48000), "");
  ASSERT_TRUE(writeSeconds(output, 48000, 0.2));
  ASSERT_TRUE(server.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
  output.pause();
  EXPECT_TRUE(server.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && streams[0].corked; }));
  // Paused, what is queued stays queued.
  const std::uint64_t queued = output.delay();
  EXPECT_GT(queued, 0u);
  output.resume();
  EXPECT_TRUE(server.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
  ASSERT_TRUE(writeSeconds(output, 48000, 0.2));
  // Thrown away, nothing is left to hear.
  output.discard();
  EXPECT_EQ(output.delay(), 0u);
  ASSERT_TRUE(writeSeconds(output, 48000, 0.1));
  output.close();
  EXPECT_TRUE(server.waitForStreams([](const auto& streams) { return streams.empty(); }));
}

// A writer that falls behind (a stopped process, a busy machine) leaves the
// device without samples; the next write brings it back.
TEST_F(AlsaSoundOutputTest, AnUnderrunIsRecoveredFrom) {
  AlsaSoundOutput output;
  ASSERT_EQ(output.open("", 48000), "");
  ASSERT_TRUE(writeSeconds(output, 48000, 0.2));
  // Everything written has been played: the device ran dry. A server
  // reports a few samples of its own latency even then (10, at times), so
  // "dry" is under a millisecond.
  constexpr std::uint64_t kDry = 48;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (output.delay() >= kDry && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_LT(output.delay(), kDry);
  ASSERT_TRUE(writeSeconds(output, 48000, 0.3));
  EXPECT_GT(output.delay(), 0u);
  EXPECT_TRUE(server.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
  output.drain();
  output.close();
}

TEST_F(AlsaSoundOutputTest, ADeviceThatIsNotThereIsRefusedWithoutALibraryMessage) {
  AlsaSoundOutput output;
  testing::internal::CaptureStderr();
  const std::string error = output.open("nonexistent", 48000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(error.rfind("the sound device \"nonexistent\" cannot be opened: ", 0), 0u) << error;
  std::vector<std::int16_t> block(100);
  EXPECT_EQ(output.room(), SoundOutput::kFailed);
  EXPECT_FALSE(output.write(block));
  EXPECT_EQ(output.delay(), 0u);
  output.pause();
  output.resume();
  output.drain();
  output.close();
}

}  // namespace
}  // namespace quavrix
