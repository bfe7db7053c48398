#include "platform/alsa_sound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/pulse_server.h"

namespace quavrix {
namespace {

using testsupport::PulseServer;

// Writes `seconds` of silence in the device's blocks.
bool writeSeconds(AlsaSoundOutput& output, int rate, double seconds) {
  std::vector<std::int16_t> block(output.blockSamples());
  for (auto left = static_cast<std::size_t>(seconds * rate); left > 0;) {
    const std::size_t count = std::min(left, block.size());
    if (!output.write(std::span<const std::int16_t>(block.data(), count))) return false;
    left -= count;
  }
  return true;
}

TEST(AlsaSoundOutputTest, PlaysInRealTimeThroughASoundServerWithAShortBuffer) {
  PulseServer server;
  server.useInThisProcess();
  for (const int rate : {8000, 48000, 192000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    AlsaSoundOutput output;
    ASSERT_EQ(output.open("", rate), "");
    // A write carries at most half of the 50 ms buffer.
    EXPECT_GT(output.blockSamples(), 0u);
    EXPECT_LE(output.blockSamples(), static_cast<std::size_t>(rate) / 40 + 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(writeSeconds(output, rate, 0.5));
    // The sink keeps real time: what was written is heard, less the buffer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    const std::uint64_t delay = output.delay();
    EXPECT_GT(delay, 0u);
    EXPECT_LE(delay, static_cast<std::uint64_t>(rate) / 10) << "more than 100 ms queued";
    output.drain();
    output.close();
  }
}

TEST(AlsaSoundOutputTest, PauseCorksTheStreamAndResumeGoesOn) {
  PulseServer server;
  server.useInThisProcess();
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
TEST(AlsaSoundOutputTest, AnUnderrunIsRecoveredFrom) {
  PulseServer server;
  server.useInThisProcess();
  AlsaSoundOutput output;
  ASSERT_EQ(output.open("", 48000), "");
  ASSERT_TRUE(writeSeconds(output, 48000, 0.2));
  // Everything written has been played: the device ran dry.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (output.delay() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(output.delay(), 0u);
  ASSERT_TRUE(writeSeconds(output, 48000, 0.3));
  EXPECT_GT(output.delay(), 0u);
  EXPECT_TRUE(server.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
  output.drain();
  output.close();
}

TEST(AlsaSoundOutputTest, ADeviceThatIsNotThereIsRefusedWithoutALibraryMessage) {
  PulseServer server;
  server.useInThisProcess();
  AlsaSoundOutput output;
  testing::internal::CaptureStderr();
  const std::string error = output.open("nonexistent", 48000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(error.rfind("cannot open the sound device \"nonexistent\": ", 0), 0u) << error;
  std::vector<std::int16_t> block(100);
  EXPECT_FALSE(output.write(block));
  EXPECT_EQ(output.delay(), 0u);
  output.pause();
  output.resume();
  output.drain();
  output.close();
}

}  // namespace
}  // namespace quavrix
