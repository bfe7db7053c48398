#include "console/screen_transcript.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_model.h"
#include "testing/dialogue_screen.h"

namespace quavrix {
namespace {

// A long dialogue of every kind of entry: lines, replies ended by Enter at
// the end and earlier, a broken reply, and standard output with and
// without line ends.
void writeDialogue(ScreenTranscript& transcript, int attempts) {
  transcript.addLine("Quavrix");
  transcript.addLine("What filename? (do not add .zzm)");
  for (int i = 0; i < attempts; ++i) {
    const std::string reply(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
    transcript.addReply(reply + ",", reply.size() + 1, i % 3 == 0 ? 0 : reply.size() + 1);
    transcript.addLine("");
    transcript.addOutput(i % 5 == 0 ? "\a\r\nout" : "\r\n");
    transcript.addLine("Redo from start");
  }
  transcript.addBrokenReply("abc", 4);
  transcript.addOutput("*Break*");
}

TEST(ScreenTranscriptTest, ForgetsOnlyWhatNoScreenUpToItsHeightCanShow) {
  constexpr int kRows = 7;
  ScreenTranscript small(kRows);
  ScreenTranscript whole(1 << 20);  // keeps everything
  writeDialogue(small, 300);
  writeDialogue(whole, 300);
  EXPECT_LT(small.entriesForTesting(), 4u * kRows);
  EXPECT_GT(whole.entriesForTesting(), 1000u);
  for (int height = 3; height <= kRows; ++height) {
    for (int width = 1; width <= 45; width += 4) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      ScreenModel fromSmall(80, 25);
      ScreenModel fromWhole(80, 25);
      ASSERT_TRUE(small.replayOn(fromSmall, width, height));
      ASSERT_TRUE(whole.replayOn(fromWhole, width, height));
      EXPECT_EQ(screenDifference(fromSmall, fromWhole), "");
    }
  }
}

TEST(ScreenTranscriptTest, KeepsItsMemoryBoundedWhateverComes) {
  ScreenTranscript transcript;
  // Lines longer than any of the dialogue's, and standard output that never
  // ends its line, so that only the room left decides what is forgotten.
  for (int i = 0; i < 2000; ++i) transcript.addLine(std::string(255, 'x'));
  for (int i = 0; i < 2000; ++i) transcript.addOutput(std::string(100, 'y'));
  transcript.addOutput(std::string(ScreenTranscript::kCapacity * 2, 'z'));
  EXPECT_LE(transcript.entriesForTesting(), ScreenTranscript::kCapacity / 100);
  ScreenModel screen(80, 25);
  ASSERT_TRUE(transcript.replayOn(screen, 80, 25));
  EXPECT_EQ(screen.rowTextForTesting(1), std::string(80, 'z'));
}

TEST(ScreenTranscriptTest, KeepsNoBellAndForgetsEverythingAtAClear) {
  ScreenTranscript transcript;
  transcript.addOutput("\a\a");
  EXPECT_EQ(transcript.entriesForTesting(), 0u);
  transcript.addLine("x");
  transcript.addOutput("\ay");
  EXPECT_EQ(transcript.entriesForTesting(), 2u);
  transcript.clear();
  EXPECT_EQ(transcript.entriesForTesting(), 0u);
}

}  // namespace
}  // namespace quavrix
