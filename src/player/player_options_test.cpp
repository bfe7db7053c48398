/*
 * Checks the player's command line parser against tables of lines and the results they must give.
 * In the tests of whole lines, each row's words go through one small helper into the parser, and
 * the options or the error that come back are compared with the row. The time of day reader is
 * called directly with single texts. A scoped trace names the row, since a failure would otherwise
 * point only at the shared loop body. The tests share no state, so they run in any order, and a
 * new case is usually just a new row.
 */
#include "player/player_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavrix {
namespace {

// Lets a row's vector stand for the span that the parser takes. The words are views of string
// literals, so they outlive the by-value vector, and the result keeps its file, output, device and
// error in strings of its own.
PlayerOptionsResult parse(std::vector<std::string_view> words) {
  return parsePlayerOptions(words);
}

// Each row also checks what its line leaves out. Members missing at a row's end take the defaults
// in Case, so {"-s", "3", "a.zzm"} expects song 3 and, besides, rate 48000, no raw output, no
// device and volume 100. Changing a parser default therefore means changing it here too.
TEST(PlayerOptionsTest, GoodLines) {
  struct Case {
    std::vector<std::string_view> words;
    PlayerAction action;
    std::string file;
    int song = 0;
    std::string output;
    int rate = 48000;
    bool raw = false;
    std::string device;
    int volume = 100;
  };
  // The rows pair the spellings of one option: "-s3" with "-s" "3", and "--rate=192000" with a
  // separate value. A lone "-" is a file, not an option, and after "--" even "-s" is one. Naming
  // the same action twice is accepted. The rates 8000 and 192000 and the volumes 0 and 100 are the
  // ends of their ranges.
  const Case cases[] = {
      {{"--volume", "0", "a"}, PlayerAction::kPlay, "a", 0, "", 48000, false, "", 0},
      {{"--volume=55", "-o", "x.wav", "a"},
       PlayerAction::kRender,
       "a",
       0,
       "x.wav",
       48000,
       false,
       "",
       55},
      {{"--volume", "100", "a"}, PlayerAction::kPlay, "a", 0, "", 48000, false, "", 100},
      {{"--find-moment", "SONG.ZZM"}, PlayerAction::kFindMoment, "SONG.ZZM"},
      {{"--find-moment=-"}, PlayerAction::kFindMoment, "-"},
      {{"song.zzm"}, PlayerAction::kPlay, "song.zzm"},
      {{"-"}, PlayerAction::kPlay, "-"},
      {{"-s", "3", "a.zzm"}, PlayerAction::kPlay, "a.zzm", 3},
      {{"-s3", "a.zzm"}, PlayerAction::kPlay, "a.zzm", 3},
      {{"a.zzm", "-o", "out.wav"}, PlayerAction::kRender, "a.zzm", 0, "out.wav"},
      {{"-o", "-", "-"}, PlayerAction::kRender, "-", 0, "-"},
      {{"-oout.wav", "a"}, PlayerAction::kRender, "a", 0, "out.wav"},
      {{"--rate", "8000", "--raw", "a"}, PlayerAction::kPlay, "a", 0, "", 8000, true},
      {{"--rate=192000", "a"}, PlayerAction::kPlay, "a", 0, "", 192000},
      {{"-D", "hw:1,0", "a"}, PlayerAction::kPlay, "a", 0, "", 48000, false, "hw:1,0"},
      {{"--info", "a"}, PlayerAction::kInfo, "a"},
      {{"--events", "-s", "2", "a"}, PlayerAction::kEvents, "a", 2},
      {{"--info", "--info", "a"}, PlayerAction::kInfo, "a"},
      {{"--", "-s"}, PlayerAction::kPlay, "-s"},
      {{"--help"}, PlayerAction::kHelp, ""},
      {{"--help", "--bad-but-after"}, PlayerAction::kHelp, ""},
      {{"--version"}, PlayerAction::kVersion, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string_view word : c.words) name += std::string(word) + " ";
    SCOPED_TRACE(name);
    const PlayerOptionsResult result = parse(c.words);
    // Singles out the --help row with a second word, whose line must fail although the table gives
    // it an action. {"--help"} alone has one word and goes on to the checks below. A new row with
    // a valid word beside --help would also land here and be expected to fail.
    if (c.action == PlayerAction::kHelp && c.words.size() > 1) {
      // An unknown option is an error even beside --help.
      EXPECT_FALSE(result.ok());
      continue;
    }
    // An assertion, so the first refused line ends the test, with the parser's own message
    // printed.
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.options.action, c.action);
    EXPECT_EQ(result.options.file, c.file);
    EXPECT_EQ(result.options.song, c.song);
    EXPECT_EQ(result.options.output, c.output);
    EXPECT_EQ(result.options.render.rate, c.rate);
    EXPECT_EQ(result.options.render.raw, c.raw);
    EXPECT_EQ(result.options.device, c.device);
    EXPECT_EQ(result.options.render.volume, c.volume);
  }
}

TEST(PlayerOptionsTest, BadLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> words;
    std::string error;
  };
  // The tail that every error ends with, kept out of the rows and added when comparing.
  const std::string see = " (see quavrix-play --help)";
  // The numbers lie just past the accepted ranges: 7999, 192001, 101. A value may start with a
  // dash, so "-s" "-1" complains of the number, not of an unknown option. "--rate=" has an empty
  // value, while a final "-s" has none, and the two errors differ. 99999999999 is too big for a
  // 32-bit int and must be refused rather than wrap. In a clash, the option named first isn't
  // always the later one: "--events --info" names --info first, but "--find-moment a --moment"
  // names --find-moment first.
  const Case cases[] = {
      {{}, "no file named"},
      {{"--loud", "a"}, "unknown option '--loud'"},
      {{"-x", "a"}, "unknown option '-x'"},
      {{"-rawx", "a"}, "unknown option '-rawx'"},
      {{"--raw=1", "a"}, "option '--raw' takes no value"},
      {{"a", "b"}, "more than one file: 'a' and 'b'"},
      {{"a", "-s"}, "option '-s' needs a value"},
      {{"-s", "0", "a"}, "-s needs a song number from 1, not '0'"},
      {{"-s", "x", "a"}, "-s needs a song number from 1, not 'x'"},
      {{"-s", "-1", "a"}, "-s needs a song number from 1, not '-1'"},
      {{"-s", "99999999999", "a"}, "-s needs a song number from 1, not '99999999999'"},
      {{"--rate", "7999", "a"}, "--rate needs a rate from 8000 to 192000 Hz, not '7999'"},
      {{"--rate", "192001", "a"}, "--rate needs a rate from 8000 to 192000 Hz, not '192001'"},
      {{"--rate", "44.1k", "a"}, "--rate needs a rate from 8000 to 192000 Hz, not '44.1k'"},
      {{"--rate=", "a"}, "--rate needs a rate from 8000 to 192000 Hz, not ''"},
      {{"-o", "", "a"}, "-o needs a file name"},
      {{"-o", "x.wav", "--info", "a"}, "--info cannot go with -o"},
      {{"--events", "--info", "a"}, "--info cannot go with --events"},
      {{"--moment", "24:00:00.00"}, "--moment needs a time of day HH:MM:SS.hh, not '24:00:00.00'"},
      {{"--moment", "12:00:00.00", "a"}, "--moment stands in place of a file; 'a' is one too many"},
      {{"--volume", "101", "a"}, "--volume needs a percent from 0 to 100, not '101'"},
      {{"--volume", "-5", "a"}, "--volume needs a percent from 0 to 100, not '-5'"},
      {{"--volume", "50%", "a"}, "--volume needs a percent from 0 to 100, not '50%'"},
      {{"--find-moment", "a", "b"}, "more than one file: 'a' and 'b'"},
      {{"b", "--find-moment", "a"}, "more than one file: 'b' and 'a'"},
      {{"--find-moment", "a", "--info"}, "--info cannot go with --find-moment"},
      {{"--find-moment", "a", "--moment", "12:00:00"}, "--find-moment cannot go with --moment"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string_view word : c.words) name += std::string(word) + " ";
    SCOPED_TRACE(name);
    const PlayerOptionsResult result = parse(c.words);
    // Compares the whole text, so any change of wording in the parser has to be made here as well.
    EXPECT_EQ(result.error, c.error + see);
  }
}

TEST(PlayerOptionsTest, TheOutputsFormat) {
  struct Case {
    std::vector<std::string_view> words;
    PlayerAction action;
    SoundFormat format;
    // Empty when the line names no quality, which differs from a quality of 0.
    std::optional<int> quality;
  };
  // The output's ending picks the format in either case of letters; an ending such as .aiff, or
  // standard output, gives WAV. With --moment, a .zzm output means the song file, unless --format
  // is given: then the same name is rendered to.
  const Case cases[] = {
      {{"-o", "x.wav", "a"}, PlayerAction::kRender, SoundFormat::kWav, std::nullopt},
      {{"-o", "x.Flac", "a"}, PlayerAction::kRender, SoundFormat::kFlac, std::nullopt},
      {{"-o", "x.OGG", "--quality", "0", "a"}, PlayerAction::kRender, SoundFormat::kVorbis, 0},
      {{"-o", "x.opus", "--quality=10", "a"}, PlayerAction::kRender, SoundFormat::kOpus, 10},
      {{"-o", "x.mp3", "a"}, PlayerAction::kRender, SoundFormat::kMp3, std::nullopt},
      {{"-o", "x.aiff", "a"}, PlayerAction::kRender, SoundFormat::kWav, std::nullopt},
      {{"-o", "-", "a"}, PlayerAction::kRender, SoundFormat::kWav, std::nullopt},
      // --format wins over the name.
      {{"--format", "mp3", "-o", "x.wav", "a"},
       PlayerAction::kRender,
       SoundFormat::kMp3,
       std::nullopt},
      {{"-o", "-", "--format=flac", "a"}, PlayerAction::kRender, SoundFormat::kFlac, std::nullopt},
      {{"--rate", "8000", "-o", "x.opus", "a"},
       PlayerAction::kRender,
       SoundFormat::kOpus,
       std::nullopt},
      {{"--moment", "1:02:03", "-o", "X.ZZM"},
       PlayerAction::kSongFile,
       SoundFormat::kWav,
       std::nullopt},
      {{"--moment", "1:02:03", "-o", "x.zzm", "--format", "ogg"},
       PlayerAction::kRender,
       SoundFormat::kVorbis,
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string_view word : c.words) name += std::string(word) + " ";
    SCOPED_TRACE(name);
    const PlayerOptionsResult result = parse(c.words);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.options.action, c.action);
    EXPECT_EQ(result.options.format, c.format);
    EXPECT_EQ(result.options.quality, c.quality);
  }

  const std::string see = " (see quavrix-play --help)";
  // Rates are checked against the chosen format: 44100 lies within the general range, yet opus
  // refuses it. Unlike a file's ending, the value of --format must be in small letters, so 'Ogg'
  // fails where x.OGG passes.
  const std::pair<std::vector<std::string_view>, std::string> refused[] = {
      {{"--rate", "44100", "-o", "x.opus", "a"},
       "opus takes the rates 8000, 12000, 16000, 24000 or 48000 Hz, not 44100"},
      {{"--rate", "22050", "--format", "opus", "-o", "-", "a"},
       "opus takes the rates 8000, 12000, 16000, 24000 or 48000 Hz, not 22050"},
      {{"--rate", "96000", "-o", "x.mp3", "a"},
       "mp3 takes the rates 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz, "
       "not 96000"},
      {{"--quality", "3", "-o", "x.wav", "a"},
       "--quality is for ogg, opus and mp3; wav keeps every sample"},
      {{"--quality", "3", "-o", "x.FLAC", "a"},
       "--quality is for ogg, opus and mp3; flac keeps every sample"},
      {{"--quality", "-1", "-o", "x.ogg", "a"}, "--quality needs a quality from 0 to 10, not '-1'"},
      {{"--quality", "5", "a"}, "--quality goes with -o"},
      {{"--format", "ogg", "--info", "a"}, "--format goes with -o"},
      {{"--format", "Ogg", "-o", "-", "a"},
       "--format needs wav, flac, ogg, opus or mp3, not 'Ogg'"},
      {{"-o", "x.zzm", "a"}, "-o 'x.zzm' writes the song file of a --moment"},
  };
  for (const auto& [words, error] : refused) {
    SCOPED_TRACE(error);
    EXPECT_EQ(parse(words).error, error + see);
  }
}

TEST(PlayerOptionsTest, Moments) {
  struct Case {
    std::string text;
    bool good;
    TimeOfDay time;
  };
  // A single digit after the point counts tenths, so "9:05:01.5" gives 50 hundredths, not 5. Only
  // the hours may have one digit: "12:0:00.00" is refused. So are a sign, a trailing space, a
  // point with nothing after it and a third decimal.
  const Case cases[] = {
      {"12:34:56.78", true, {12, 34, 56, 78}},
      {"00:00:00.00", true, {0, 0, 0, 0}},
      {"23:59:59.99", true, {23, 59, 59, 99}},
      {"9:05:01.5", true, {9, 5, 1, 50}},
      {"09:05:01", true, {9, 5, 1, 0}},
      {"24:00:00.00", false, {}},
      {"12:60:00.00", false, {}},
      {"12:00:60.00", false, {}},
      {"12:00:00.100", false, {}},
      {"12:00:00.", false, {}},
      {"12:0:00.00", false, {}},
      {"12:00", false, {}},
      {"noon", false, {}},
      {"", false, {}},
      {"+1:00:00.00", false, {}},
      {"12:00:00.00 ", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TimeOfDay> time = parseMoment(c.text);
    ASSERT_EQ(time.has_value(), c.good);
    // Rows that expect nothing end here, before the empty optional would be dereferenced.
    if (!time) continue;
    EXPECT_EQ(time->hours, c.time.hours);
    EXPECT_EQ(time->minutes, c.time.minutes);
    EXPECT_EQ(time->seconds, c.time.seconds);
    EXPECT_EQ(time->hundredths, c.time.hundredths);
  }
}

}  // namespace
}  // namespace quavrix
