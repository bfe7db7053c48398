#include "player/live_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/fake_sound_output.h"
#include "testing/memory_terminal.h"
#include "testing/player_test_terminal.h"

namespace quavrix {
namespace {

constexpr int kRate = 8000;
constexpr std::uint64_t kSecond = kRate;

// A song of `length` samples, each the song's number, with one note per
// line every second: line i sounds from second i.
class CountingStream : public SongStream {
 public:
  CountingStream(int number, std::uint64_t length) : number_(number), length_(length) {}
  std::size_t render(std::span<std::int16_t> out) override {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - at_));
    std::fill_n(out.begin(), count, static_cast<std::int16_t>(number_));
    at_ += count;
    return count;
  }
  std::uint64_t position() const override { return at_; }
  std::uint64_t length() const override { return length_; }
  void seek(std::uint64_t sample) override { at_ = std::min(sample, length_); }
  TextPosition noteAt(std::uint64_t sample) const override {
    if (sample >= length_) return {};
    return {static_cast<int>(sample / kSecond), 0};
  }

 private:
  int number_;
  std::uint64_t length_;
  std::uint64_t at_ = 0;
};

// Three songs of 3, 5 and 4 seconds, numbered 1 to 3.
ZzmFile threeSongs() {
  ZzmFile file;
  file.title = "Three";
  for (const int seconds : {3, 5, 4}) {
    ZzmSong song;
    song.number = static_cast<int>(file.songs.size()) + 1;
    song.title = "Song " + std::to_string(song.number);
    song.lines.assign(static_cast<std::size_t>(seconds), "cdefgab");
    file.songs.push_back(song);
  }
  return file;
}

std::unique_ptr<SongStream> makeCounting(const ZzmSong& song, const RenderOptions&) {
  return std::make_unique<CountingStream>(song.number,
                                          static_cast<std::uint64_t>(song.lines.size()) * kSecond);
}

// The heard samples as runs: "1x24000 2x800 ...".
std::string runs(const std::vector<std::int16_t>& samples) {
  std::string text;
  for (std::size_t i = 0; i < samples.size();) {
    std::size_t j = i;
    while (j < samples.size() && samples[j] == samples[i]) ++j;
    if (!text.empty()) text += ' ';
    text += std::to_string(samples[i]) + "x" + std::to_string(j - i);
    i = j;
  }
  return text;
}

struct PlayerRun {
  explicit PlayerRun(MemoryTerminal::Setup setup, FakeSoundOutput::Setup sound = {})
      : terminal(setup), output(sound) {
    options.render.rate = kRate;
    options.fileName = "three.zzm";
  }
  int play(std::vector<int> order = {0, 1, 2}) {
    songs = std::move(order);
    LiveSession session(file, songs, options, terminal, output, makeCounting);
    const int status = session.run();
    error = session.error();
    return status;
  }
  // Types `bytes` once `heard` samples have been heard.
  void typeAt(std::uint64_t heard, std::string bytes) {
    output.at(heard, [this, bytes] { terminal.typeKeysSoon(bytes, 0); });
  }

  ZzmFile file = threeSongs();
  std::vector<int> songs;
  LiveOptions options;
  MemoryTerminal terminal;
  FakeSoundOutput output;
  std::string error;
};

const MemoryTerminal::Setup kNoTerminal{false, false, false, {80, 25}, false};
const MemoryTerminal::Setup kTerminal{true, true, true, {40, 12}, false};

// The screen as a terminal shows it after everything the run sent.
PlayerTestTerminal screenOf(const MemoryTerminal& terminal, TerminalSize size) {
  PlayerTestTerminal screen(size.columns, size.rows);
  screen.feed(terminal.screenBytes());
  EXPECT_EQ(screen.error(), "");
  return screen;
}

TEST(LiveSessionTest, WithoutATerminalPlaysEverySongInTurnAndWritesNothing) {
  PlayerRun run(kNoTerminal);
  EXPECT_EQ(run.play(), 0);
  EXPECT_EQ(runs(run.output.heard()), "1x24000 2x40000 3x32000");
  EXPECT_EQ(run.output.log(), (std::vector<std::string>{"open default 8000", "drain", "close"}));
  EXPECT_EQ(run.terminal.screenBytes(), "");
  EXPECT_EQ(run.terminal.outputBytes(), "");
  EXPECT_FALSE(run.terminal.takenOver());
}

TEST(LiveSessionTest, PlaysTheSongsAskedForInTheirOrder) {
  PlayerRun run(kNoTerminal);
  run.options.device = "hw:7";
  EXPECT_EQ(run.play({2, 0}), 0);
  EXPECT_EQ(runs(run.output.heard()), "3x32000 1x24000");
  EXPECT_EQ(run.output.log().front(), "open hw:7 8000");
}

TEST(LiveSessionTest, NoDeviceIsStatusOneWithTheReason) {
  PlayerRun run(kTerminal, {.openError = "cannot open the sound device \"x\": No such device"});
  EXPECT_EQ(run.play(), 1);
  EXPECT_EQ(run.error, "cannot open the sound device \"x\": No such device");
  EXPECT_EQ(run.terminal.screenBytes(), "");
  EXPECT_FALSE(run.terminal.takenOver());
  EXPECT_FALSE(run.output.isOpen());
}

TEST(LiveSessionTest, ADeviceThatFailsEndsTheRunWithTheTerminalHandedBack) {
  PlayerRun run(kTerminal, {.failAt = 5 * kSecond});
  EXPECT_EQ(run.play(), 1);
  EXPECT_EQ(run.error, "the sound device failed");
  EXPECT_FALSE(run.terminal.takenOver());
  EXPECT_FALSE(run.output.isOpen());
  const std::string& screen = run.terminal.screenBytes();
  EXPECT_EQ(screen.substr(screen.size() - PlayerScreen::handBackBytes().size()),
            PlayerScreen::handBackBytes());
}

// A key acts on the next block: here, with the device holding 2,400 samples
// and taking 480 at a time, a key typed once 8,000 have been heard is read
// at 8,160, and the 2,400 queued are thrown away.
TEST(LiveSessionTest, KeysSteerThePlaying) {
  struct Case {
    std::string name;
    std::uint64_t at;              // samples heard when the key is typed
    std::string key;               // typed then
    std::string whilePaused;       // typed after it, read once the player waits
    std::string heard;             // the samples heard, as runs of song numbers
    std::vector<std::string> log;  // what was done to the device, between open and close
  };
  const std::vector<Case> kCases = {
      {"n skips to the next song",
       kSecond,
       "n",
       "",
       "1x8160 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"Right skips as n does",
       kSecond,
       "\x1b[C",
       "",
       "1x8160 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"n on the last song ends the playing",
       9 * kSecond,
       "n",
       "",
       "1x24000 2x40000 3x8160",
       {"discard 2400"}},
      {"p after 2 s starts the song again",
       6 * kSecond,
       "p",
       "",
       "1x24000 2x64000 3x32000",
       {"discard 2400", "drain"}},
      {"p within 2 s goes to the song before",
       4 * kSecond,
       "p",
       "",
       "1x24000 2x8160 1x24000 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"p on the first song starts it again",
       kSecond,
       "\x1b[D",
       "",
       "1x32160 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"q quits", kSecond, "q", "", "1x8160", {"discard 2400"}},
      {"Q quits", kSecond, "Q", "", "1x8160", {"discard 2400"}},
      {"Ctrl+C quits", kSecond, "\x03", "", "1x8160", {"discard 2400"}},
      // The wait for the rest of a sequence (50 ms, 400 samples) ends with
      // the next block.
      {"Esc quits once nothing follows it", kSecond, "\x1b", "", "1x8640", {"discard 2400"}},
      {"other keys do nothing",
       kSecond,
       "x\r\x1b[A\x1b[1;5C\x1bq",
       "",
       "1x24000 2x40000 3x32000",
       {"drain"}},
      {"Space pauses and resumes where it stopped",
       kSecond,
       " ",
       " ",
       "1x24000 2x40000 3x32000",
       {"pause at 8160", "resume at 8160", "drain"}},
      {"n while paused starts the next song paused",
       kSecond,
       " ",
       "n ",
       "1x8160 2x40000 3x32000",
       {"pause at 8160", "discard 2400", "pause at 8160", "resume at 8160", "drain"}},
      {"Esc while paused quits", kSecond, " ", "\x1b", "1x8160", {"pause at 8160", "discard 2400"}},
      {"q while paused quits", kSecond, " ", "q", "1x8160", {"pause at 8160", "discard 2400"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlayerRun run(kTerminal);
    run.output.at(c.at, [&run, &c] {
      run.terminal.typeKeysSoon(c.key, 0);
      for (const char key : c.whilePaused) run.terminal.typeKeys(std::string(1, key));
    });
    EXPECT_EQ(run.play(), 0);
    EXPECT_EQ(runs(run.output.heard()), c.heard);
    std::vector<std::string> log = run.output.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "open default 8000");
    EXPECT_EQ(log.back(), "close");
    log = std::vector<std::string>(log.begin() + 1, log.end() - 1);
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(run.terminal.takenOver());
    EXPECT_EQ(run.terminal.unreadKeys(), "");
  }
}

// The screen shows what is heard, not what was written: here the device
// holds a whole second.
TEST(LiveSessionTest, TheScreenFollowsWhatIsHeard) {
  PlayerRun run(kTerminal, {.bufferSamples = kSecond});
  std::vector<std::string> seen;
  for (const std::uint64_t second : {1u, 2u, 3u, 4u, 6u, 9u}) {
    run.output.at(second * kSecond + kSecond / 2, [&run, &seen] {
      const std::vector<std::string> rows = screenOf(run.terminal, {40, 12}).rows();
      std::string current;
      for (const std::string& row : rows) {
        if (row.rfind("\u25BA", 0) == 0) current = row.substr(0, 12);
      }
      seen.push_back(rows.back().substr(0, 10) + "| " + current);
    });
  }
  EXPECT_EQ(run.play(), 0);
  const std::vector<std::string> expected = {
      " \u25BA 0:01 | \u25BA 1 Song 1", " \u25BA 0:02 | \u25BA 1 Song 1",
      " \u25BA 0:00 | \u25BA 2 Song 2", " \u25BA 0:01 | \u25BA 2 Song 2",
      " \u25BA 0:03 | \u25BA 2 Song 2", " \u25BA 0:01 | \u25BA 3 Song 3",
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[i]) << i;
}

TEST(LiveSessionTest, ScreenIsTakenRefreshedAtMostTwentyTimesASecondAndHandedBack) {
  PlayerRun run(kTerminal);
  EXPECT_EQ(run.play(), 0);
  const std::vector<std::string>& writes = run.terminal.screenWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.front().rfind(PlayerScreen::enterSequence(), 0), 0u);
  EXPECT_EQ(writes.back(), PlayerScreen::handBackBytes());
  EXPECT_EQ(run.terminal.handBackBytes(), PlayerScreen::handBackBytes());
  // 12 seconds, each bar second shown, at most 20 refreshes a second.
  EXPECT_LE(writes.size(), 12u * LiveSession::kRefreshesPerSecond + 4);
  EXPECT_GE(writes.size(), 12u);
  EXPECT_FALSE(run.terminal.takenOver());
  const PlayerTestTerminal screen = screenOf(run.terminal, {40, 12});
  EXPECT_FALSE(screen.alternateScreen());
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(LiveSessionTest, AResizeRedrawsAtTheNewSize) {
  PlayerRun run(kTerminal);
  run.output.at(2 * kSecond, [&run] { run.terminal.resizeTo({20, 5}); });
  std::vector<std::string> rows;
  run.output.at(2 * kSecond + kSecond / 2, [&run, &rows] {
    // From the last time the screen was drawn whole.
    const std::string& bytes = run.terminal.screenBytes();
    PlayerTestTerminal screen(20, 5);
    screen.scribble();
    screen.feed(bytes.substr(bytes.rfind("\x1b[2J")));
    EXPECT_EQ(screen.error(), "");
    rows = screen.rows();
  });
  EXPECT_EQ(run.play(), 0);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], " Three  Space n p q");
  EXPECT_EQ(rows[1], "\u25BA 1 Song 1      0:03");
  EXPECT_EQ(rows[4].rfind(" \u25BA 0:02 ", 0), 0u) << rows[4];
}

// A stop hands the screen back (the terminal's signal handler does it); once
// continued, the player takes it again and draws it whole.
TEST(LiveSessionTest, AfterAStopTheScreenIsTakenAgain) {
  PlayerRun run(kTerminal);
  std::size_t before = 0;
  run.output.at(2 * kSecond, [&run, &before] {
    before = run.terminal.screenBytes().size();
    run.terminal.stopAndContinue();
  });
  EXPECT_EQ(run.play(), 0);
  const std::string after = run.terminal.screenBytes().substr(before);
  const std::size_t taken = after.find(PlayerScreen::enterSequence());
  ASSERT_NE(taken, std::string::npos);
  EXPECT_EQ(after.find("\x1b[2J", taken), taken + PlayerScreen::enterSequence().size() + 6);
}

TEST(LiveSessionTest, KeysWorkWithoutADisplayWhenOnlyInputIsTheTerminal) {
  PlayerRun run({true, false, true, {80, 25}, false});
  run.typeAt(kSecond, "q");
  EXPECT_EQ(run.play(), 0);
  EXPECT_EQ(runs(run.output.heard()), "1x8160");
  EXPECT_EQ(run.terminal.screenBytes(), "");
  EXPECT_EQ(run.terminal.outputBytes(), "");
  EXPECT_FALSE(run.terminal.takenOver());
}

}  // namespace
}  // namespace quavrix
