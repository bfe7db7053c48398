// quavrix-play as a user runs it: exit statuses and the one line each
// failure writes, rendered files in each format complete or not there at all
// (after a full disk or a signal too), standard input and output.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player/moment_song.h"
#include "player/speaker.h"
#include "testing/decoded_sound.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

// POSIX leaves it to the program to declare this variable. It stands outside the namespaces
// because inside one it would name a different variable from the C library's.
extern char** environ;

namespace quavrix {
namespace {

using testsupport::DecodedSound;
using testsupport::decodeSound;
using testsupport::Likeness;
using testsupport::likeness;
using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

// Song 1 is seven notes of 8 ticks, 56 in all. Song 2 is a rest of 1 tick and a note of 256, 257
// in all. The sample counts expected below are built from these two sums, so a change here changes
// them too.
const std::string kSong =
    "; $TITLE Test\r\n; $SONG 1\r\nqcdefgab\r\n; $SONG ENDS\r\n; $SONG 2\r\nx3c\r\n; $SONG "
    "ENDS\r\n";

// Runs the player to its end in the directory and hands back status, output and error unchecked,
// so that each test decides what counts as success.
ProgramResult play(const TempDir& dir, std::vector<std::string> arguments, std::string input = "") {
  ProgramRun run{.directory = dir.path(), .input = std::move(input)};
  run.arguments = std::move(arguments);
  run.program = testsupport::playerPath();
  return runProgram(run);
}

TEST(ProgramPlayerTest, FailuresGiveOneLineAndTheirStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;  // the whole of standard error
    int status;
  };
  // Status 1 is for a file that cannot be read or written or lacks what was asked for, status 2
  // for a wrong command line, whose message also points to --help. The last case has both faults
  // and expects 2: the arguments are checked before the song file is opened.
  const Case cases[] = {
      {"a missing file",
       {"--info", "missing.zzm"},
       "quavrix-play: missing.zzm: No such file or directory\n",
       1},
      {"a directory", {"--info", "sub"}, "quavrix-play: sub: Is a directory\n", 1},
      {"a NUL byte",
       {"--events", "nul.zzm"},
       "quavrix-play: nul.zzm: line 3: a NUL byte, not a ZZM file\n",
       1},
      {"an empty file",
       {"--info", "empty.zzm"},
       "quavrix-play: empty.zzm: no song in it, not a ZZM file\n",
       1},
      {"over 1 MiB",
       {"-o", "out.wav", "large.zzm"},
       "quavrix-play: large.zzm: larger than 1 MiB, not a ZZM file\n",
       1},
      {"no song 3", {"-s", "3", "--info", "song.zzm"}, "quavrix-play: song.zzm: no song 3\n", 1},
      {"no song 3 to write",
       {"-s", "3", "-o", "out.wav", "song.zzm"},
       "quavrix-play: song.zzm: no song 3\n",
       1},
      {"a WAV file in a missing directory",
       {"-o", "nowhere/out.wav", "song.zzm"},
       "quavrix-play: nowhere/out.wav: No such file or directory\n",
       1},
      {"a WAV file onto a directory",
       {"-o", "sub", "song.zzm"},
       "quavrix-play: sub: Is a directory\n",
       1},
      {"an unknown option",
       {"--loud", "song.zzm"},
       "quavrix-play: unknown option '--loud' (see quavrix-play --help)\n",
       2},
      {"a rate out of range",
       {"--rate", "4000", "song.zzm"},
       "quavrix-play: --rate needs a rate from 8000 to 192000 Hz, not '4000' (see quavrix-play "
       "--help)\n",
       2},
      {"a moment that is no time of day",
       {"--moment", "25:00:00.00"},
       "quavrix-play: --moment needs a time of day HH:MM:SS.hh, not '25:00:00.00' (see "
       "quavrix-play --help)\n",
       2},
      {"no file", {}, "quavrix-play: no file named (see quavrix-play --help)\n", 2},
      {"a rate Opus cannot take",
       {"--rate", "44100", "-o", "out.OPUS", "song.zzm"},
       "quavrix-play: opus takes the rates 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 (see "
       "quavrix-play --help)\n",
       2},
      {"a quality for WAV",
       {"--quality", "5", "-o", "out.wav", "song.zzm"},
       "quavrix-play: --quality is for ogg, opus and mp3; wav keeps every sample (see "
       "quavrix-play --help)\n",
       2},
      {"a quality for FLAC",
       {"--quality", "5", "--format", "flac", "-o", "-", "song.zzm"},
       "quavrix-play: --quality is for ogg, opus and mp3; flac keeps every sample (see "
       "quavrix-play --help)\n",
       2},
      {"a quality past 10",
       {"--quality", "11", "-o", "out.ogg", "song.zzm"},
       "quavrix-play: --quality needs a quality from 0 to 10, not '11' (see quavrix-play "
       "--help)\n",
       2},
      {"an unknown format",
       {"--format", "aiff", "-o", "-", "song.zzm"},
       "quavrix-play: --format needs wav, flac, ogg, opus or mp3, not 'aiff' (see quavrix-play "
       "--help)\n",
       2},
      {"a song file without a moment",
       {"-o", "new.ZZM", "song.zzm"},
       "quavrix-play: -o 'new.ZZM' writes the song file of a --moment (see quavrix-play "
       "--help)\n",
       2},
      {"the input file as the output",
       {"--format", "wav", "-o", "song.zzm", "song.zzm"},
       "quavrix-play: song.zzm: is the song file being read; name another file\n",
       1},
      {"a link to the input file as the output",
       {"-o", "link.wav", "song.zzm"},
       "quavrix-play: link.wav: is the song file being read; name another file\n",
       1},
      {"a directory that takes no file",
       {"-o", "/sys/out.wav", "song.zzm"},
       "quavrix-play: /sys/out.wav: cannot make a file in the directory '/sys': Permission "
       "denied\n",
       1},
      {"bad usage before a missing file",
       {"-s", "x", "missing.zzm"},
       "quavrix-play: -s needs a song number from 1, not 'x' (see quavrix-play --help)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new directory, so nothing one run leaves behind can change the next one's
    // messages or listing.
    TempDir dir;
    dir.write("song.zzm", kSong);
    dir.write("nul.zzm", std::string("; $SONG 1\nabc\nd\0e\n", 17));
    dir.write("empty.zzm", "");
    // One byte past the limit of 1024 * 1024, the smallest file that must be refused.
    dir.write("large.zzm", std::string(1024 * 1024 + 1, 'c'));
    dir.makeDirectory("sub");
    // The link leads to the song file under another name, so the player can't tell that input and
    // output are one file by comparing names.
    ASSERT_EQ(::symlink("song.zzm", (dir / "link.wav").c_str()), 0);
    const std::string before = dir.listing();
    const ProgramResult result = play(dir, c.arguments);
    // Matters most where the output names the input: opening it for writing before the check would
    // already have emptied the song.
    EXPECT_EQ(dir.read("song.zzm"), kSong);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(dir.listing(), before);
  }
}

TEST(ProgramPlayerTest, NoSoundDeviceNamesTheDeviceFirst) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  const ProgramResult result = play(dir, {"-D", "no-such-device-here", "song.zzm"});
  EXPECT_EQ(result.exitStatus, 1);
  // Only the start is compared, because the cause after the colon is the sound system's own text
  // and may differ between machines.
  EXPECT_EQ(result.error.rfind(
                "quavrix-play: the sound device \"no-such-device-here\" cannot be opened: ", 0),
            0u)
      << result.error;
  EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1);
  EXPECT_EQ(result.output, "");
}

TEST(ProgramPlayerTest, HelpVersionInfoAndEvents) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  const ProgramResult help = play(dir, {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.rfind("Usage: quavrix-play [options] FILE\n", 0), 0u);
  EXPECT_EQ(help.error, "");
  const ProgramResult version = play(dir, {"--version"});
  EXPECT_EQ(version.output, "quavrix-play 1.0\n");
  EXPECT_EQ(version.exitStatus, 0);

  const ProgramResult events = play(dir, {"--events", "song.zzm"});
  // Each event is a note number and its ticks, with 0 as the note number of a rest. A length of
  // 256 ticks is written as 0, so "48:0" is the long note of song 2.
  EXPECT_EQ(events.output, "song 1: 48:8 50:8 52:8 53:8 55:8 57:8 59:8\nsong 2: 0:1 48:0\n");
  EXPECT_EQ(events.exitStatus, 0);
  // Standard input, in another layout.
  const ProgramResult piped = play(dir, {"--events", "-s", "2", "-"}, "x3c\n");
  EXPECT_EQ(piped.error, "quavrix-play: standard input: no song 2\n");
  // Text without any song marks is taken as one song with number 1, which is why asking the same
  // input for song 2 failed above.
  const ProgramResult input = play(dir, {"--events", "-"}, "x3c\n");
  EXPECT_EQ(input.output, "song 1: 0:1 48:0\n");
  EXPECT_EQ(input.exitStatus, 0);

  const ProgramResult info = play(dir, {"--info", "-s", "2", "song.zzm"});
  EXPECT_EQ(info.exitStatus, 0);
  EXPECT_EQ(info.output,
            "title: Test\n"
            "song  title  notes  drums  rests  ticks  seconds  longest note                  "
            "warnings\n"
            "   2  -          1      0      1    257   14.116  256 ticks at line 6 column 3  1\n"
            "song 2: 1 note lasts 256 ticks: 1 on line 6 after the 3 at column 2\n");
}

// Reads four bytes with the lowest first, whatever the byte order of the machine: 10 27 00 00 in
// hex gives 0x2710, or 10000. The caller must make sure that four bytes are there.
std::uint32_t read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Counts i from 3 down to 0, testing before the decrement so that the unsigned index never wraps
  // inside the loop. Without the cast, a byte of 0x80 or more could be negative as a char and set
  // all the bits above it.
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(ProgramPlayerTest, WavFilesAndStandardOutput) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  dir.write("old.wav", "an older file");
  ASSERT_EQ(::chmod((dir / "old.wav").c_str(), 0600), 0);
  const ProgramResult file = play(dir, {"-o", "old.wav", "--rate", "22050", "song.zzm"});
  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(dir.listing(), "old.wav song.zzm");
  const std::string wav = dir.read("old.wav");
  // Both songs follow each other without a gap, so the length is taken once at tick 313, about
  // 17.2 s, rather than summed from two rounded lengths.
  const std::uint64_t samples = sampleAtTick(56 + 257, 22050);
  const DecodedSound sound = decodeSound(wav);
  EXPECT_EQ(sound.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(sound.rate, 22050);
  EXPECT_EQ(sound.samples.size(), samples);
  EXPECT_EQ(sound.title, "Test");
  // The RIFF size field at offset 4 counts the bytes after itself, so it is the file's size less
  // the 8 bytes of the tag and the field.
  EXPECT_EQ(read32(wav, 4), wav.size() - 8);
  // An older file keeps its mode.
  struct stat status {};
  ASSERT_EQ(::stat((dir / "old.wav").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // The header made beforehand for standard output: the same bytes.
  const ProgramResult piped = play(dir, {"-o", "-", "--rate", "22050", "-"}, kSong);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.error, "");
  // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole sound files, as
  // EXPECT_EQ would.
  EXPECT_TRUE(piped.output == wav);

  // A device takes the bytes as they come, with no file made beside it.
  const ProgramResult device = play(dir, {"-o", "/dev/null", "song.zzm"});
  EXPECT_EQ(device.exitStatus, 0);
  EXPECT_EQ(device.error, "");
  EXPECT_EQ(dir.listing(), "old.wav song.zzm");

  // A new file as the program made it by name: 0666 less the umask of the
  // run. Through a link, the file the link names, the link kept.
  ASSERT_EQ(::symlink("two.wav", (dir / "link.wav").c_str()), 0);
  // The link leads nowhere until this run, since two.wav doesn't exist yet; the player has to make
  // the target and not replace the link.
  const ProgramResult one = play(dir, {"-o", "link.wav", "-s", "2", "--raw", "song.zzm"});
  EXPECT_EQ(one.exitStatus, 0);
  // (The listing names a link by the file it leads to.)
  EXPECT_EQ(dir.listing(), "old.wav song.zzm two.wav");
  struct stat link {};
  // lstat looks at the link itself, where stat would follow it and report the new file.
  ASSERT_EQ(::lstat((dir / "link.wav").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::stat((dir / "two.wav").c_str(), &status), 0);
  // 0666 less 0022 is 0644; the run must have the umask 0022 for this to hold.
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~0022u);
  const DecodedSound two = decodeSound(dir.read("two.wav"));
  EXPECT_EQ(two.samples.size(), sampleAtTick(257, 48000));
  EXPECT_EQ(two.title, "Test: song 2");
}

TEST(ProgramPlayerTest, EachFormatReadsBackAsTheSong) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  ASSERT_EQ(play(dir, {"-o", "song.wav", "song.zzm"}).exitStatus, 0);
  const DecodedSound wav = decodeSound(dir.read("song.wav"));
  ASSERT_EQ(wav.samples.size(), sampleAtTick(56 + 257, 48000));
  struct Case {
    const char* name;
    int code;
    // 960 samples are one Opus frame of 20 ms at 48 kHz, and 1152 are one MP3 frame. The other two
    // must give the exact length.
    std::size_t pad;  // the samples the codec may add or drop at the ends
  };
  // The upper-case FLAC name also shows that the format is chosen by the ending whatever its case.
  const Case cases[] = {
      {"song.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
      {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
      {"song.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 960},
      {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = play(dir, {"-o", c.name, "song.zzm"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.error, "");
    const std::string bytes = dir.read(c.name);
    const DecodedSound sound = decodeSound(bytes);
    ASSERT_EQ(sound.error, "");
    EXPECT_EQ(sound.format, c.code);
    EXPECT_EQ(sound.rate, 48000);
    EXPECT_EQ(sound.title, "Test");
    // FLAC loses nothing, so its samples must equal the WAV's one by one. Vorbis has no padding
    // either but changes the samples, so it takes the looser checks below.
    if (c.pad == 0 && (c.code & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
      EXPECT_TRUE(sound.samples == wav.samples);
    } else {
      EXPECT_LE(
          std::abs(static_cast<long>(sound.samples.size()) - static_cast<long>(wav.samples.size())),
          static_cast<long>(c.pad));
      // A short song of bright tones: a fifth of the WAV at most (a quavrix
      // song's share is measured by bench/render_formats.sh).
      EXPECT_LT(bytes.size(), 2 * wav.samples.size() / 5);
      // And the song's sound, not silence or another buffer: as loud as the
      // WAV, and the same shape once lined up past the codec's delay.
      const Likeness like = likeness(sound.samples, wav.samples, 2048);
      // Both checks are needed: silence fails the loudness, while other notes played equally loud
      // pass it and fail the correlation.
      EXPECT_NEAR(like.loudness, 1, 0.3);
      EXPECT_GT(like.correlation, 0.8) << "at a lag of " << like.lag;
    }
  }

  // --format where the name does not say, through a pipe.
  for (const char* format : {"flac", "ogg", "opus"}) {
    SCOPED_TRACE(format);
    const ProgramResult piped = play(dir, {"--format", format, "-o", "-", "-s", "1", "-"}, kSong);
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.error, "");
    const DecodedSound sound = decodeSound(piped.output);
    EXPECT_EQ(sound.title, "Test: song 1");
    if (std::string(format) == "flac") {
      // Song 1 comes first in the WAV of the whole file, so rendered alone it must equal the WAV's
      // samples up to tick 56.
      EXPECT_TRUE(sound.samples ==
                  std::vector<std::int16_t>(
                      wav.samples.begin(),
                      wav.samples.begin() + static_cast<std::ptrdiff_t>(sampleAtTick(56, 48000))));
    } else {
      EXPECT_NEAR(static_cast<double>(sound.samples.size()),
                  static_cast<double>(sampleAtTick(56, 48000)), 960);
    }
  }
  // Standard output onto a file is a file: MP3 goes there too, with what
  // follows it after it.
  const std::string command = "cd " + dir.path() + " && { " + testsupport::playerPath() +
                              " --format mp3 -o - song.zzm; echo end; } > out.mp3";
  // The player and echo share one open file and its position. If the player left the position
  // anywhere but at the end of its data, "end" would overwrite part of the MP3. The status is that
  // of echo, so a failed render shows only in the comparison with song.mp3.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string mp3File = dir.read("out.mp3");
  ASSERT_GT(mp3File.size(), 4u);
  EXPECT_EQ(mp3File.substr(mp3File.size() - 4), "end\n");
  EXPECT_TRUE(mp3File.substr(0, mp3File.size() - 4) == dir.read("song.mp3"));
  // Removed so that the listing at the end shows whether the refused run below made a file.
  ASSERT_EQ(::unlink((dir / "out.mp3").c_str()), 0);
  const ProgramResult mp3 = play(dir, {"--format", "mp3", "-o", "-", "song.zzm"});
  EXPECT_EQ(mp3.exitStatus, 1);
  EXPECT_EQ(mp3.error,
            "quavrix-play: standard output: an MP3 file cannot go to a pipe or device; write it "
            "to a file\n");
  EXPECT_EQ(dir.listing(), "song.FLAC song.mp3 song.ogg song.opus song.wav song.zzm");
}

TEST(ProgramPlayerTest, AMomentsSongFileAsQuavrixWritesIt) {
  TempDir dir;
  // No program is named, so the runner's default is started instead of the player. It takes the
  // name "made" from its input and writes MADE.ZZM, which serves as the reference for the same
  // time of day.
  ProgramRun run{.directory = dir.path(), .input = "made\r", .clock = "12:34:56.78"};
  ASSERT_EQ(runProgram(run).exitStatus, 0);
  const std::string made = dir.read("MADE.ZZM");
  ASSERT_FALSE(made.empty());
  const ProgramResult result = play(dir, {"--moment", "12:34:56.78", "-o", "again.Zzm"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(dir.read("again.Zzm") == made);
  // --format makes it sound again.
  const ProgramResult sound =
      play(dir, {"--moment", "12:34:56.78", "-s", "1", "--format", "ogg", "-o", "x.zzm"});
  EXPECT_EQ(sound.exitStatus, 0);
  EXPECT_EQ(decodeSound(dir.read("x.zzm")).format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

TEST(ProgramPlayerTest, AReaderThatWentAwayIsAFailedWrite) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-o", "-", "song.zzm"},
        std::vector<std::string>{"--events", "song.zzm"}}) {
    SCOPED_TRACE(arguments[0]);
    TempDir dir;
    dir.write("song.zzm", kSong);
    ProgramRun run{.directory = dir.path(), .outputClosedPipe = true};
    run.arguments = arguments;
    run.program = testsupport::playerPath();
    const ProgramResult result = runProgram(run);
    // Dying of SIGPIPE would end the run without a message; the player has to outlive the signal,
    // see the failed write and report it.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.error, "quavrix-play: standard output: Broken pipe\n");
    EXPECT_EQ(dir.listing(), "song.zzm");
  }
}

TEST(ProgramPlayerTest, NoWavBytesOntoATerminal) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  testsupport::TmuxSession session("cd " + dir.path() + " && " + testsupport::playerPath() +
                                   " -o - song.zzm; echo $? > status; : > ended; exec sleep 600");
  // The shell writes the status before it makes "ended", so once that file exists the status can
  // be read whole. The sleep keeps the pane open for reading its rows.
  ASSERT_TRUE(
      session.waitFor([&](const std::vector<std::string>&) { return dir.exists("ended"); }));
  EXPECT_EQ(session.rows().at(0),
            "quavrix-play: standard output: is a terminal; redirect it to a file or a program");
  EXPECT_EQ(session.rows().at(1), "");
  EXPECT_EQ(dir.read("status"), "1\n");
  EXPECT_EQ(dir.listing(), "ended song.zzm status");
}

TEST(ProgramPlayerTest, AFullDiskLeavesNoFile) {
  for (const char* name : {"out.wav", "out.flac"}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(name) + (existing ? " over an older file" : " a new file"));
      TempDir dir;
      dir.write("song.zzm", kSong);
      if (existing) dir.write(name, "an older file");
      const std::string before = dir.listing();
      // The limit makes a write fail partway, as a full disk does. name[4] is the "w" of "out.wav"
      // or the "f" of "out.flac"; FLAC gets the lower limit because its smaller file might
      // otherwise fit. The WAV would need about 1.65 MB.
      ProgramRun run{.directory = dir.path(), .fileSizeLimit = name[4] == 'w' ? 100000 : 10000};
      run.arguments = {"-o", name, "song.zzm"};
      run.program = testsupport::playerPath();
      const ProgramResult result = runProgram(run);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.error, "quavrix-play: " + std::string(name) + ": File too large\n");
      EXPECT_EQ(dir.listing(), before);
      EXPECT_EQ(dir.read(name), existing ? "an older file" : "");
    }
  }
}

// A song of some four hours, 256-tick notes, in `lines` lines.
std::string longSong(int lines) {
  // The "3" makes each note 256 ticks long, so a line is 127 * 256 = 32512 ticks, just under 30
  // minutes. Little text thus gives a long render.
  std::string line = "3";
  for (int i = 0; i < 127; ++i) line += "c";
  std::string song;
  for (int i = 0; i < lines; ++i) song += line + "\n";
  return song;
}

// Starts the player on a song of some four hours at 192 kHz, writing
// `output`, and waits until its unfinished file holds some bytes.
class RunningRender {
 public:
  // Keeps a reference to the directory, which must outlive this object. Declared after the
  // TempDir, it is destroyed first, so the player is gone before its directory is.
  RunningRender(const TempDir& dir, std::string output) : dir_(dir), output_(std::move(output)) {
    dir.write("long.zzm", longSong(6));
    const std::string program = testsupport::playerPath();
    std::vector<std::string> words = {program, "--rate",      "192000",
                                      "-o",    dir / output_, dir / "long.zzm"};
    const std::vector<char*> argv = testsupport::execWords(words);
    // Every signal at its default, whatever the test's own process has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    // A signal ignored in the parent stays ignored across exec. Under a runner that ignores
    // SIGHUP, say, the player could live on after it, and stopWith would wait for the render's
    // end.
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals are inherited too, and one that stays blocked would never reach the player.
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the spawn would disregard both sets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // SIGQUIT and SIGXCPU dump core by default, and the player runs in the
    // test's own directory: with no core limit the spawn inherits, a core
    // file would land there. posix_spawn sets no limits, so the test's
    // process lowers its own for the spawn and puts it back after.
    rlimit core{};
    const bool limited = getrlimit(RLIMIT_CORE, &core) == 0;
    if (limited) {
      // Only the soft limit drops to 0. The hard limit stays as it was, because a process without
      // privileges could not raise it again afterwards.
      const rlimit noCore{0, core.rlim_max};
      setrlimit(RLIMIT_CORE, &noCore);
    }
    // posix_spawn returns its error number, and the pid is not to be relied on after a failure,
    // hence the reset to -1 that started() tests.
    if (posix_spawn(&pid_, program.c_str(), nullptr, &attributes, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    if (limited) setrlimit(RLIMIT_CORE, &core);
    posix_spawnattr_destroy(&attributes);
  }
  ~RunningRender() {
    // The check is vital: kill with a pid of -1 would signal every process the user may signal.
    // SIGKILL cannot be caught, so the wait that follows comes to an end and leaves no zombie.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Returns whether the unfinished file reached 100 kB within 60 s.
  bool waitForWriting() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Until it is complete, the output is a hidden file beside its final name: for out.wav, one
    // whose name starts with ".out.wav.".
    const std::string prefix = "." + output_ + ".";
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        std::error_code error;
        if (name.rfind(prefix, 0) == 0 && entry.file_size(error) > 100000) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Sends `signal`. Returns the signal that ended the player, or -1.
  int stopWith(int signal) {
    // Call this only after started() has returned true, and once: pid_ is -1 otherwise.
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Once waited for, the pid may go to another process, so the destructor must not signal it.
    pid_ = -1;
    // An ordinary exit gives -1 whatever its status. A player that catches SIGTERM to remove its
    // file must therefore still die of SIGTERM, as a shell or a script expects, to pass.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }

  bool started() const { return pid_ > 0; }

  // Returns the player's line of /proc's limits for core files.
  std::string coreLimit() const {
    // Works only while the player runs: after stopWith the pid is -1, the file cannot be opened
    // and the result is empty.
    std::ifstream limits("/proc/" + std::to_string(pid_) + "/limits");
    for (std::string line; std::getline(limits, line);) {
      if (line.rfind("Max core file size", 0) == 0) return line;
    }
    return "";
  }

 private:
  const TempDir& dir_;
  std::string output_;
  pid_t pid_ = -1;
};

TEST(ProgramPlayerTest, ASignalWhileWritingLeavesNoFile) {
  struct Case {
    int signal;
    const char* output;
    bool existing;
  };
  std::vector<Case> cases;
  // Each of these ends a process by default, so one the player doesn't handle would leave the
  // unfinished file behind.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGPIPE}) {
    cases.push_back({signal, "out.wav", false});
  }
  for (const int signal : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) {
    cases.push_back({signal, "out.flac", true});
  }
  cases.push_back({SIGTERM, "out.wav", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + ", " + c.output +
                 (c.existing ? ", over an older file" : ""));
    TempDir dir;
    if (c.existing) dir.write(c.output, "an older file");
    RunningRender render(dir, c.output);
    ASSERT_TRUE(render.started());
    ASSERT_TRUE(render.waitForWriting());
    // The first number is the soft limit, and the space after it rules out a longer number that
    // starts with 0. It is read before the signal, while the process still exists.
    EXPECT_TRUE(render.coreLimit().starts_with("Max core file size        0 "))
        << render.coreLimit();
    EXPECT_EQ(render.stopWith(c.signal), c.signal);
    EXPECT_EQ(dir.listing(), c.existing ? "long.zzm " + std::string(c.output) : "long.zzm");
    // Reading a file that isn't there gives an empty string, so this also holds for the cases that
    // must leave no output.
    EXPECT_EQ(dir.read(c.output), c.existing ? "an older file" : "");
  }
}

TEST(ProgramPlayerTest, AProgressLineOnATerminalOnly) {
  TempDir dir;
  dir.write("long.zzm", longSong(2));
  testsupport::TmuxSession session("cd " + dir.path() + " && " + testsupport::playerPath() +
                                   " -o out.flac long.zzm; echo $? > status; : > ended; exec "
                                   "sleep 600");
  std::string seen;
  // The row is kept from inside the wait, because the line changes as the render goes on and is
  // erased at its end; reading the rows again afterwards could find it gone.
  ASSERT_TRUE(session.waitFor([&](const std::vector<std::string>& rows) {
    if (rows.at(0).find("written, about") == std::string::npos) return false;
    seen = rows.at(0);
    return true;
  })) << "no progress line";
  EXPECT_NE(seen.find("% "), std::string::npos) << seen;
  // Two lines are 65024 ticks, about 3571 s or 59:31, so the total shown starts with 59.
  EXPECT_NE(seen.find(" of 59:"), std::string::npos) << seen;
  ASSERT_TRUE(
      session.waitFor([&](const std::vector<std::string>&) { return dir.exists("ended"); }));
  EXPECT_EQ(dir.read("status"), "0\n");
  // Erased at the end: the shell's next line starts where it stood.
  EXPECT_EQ(session.rows().at(0), "");

  // Standard error redirected: nothing but what went wrong.
  const ProgramResult redirected = play(dir, {"-o", "again.flac", "long.zzm"});
  EXPECT_EQ(redirected.exitStatus, 0);
  EXPECT_EQ(redirected.error, "");
  // Showing progress must not affect the sound: both runs give the same bytes.
  EXPECT_TRUE(dir.read("again.flac") == dir.read("out.flac"));
}

}  // namespace
}  // namespace quavrix
