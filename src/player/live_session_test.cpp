#include "player/live_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "player/render_to_file.h"
#include "testing/fake_sound_output.h"
#include "testing/memory_terminal.h"
#include "testing/player_test_terminal.h"
#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

constexpr int kRate = 8000;
constexpr std::uint64_t kSecond = kRate;

// A song of `length` samples, each 1000 times the song's number, with one
// note per line every second: line i sounds from second i. What is done to
// it goes to `log`: "seek N".
class CountingStream : public SongStream {
 public:
  CountingStream(int number, std::uint64_t length, std::vector<std::string>& log)
      : number_(number), length_(length), log_(log) {}
  std::size_t render(std::span<std::int16_t> out) override {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - at_));
    std::fill_n(out.begin(), count, static_cast<std::int16_t>(number_ * 1000));
    at_ += count;
    return count;
  }
  std::uint64_t length() const override { return length_; }
  void seek(std::uint64_t sample) override {
    log_.push_back("seek " + std::to_string(sample));
    at_ = std::min(sample, length_);
  }
  TextPosition noteAt(std::uint64_t sample) const override {
    if (sample >= length_) return {};
    return {static_cast<int>(sample / kSecond), 0};
  }

 private:
  int number_;
  std::uint64_t length_;
  std::vector<std::string>& log_;
  std::uint64_t at_ = 0;
};

// Three songs of 3, 5 and 4 seconds, numbered 1 to 3, and a fourth of 20
// seconds that plays only when asked for.
ZzmFile threeSongs() {
  ZzmFile file;
  file.title = "Three";
  for (const int seconds : {3, 5, 4, 20}) {
    ZzmSong song;
    song.number = static_cast<int>(file.songs.size()) + 1;
    song.title = "Song " + std::to_string(song.number);
    song.lines.assign(static_cast<std::size_t>(seconds), "cdefgab");
    file.songs.push_back(song);
  }
  return file;
}

// The heard samples as runs, in thousands: "1x24000 2x800 0.9x480 ...".
std::string runs(const std::vector<std::int16_t>& samples) {
  std::string text;
  for (std::size_t i = 0; i < samples.size();) {
    std::size_t j = i;
    while (j < samples.size() && samples[j] == samples[i]) ++j;
    if (!text.empty()) text += ' ';
    char value[16];
    std::snprintf(value, sizeof value, "%g", samples[i] / 1000.0);
    text += value + std::string("x") + std::to_string(j - i);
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
    // Every stream made, with the tick its song starts at: "make 2 at 21".
    const auto make = [this](const ZzmSong& song, const RenderOptions& render) {
      streams.push_back("make " + std::to_string(song.number) + " at " +
                        std::to_string(render.startTick));
      return std::make_unique<CountingStream>(
          song.number, static_cast<std::uint64_t>(song.lines.size()) * kSecond, streams);
    };
    LiveSession session(file, songs, options, terminal, output, make);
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
  std::vector<std::string> streams;
};

const MemoryTerminal::Setup kNoTerminal{false, false, false, {80, 25}, false};
const MemoryTerminal::Setup kTerminal{true, true, true, {40, 12}, false};
const MemoryTerminal::Setup kWideTerminal{true, true, true, {80, 12}, false};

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
  EXPECT_EQ(run.error, "the sound device \"default\" stopped taking sound");
  EXPECT_FALSE(run.terminal.takenOver());
  EXPECT_FALSE(run.output.isOpen());
  const std::string& screen = run.terminal.screenBytes();
  EXPECT_EQ(screen.substr(screen.size() - PlayerScreen::handBackBytes().size()),
            PlayerScreen::handBackBytes());
}

// Played to its end, the last sound never leaves a device that stopped
// taking it: that is no success either.
TEST(LiveSessionTest, ADeviceThatStallsAtTheEndIsAFailure) {
  PlayerRun run(kTerminal, {.drainStalls = true});
  EXPECT_EQ(run.play({2}), 1);
  EXPECT_EQ(run.error, "the sound device \"default\" stopped taking sound");
  EXPECT_FALSE(run.output.isOpen());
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
      {"Page Down skips as n does",
       kSecond,
       "\x1b[6~",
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
      {"Page Up on the first song starts it again",
       kSecond,
       "\x1b[5~",
       "",
       "1x32160 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"q quits", kSecond, "q", "", "1x8160", {"discard 2400"}},
      {"Q quits", kSecond, "Q", "", "1x8160", {"discard 2400"}},
      {"Ctrl+C quits", kSecond, "\x03", "", "1x8160", {"discard 2400"}},
      // The wait for the rest of a sequence (50 ms, 400 samples) ends with
      // the next block.
      {"Esc quits once nothing follows it", kSecond, "\x1b", "", "1x8640", {"discard 2400"}},
      // Keys reported as CSI u, as kitty and mlterm send them: Esc at once.
      {"Esc as a key report quits at once", kSecond, "\x1b[27u", "", "1x8160", {"discard 2400"}},
      {"q as a key report quits", kSecond, "\x1b[113u", "", "1x8160", {"discard 2400"}},
      {"Shift+n as a key report skips",
       kSecond,
       "\x1b[110;2u",
       "",
       "1x8160 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"Right past the song's end goes to the next song",
       kSecond,
       "\x1b[C",
       "",
       "1x8160 2x40000 3x32000",
       {"discard 2400", "drain"}},
      {"Up past the last song's end ends the playing",
       9 * kSecond,
       "\x1b[A",
       "",
       "1x24000 2x40000 3x8160",
       {"discard 2400"}},
      {"Left before the song's start goes to its start",
       4 * kSecond,
       "\x1b[D",
       "",
       "1x24000 2x48160 3x32000",
       {"discard 2400", "drain"}},
      {"Home goes to the song's start",
       4 * kSecond,
       "\x1b[H",
       "",
       "1x24000 2x48160 3x32000",
       {"discard 2400", "drain"}},
      {"other keys do nothing",
       kSecond,
       "x\r1\x1b[F\x1b[1;5C\x1bq",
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
      seen.push_back(rows.back().substr(0, 12) + "| " + current);
    });
  }
  EXPECT_EQ(run.play(), 0);
  const std::vector<std::string> expected = {
      " \u25BA 0:01.4 | \u25BA 1 Song 1", " \u25BA 0:02.4 | \u25BA 1 Song 1",
      " \u25BA 0:00.4 | \u25BA 2 Song 2", " \u25BA 0:01.4 | \u25BA 2 Song 2",
      " \u25BA 0:03.4 | \u25BA 2 Song 2", " \u25BA 0:01.4 | \u25BA 3 Song 3",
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

// What an earlier program left on (the line-drawing set, shift out, insert
// and origin mode) garbles nothing: the start undoes it before the title.
// The hand-back leaves a blank screen with the cursor home, so that where
// there is no alternate screen the shell's prompt comes at the top.
TEST(LiveSessionTest, TheStartUndoesAnEarlierProgramsModesAndTheEndLeavesABlankScreen) {
  PlayerRun run(kTerminal);
  const PlayerTestTerminal::Garbled garbled{true, true, true, true};
  std::vector<std::string> rows;
  run.output.at(2 * kSecond, [&run, &rows, garbled] {
    PlayerTestTerminal screen(40, 12, garbled);
    screen.feed(run.terminal.screenBytes());
    EXPECT_EQ(screen.error(), "");
    rows = screen.rows();
  });
  EXPECT_EQ(run.play(), 0);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0].rfind(" Three", 0), 0u) << rows[0];

  PlayerTestTerminal screen(40, 12, garbled);
  screen.scribble();
  screen.feed(run.terminal.screenBytes());
  EXPECT_EQ(screen.error(), "");
  EXPECT_EQ(screen.rows(), std::vector<std::string>(12, ""));
  EXPECT_EQ(screen.cursorRow(), 0);
  EXPECT_EQ(screen.cursorColumn(), 0);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_FALSE(screen.alternateScreen());
}

// With the song on standard input the keys come from the terminal itself.
TEST(LiveSessionTest, KeysComeFromTheTerminalWhenStandardInputIsNotIt) {
  PlayerRun run({false, true, true, {40, 12}, false, true});
  run.typeAt(kSecond, "q");
  EXPECT_EQ(run.play(), 0);
  EXPECT_EQ(runs(run.output.heard()), "1x8160");
  EXPECT_FALSE(run.terminal.takenOver());
  EXPECT_FALSE(screenOf(run.terminal, {40, 12}).alternateScreen());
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
  EXPECT_EQ(rows[1], "\u25BA 1 Song 1    0:03.0");
  EXPECT_EQ(rows[4].rfind(" \u25BA 0:02.", 0), 0u) << rows[4];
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

// Songs played in a row start on the grid of the ticks before them, as in a
// WAV file; a song started afresh starts at tick 0, and a seek keeps the
// song's own grid.
TEST(LiveSessionTest, EachSongStartsAtTheTickOfTheSongsPlayedBeforeIt) {
  PlayerRun run(kNoTerminal);
  EXPECT_EQ(run.play(), 0);
  // Seven ticks a line: 21 and 35 ticks.
  EXPECT_EQ(run.streams,
            (std::vector<std::string>{"make 1 at 0", "seek 0", "make 2 at 21", "make 3 at 56"}));

  PlayerRun keys(kTerminal);
  keys.typeAt(4 * kSecond, "n");       // song 3, afresh
  keys.typeAt(6 * kSecond, "\x1b[D");  // 2 s into song 3 and back 5 s: its start
  EXPECT_EQ(keys.play({0, 1, 2}), 0);
  // First the streams that measure each song's length for the display, each
  // at tick 0 and never seeked, then those that play.
  EXPECT_EQ(keys.streams, (std::vector<std::string>{
                              "make 1 at 0", "make 2 at 0", "make 3 at 0", "make 1 at 0", "seek 0",
                              "make 2 at 21", "make 3 at 0", "seek 0", "make 3 at 0", "seek 0"}));
}

// What the device hears of songs in a row is what a rendered file holds,
// sample for sample, note edges and all.
TEST(LiveSessionTest, SongsInARowSoundAsInARenderedFile) {
  const ZzmReadResult read = readZzm("; $SONG 1\ntcq.d3e\n; $SONG 2\nx0t+f\n; $SONG 3\nicg3a!b\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0, 1, 2};
  LiveOptions options;
  options.render.rate = 11025;
  MemoryTerminal terminal(kNoTerminal);
  FakeSoundOutput output({.blockSamples = 333});
  LiveSession session(read.file, songs, options, terminal, output, makeSongStream);
  ASSERT_EQ(session.run(), 0);

  class Samples : public SampleSink {
   public:
    bool write(std::span<const std::int16_t> samples) override {
      all.insert(all.end(), samples.begin(), samples.end());
      return true;
    }
    std::vector<std::int16_t> all;
  } file;
  ASSERT_TRUE(renderSongs(read.file, songs, options.render, file));
  const std::vector<std::int16_t>& expected = file.all;
  EXPECT_EQ(output.heard(), expected);
}

TEST(LiveSessionTest, SeeksMoveWithinTheSong) {
  struct Case {
    std::string name;
    std::string key;
    std::string seek;   // where the stream was sent
    std::string heard;  // as runs, song 4 alone
  };
  // Keys typed 10 s into song 4, read at 80,160 samples heard; the samples
  // are all alike, so the runs tell only how many were heard.
  const std::vector<Case> kCases = {
      {"Right: on 5 s", "\x1b[C", "seek 120160", "4x120000"},
      {"Left: back 5 s", "\x1b[D", "seek 40160", "4x200000"},
      {"Up: on a minute, past the end", "\x1b[A", "", "4x80160"},
      {"Down: back a minute, to the start", "\x1b[B", "seek 0", "4x240160"},
      {"Home: the start", "\x1b[H", "seek 0", "4x240160"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlayerRun run(kTerminal);
    run.typeAt(10 * kSecond, c.key);
    EXPECT_EQ(run.play({3}), 0);
    EXPECT_EQ(runs(run.output.heard()), c.heard);
    std::vector<std::string> seeks;
    for (std::size_t i = 0; i < run.streams.size(); ++i) {
      if (run.streams[i].rfind("seek", 0) == 0) seeks.push_back(run.streams[i]);
    }
    std::vector<std::string> expected = {"seek 0"};
    if (!c.seek.empty()) expected.push_back(c.seek);
    EXPECT_EQ(seeks, expected);
  }
}

// The volume scales what is written after the key; what the device holds
// already plays as it was (2,400 samples here).
TEST(LiveSessionTest, VolumeStartsAsAskedAndMovesInStepsOfTenPercent) {
  PlayerRun run(kWideTerminal);
  run.options.render.volume = 50;
  run.typeAt(kSecond, "0+");
  run.typeAt(2 * kSecond, "99999999");
  std::vector<std::string> shown;
  for (const std::uint64_t at : {kSecond / 2, 3 * kSecond / 2, 5 * kSecond / 2}) {
    run.output.at(at, [&run, &shown] {
      const std::string bar = screenOf(run.terminal, {80, 12}).rows().back();
      shown.push_back(bar.substr(std::min(bar.find("Vol"), bar.size())));
    });
  }
  run.typeAt(3 * kSecond, "q");
  EXPECT_EQ(run.play({3}), 0);
  // Song 4's samples are 4,000: at 50 %, 70 %, then none.
  EXPECT_EQ(runs(run.output.heard()), "2x10560 2.8x8160 0x5280");
  EXPECT_EQ(shown, (std::vector<std::string>{"Vol 50%  Repeat off", "Vol 70%  Repeat off",
                                             "Vol 0%  Repeat off"}));
}

TEST(LiveSessionTest, RepeatCyclesThroughThisSongAllSongsAndOff) {
  PlayerRun run(kWideTerminal);
  std::vector<std::string> shown;
  const auto note = [&run, &shown] {
    const std::string bar = screenOf(run.terminal, {80, 12}).rows().back();
    shown.push_back(bar.substr(std::min(bar.find("Repeat"), bar.size())));
  };
  run.output.at(kSecond / 2, note);
  run.typeAt(kSecond, "l");  // song 1 again and again
  run.output.at(kSecond + kSecond / 2, note);
  run.typeAt(7 * kSecond, "l");  // then song 2, and song 1 after it
  run.output.at(7 * kSecond + kSecond / 2, note);
  run.typeAt(15 * kSecond, "l");  // song 1 once more, then the end
  run.output.at(15 * kSecond + kSecond / 2, note);
  EXPECT_EQ(run.play({0, 1}), 0);
  EXPECT_EQ(runs(run.output.heard()), "1x72000 2x40000 1x24000 2x40000");
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Repeat off", "Repeat song", "Repeat all", "Repeat off"}));
}

// A song without a sample has nothing to repeat: played with this song
// repeated, it gives way to the next, which then plays again and again.
TEST(LiveSessionTest, AnEmptySongIsNotRepeated) {
  PlayerRun run(kWideTerminal);
  run.file.songs[1].lines.clear();
  run.typeAt(kSecond, "l");
  run.typeAt(2 * kSecond, "n");
  run.typeAt(12 * kSecond, "q");
  EXPECT_EQ(run.play({0, 1, 2}), 0);
  EXPECT_EQ(runs(run.output.heard()), "1x16320 3x79840");
}

// Nobody can resume a player whose terminal has gone: it plays on to the
// end rather than wait for a key that never comes.
TEST(LiveSessionTest, TheTerminalLostWhilePausedLetsThePlayingEnd) {
  PlayerRun run(kTerminal);
  run.output.at(kSecond, [&run] {
    run.terminal.typeKeysSoon(" ", 0);
    run.terminal.hangUp();
  });
  EXPECT_EQ(run.play(), 0);
  EXPECT_EQ(runs(run.output.heard()), "1x24000 2x40000 3x32000");
  EXPECT_FALSE(run.terminal.takenOver());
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
