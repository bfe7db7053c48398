// quavrix-play as a user runs it: exit statuses and the one line each
// failure writes, WAV files complete or not there at all (after a full disk
// or a signal too), standard input and output.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/speaker.h"
#include "player/wav_format.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

extern char** environ;

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

const std::string kSong =
    "; $TITLE Test\r\n; $SONG 1\r\nqcdefgab\r\n; $SONG ENDS\r\n; $SONG 2\r\nx3c\r\n; $SONG "
    "ENDS\r\n";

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
      {"bad usage before a missing file",
       {"-s", "x", "missing.zzm"},
       "quavrix-play: -s needs a song number from 1, not 'x' (see quavrix-play --help)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("song.zzm", kSong);
    dir.write("nul.zzm", std::string("; $SONG 1\nabc\nd\0e\n", 17));
    dir.write("empty.zzm", "");
    dir.write("large.zzm", std::string(1024 * 1024 + 1, 'c'));
    dir.makeDirectory("sub");
    const std::string before = dir.listing();
    const ProgramResult result = play(dir, c.arguments);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(dir.listing(), before);
  }
}

TEST(ProgramPlayerTest, NoSoundDeviceNamesTheFile) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  const ProgramResult result = play(dir, {"-D", "no-such-device-here", "song.zzm"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.error.rfind("quavrix-play: song.zzm: ", 0), 0u) << result.error;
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
  EXPECT_EQ(events.output, "song 1: 48:8 50:8 52:8 53:8 55:8 57:8 59:8\nsong 2: 0:1 48:0\n");
  EXPECT_EQ(events.exitStatus, 0);
  // Standard input, in another layout.
  const ProgramResult piped = play(dir, {"--events", "-s", "2", "-"}, "x3c\n");
  EXPECT_EQ(piped.error, "quavrix-play: standard input: no song 2\n");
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
            "song 2: 1 note lasts 256 ticks: 1 on line 6 after the triplet sign at column 2\n");
}

std::uint32_t read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(ProgramPlayerTest, WavFilesAndStandardOutput) {
  TempDir dir;
  dir.write("song.zzm", kSong);
  dir.write("old.wav", "an older file");
  const ProgramResult file = play(dir, {"-o", "old.wav", "--rate", "22050", "song.zzm"});
  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(dir.listing(), "old.wav song.zzm");
  const std::string wav = dir.read("old.wav");
  const std::uint64_t samples = sampleAtTick(56 + 257, 22050);
  ASSERT_EQ(wav.size(), kWavHeaderSize + 2 * samples);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(read32(wav, 4), wav.size() - 8);
  EXPECT_EQ(read32(wav, 24), 22050u);
  EXPECT_EQ(read32(wav, 40), 2 * samples);
  // As a file the program made by name: 0666 less the umask of the run.
  struct stat status {};
  ASSERT_EQ(::stat((dir / "old.wav").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~0022u);

  const ProgramResult piped = play(dir, {"-o", "-", "--rate", "22050", "-"}, kSong);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.error, "");
  EXPECT_EQ(piped.output, wav);

  // A device takes the bytes as they come, with no file made beside it.
  const ProgramResult device = play(dir, {"-o", "/dev/null", "song.zzm"});
  EXPECT_EQ(device.exitStatus, 0);
  EXPECT_EQ(device.error, "");
  EXPECT_EQ(dir.listing(), "old.wav song.zzm");

  const ProgramResult one = play(dir, {"-o", "two.wav", "-s", "2", "--raw", "song.zzm"});
  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_EQ(dir.read("two.wav").size(), kWavHeaderSize + 2 * sampleAtTick(257, 48000));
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
  ASSERT_TRUE(
      session.waitFor([&](const std::vector<std::string>&) { return dir.exists("ended"); }));
  EXPECT_EQ(session.rows().at(0),
            "quavrix-play: standard output: is a terminal; redirect it to a file or a program");
  EXPECT_EQ(session.rows().at(1), "");
  EXPECT_EQ(dir.read("status"), "1\n");
  EXPECT_EQ(dir.listing(), "ended song.zzm status");
}

TEST(ProgramPlayerTest, AFullDiskLeavesNoWavFile) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an older file" : "a new file");
    TempDir dir;
    dir.write("song.zzm", kSong);
    if (existing) dir.write("out.wav", "an older file");
    const std::string before = dir.listing();
    ProgramRun run{.directory = dir.path(), .fileSizeLimit = 100000};
    run.arguments = {"-o", "out.wav", "song.zzm"};
    run.program = testsupport::playerPath();
    const ProgramResult result = runProgram(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.error, "quavrix-play: out.wav: File too large\n");
    EXPECT_EQ(dir.listing(), before);
    EXPECT_EQ(dir.read("out.wav"), existing ? "an older file" : "");
  }
}

// Starts the player on a song of some four hours at 192 kHz, writing a WAV
// file, and waits until its unfinished file holds a megabyte.
class RunningRender {
 public:
  explicit RunningRender(const TempDir& dir) : dir_(dir) {
    std::string line = "3";
    for (int i = 0; i < 127; ++i) line += "c";
    std::string song;
    for (int i = 0; i < 6; ++i) song += line + "\n";
    dir.write("long.zzm", song);
    const std::string program = testsupport::playerPath();
    std::vector<std::string> words = {program, "--rate",        "192000",
                                      "-o",    dir / "out.wav", dir / "long.zzm"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  ~RunningRender() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Returns whether the unfinished file reached a megabyte within 60 s.
  bool waitForWriting() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        std::error_code error;
        if (name.rfind(".out.wav.", 0) == 0 && entry.file_size(error) > 1000000) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Sends `signal`. Returns the signal that ended the player, or -1.
  int stopWith(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }

  bool started() const { return pid_ > 0; }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
};

TEST(ProgramPlayerTest, ASignalWhileWritingLeavesNoWavFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (existing ? ", over an older file" : ""));
      TempDir dir;
      if (existing) dir.write("out.wav", "an older file");
      RunningRender render(dir);
      ASSERT_TRUE(render.started());
      ASSERT_TRUE(render.waitForWriting());
      EXPECT_EQ(render.stopWith(signal), signal);
      EXPECT_EQ(dir.listing(), existing ? "long.zzm out.wav" : "long.zzm");
      EXPECT_EQ(dir.read("out.wav"), existing ? "an older file" : "");
    }
  }
}

TEST(ProgramPlayerTest, ASongTooLongForAWavFileIsRefusedBeforeWriting) {
  TempDir dir;
  std::string song;
  for (int i = 0; i < 7; ++i) song += "3" + std::string(127, 'c') + "\n";
  dir.write("long.zzm", song);
  const ProgramResult result = play(dir, {"--rate", "192000", "-o", "out.wav", "long.zzm"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(
      result.error,
      "quavrix-play: long.zzm: the songs last longer than a WAV file can hold at 192000 Hz\n");
  EXPECT_EQ(dir.listing(), "long.zzm");
}

}  // namespace
}  // namespace quavrix
