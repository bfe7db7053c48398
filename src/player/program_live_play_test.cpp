// quavrix-play playing live in a real terminal emulator (tmux), its sound
// going through ALSA's pulse plugin to a PulseAudio server of the test's own
// with a null sink, which plays in real time: the display, the keys, pausing
// as the sink hears it, resizes, and the terminal handed back on every end.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_run.h"
#include "testing/pulse_server.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace quavrix {
namespace {

using testsupport::PulseServer;
using testsupport::TempDir;
using testsupport::TmuxSession;

// Two songs of 20 whole notes (32 ticks, 1.76 s each: 35 s) and a short
// third one.
std::string songFile() {
  std::string file =
      "; $TITLE Live Test\r\n; $SONG TITLE 1 First\r\n; $SONG TITLE 2 Second\r\n; $SONG 1\r\n";
  for (int i = 0; i < 20; ++i) file += "wc\r\n";
  file += "; $SONG ENDS\r\n; $SONG 2\r\n";
  for (int i = 0; i < 20; ++i) file += "wd\r\n";
  file += "; $SONG ENDS\r\n; $SONG 3\r\nqe\r\n; $SONG ENDS\r\n";
  return file;
}

// Returns the seconds the bar shows as played ("► 0:12 ..." or "Paused
// 0:12 ..."), or -1 when the last row is no bar.
int playedSeconds(const std::vector<std::string>& rows) {
  if (rows.empty()) return -1;
  const std::string& bar = rows.back();
  std::size_t at = bar.find(":");
  if (at == std::string::npos || at == 0) return -1;
  std::size_t start = at;
  while (start > 0 && bar[start - 1] >= '0' && bar[start - 1] <= '9') --start;
  if (start == at) return -1;
  return std::stoi(bar.substr(start, at - start)) * 60 + std::stoi(bar.substr(at + 1, 2));
}

// The row of the song list that holds the current song.
std::string currentSong(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    if (row.rfind("\u25BA ", 0) == 0) return row;
  }
  return "";
}

class ProgramLivePlayTest : public ::testing::Test {
 protected:
  ProgramLivePlayTest() { dir_.write("song.zzm", songFile()); }

  // Starts the player in tmux with `arguments`, after `pipe` (a command
  // and "|" that feed its standard input); the shell notes the terminal's
  // settings before and after it, its status and its pid.
  void start(const std::string& arguments, int columns = 80, int rows = 25,
             const std::string& pipe = "") {
    const std::string player = testsupport::playerPath();
    session_ = std::make_unique<TmuxSession>(
        "cd " + dir_.path() + " && printf 'shell before\\n' && stty -g > before && " + pipe +
            server_.shellEnvironment() + " sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + player +
            " " + arguments + " 2> error; echo $? > status; stty -g > after; exec sleep 600",
        columns, rows);
  }
  bool showsPlayer() {
    return session_->waitFor([](const std::vector<std::string>& rows) {
      return !rows.empty() && rows[0].rfind(" Live Test", 0) == 0 && playedSeconds(rows) >= 0;
    });
  }
  // Waits until the bar shows at least `seconds` played.
  bool playedAtLeast(int seconds) {
    return session_->waitFor(
        [&](const std::vector<std::string>& rows) { return playedSeconds(rows) >= seconds; });
  }
  bool waitForFile(const std::string& name) {
    return session_->waitFor([&](const std::vector<std::string>&) {
      return dir_.exists(name) && dir_.read(name).ends_with("\n");
    });
  }
  // Waits for the program's end, then checks the terminal: its settings as
  // before, the shell's screen back.
  void expectEnd(const std::string& status) {
    ASSERT_TRUE(waitForFile("status"));
    ASSERT_TRUE(waitForFile("after"));
    EXPECT_EQ(dir_.read("status"), status + "\n");
    EXPECT_EQ(dir_.read("after"), dir_.read("before"));
    EXPECT_TRUE(session_->waitFor([](const std::vector<std::string>& rows) {
      // Only the shell's own lines: its note of a signal may follow.
      return !rows.empty() && rows[0] == "shell before" &&
             std::all_of(rows.begin() + 1, rows.end(),
                         [](const std::string& row) { return row.empty() || row == "Terminated"; });
    })) << "the shell's screen is not back:\n"
        << [&] {
             std::string shown;
             for (const std::string& row : session_->rows()) shown += row + "\n";
             return shown;
           }();
    EXPECT_TRUE(session_->cursorVisible());
    EXPECT_TRUE(server_.waitForStreams([](const auto& streams) { return streams.empty(); }));
  }

  PulseServer server_;
  TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ProgramLivePlayTest, ShowsTheSongsAndFollowsTheMusicInRealTime) {
  start("song.zzm");
  ASSERT_TRUE(showsPlayer());
  const std::vector<std::string> rows = session_->rows();
  EXPECT_EQ(rows[1], "\u25BA 1 First" + std::string(67, ' ') + "0:35");
  EXPECT_EQ(rows[2], "  2 Second" + std::string(66, ' ') + "0:35");
  EXPECT_EQ(rows[3], "  3" + std::string(71, ' ') + "0:00.4");
  EXPECT_TRUE(rows.back().ends_with(" 0:35  Vol 100%  Repeat off")) << rows.back();
  EXPECT_TRUE(rows[0].ends_with(" Space \u2190\u2192\u2193\u2191 Home n p 9 0 l q")) << rows[0];
  ASSERT_TRUE(server_.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
  // The sink plays in real time, and so does the bar.
  ASSERT_TRUE(playedAtLeast(1));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(playedAtLeast(4));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  // The note heard is marked.
  EXPECT_NE(session_->paneOutput().find("\x1b[7mc\x1b[m"), std::string::npos);
  session_->sendKeys({"q"});
  expectEnd("0");
  EXPECT_EQ(dir_.read("error"), "");
}

TEST_F(ProgramLivePlayTest, SpacePausesAsTheSinkHearsItAndResumes) {
  start("song.zzm");
  ASSERT_TRUE(showsPlayer());
  ASSERT_TRUE(playedAtLeast(2));
  session_->sendKeys({"Space"});
  ASSERT_TRUE(server_.waitForStreams([](const auto& streams) {
    return streams.size() == 1 && streams[0].corked;
  })) << "the stream is not corked";
  ASSERT_TRUE(session_->waitForText(" Paused "));
  const int paused = playedSeconds(session_->rows());
  // Paused for as long as the sink takes to say so twice more: the time
  // shown stands still.
  ASSERT_TRUE(server_.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && streams[0].corked; }));
  EXPECT_EQ(playedSeconds(session_->rows()), paused);
  session_->sendKeys({"Space"});
  ASSERT_TRUE(server_.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
  ASSERT_TRUE(playedAtLeast(paused + 2));
  EXPECT_EQ(session_->rows().back().find("Paused"), std::string::npos);
  session_->sendKeys({"q"});
  expectEnd("0");
}

TEST_F(ProgramLivePlayTest, KeysMoveBetweenAndWithinSongs) {
  start("song.zzm");
  ASSERT_TRUE(showsPlayer());
  const auto at = [&](const std::string& song, const std::function<bool(int)>& played) {
    return session_->waitFor([&](const std::vector<std::string>& rows) {
      return currentSong(rows).rfind("\u25BA " + song, 0) == 0 && played(playedSeconds(rows));
    });
  };
  const auto any = [](int) { return true; };
  session_->sendKeys({"n"});
  ASSERT_TRUE(at("2 Second", any));
  // Back within 2 s: the song before.
  session_->sendKeys({"p"});
  ASSERT_TRUE(at("1 First", any));
  session_->sendKeys({"PageDown"});
  ASSERT_TRUE(at("2 Second", any));
  // On 5 s twice, inside the song's 35 s, then back 5 s.
  session_->sendKeys({"Right", "Right"});
  ASSERT_TRUE(at("2 Second", [](int played) { return played >= 10 && played < 15; }));
  session_->sendKeys({"Left"});
  ASSERT_TRUE(at("2 Second", [](int played) { return played >= 5 && played < 10; }));
  session_->sendKeys({"Home"});
  ASSERT_TRUE(at("2 Second", [](int played) { return played < 3; }));
  ASSERT_TRUE(playedAtLeast(3));
  // After more than 2 s: the start of the same song.
  session_->sendKeys({"PageUp"});
  ASSERT_TRUE(at("2 Second", [](int played) { return played == 0; }));
  // On a minute: past the end, song 3, which is over in 0.4 s: the end.
  session_->sendKeys({"Up"});
  expectEnd("0");
}

// A key acts at once whenever it comes: right after the start and after a
// song change, while the sound server fills its buffer, as in steady play.
TEST_F(ProgramLivePlayTest, SpaceCorksTheStreamAtOnceAfterTheStartAndAfterASongChange) {
  struct Moment {
    std::string name;
    std::vector<std::string> before;  // keys sent 300 ms before Space
  };
  for (const Moment& moment :
       {Moment{"after the start", {}}, Moment{"after n", {"n"}}, Moment{"after a seek", {"Right"}},
        Moment{"in steady play", {"Space"}}}) {
    SCOPED_TRACE(moment.name);
    for (const char* name : {"status", "after", "pid"}) dir_.write(name, "");
    start("song.zzm");
    ASSERT_TRUE(server_.waitForStreams(
        [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
    if (!moment.before.empty()) {
      ASSERT_TRUE(showsPlayer());
      ASSERT_TRUE(playedAtLeast(2));
      session_->sendKeys(moment.before);
      if (moment.before[0] == "Space") {
        // Paused and resumed: steady play again.
        ASSERT_TRUE(server_.waitForStreams(
            [](const auto& streams) { return streams.size() == 1 && streams[0].corked; }));
        session_->sendKeys({"Space"});
        ASSERT_TRUE(server_.waitForStreams(
            [](const auto& streams) { return streams.size() == 1 && !streams[0].corked; }));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session_->sendKeys({"Space"});
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(server_.waitForStreams(
        [](const auto& streams) { return streams.size() == 1 && streams[0].corked; }));
    const auto corked = std::chrono::steady_clock::now() - sent;
    RecordProperty(
        moment.name,
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(corked).count()));
    // The sink says so within the time of one question to it (pactl), which
    // the sanitizers slow along with the player.
    EXPECT_LT(corked, std::chrono::milliseconds(100) * testsupport::kSlowdown)
        << std::chrono::duration_cast<std::chrono::milliseconds>(corked).count() << " ms";
    session_->sendKeys({"q"});
    expectEnd("0");
  }
}

// A sound server that stops answering (stopped here): the player ends with
// its one line and status 1 within 3 s, the terminal handed back.
TEST_F(ProgramLivePlayTest, ASoundServerThatStopsAnsweringEndsThePlayerWithinThreeSeconds) {
  start("song.zzm");
  ASSERT_TRUE(showsPlayer());
  ASSERT_TRUE(playedAtLeast(1));
  ASSERT_EQ(kill(server_.pid(), SIGSTOP), 0);
  const auto stopped = std::chrono::steady_clock::now();
  const bool ended = session_->waitFor([&](const std::vector<std::string>&) {
    return dir_.exists("status") && dir_.read("status").ends_with("\n");
  });
  const auto took = std::chrono::steady_clock::now() - stopped;
  kill(server_.pid(), SIGCONT);
  ASSERT_TRUE(ended);
  EXPECT_LT(took, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(dir_.read("error"),
            "quavrix-play: the sound device \"default\" stopped taking sound\n");
  expectEnd("1");
}

TEST_F(ProgramLivePlayTest, EveryEndHandsTheTerminalBack) {
  struct Case {
    std::string name;
    std::vector<std::string> keys;  // tmux key names; empty: SIGTERM
    std::string status;
  };
  const std::vector<Case> kCases = {
      {"q", {"q"}, "0"},
      {"Esc", {"Escape"}, "0"},
      {"Ctrl+C", {"C-c"}, "0"},
      {"SIGTERM", {}, std::to_string(128 + SIGTERM)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"status", "after", "pid"}) dir_.write(name, "");
    start("song.zzm");
    ASSERT_TRUE(showsPlayer());
    ASSERT_TRUE(playedAtLeast(1));
    if (c.keys.empty()) {
      ASSERT_TRUE(waitForFile("pid"));
      kill(std::stoi(dir_.read("pid")), SIGTERM);
    } else {
      session_->sendKeys(c.keys);
    }
    expectEnd(c.status);
    EXPECT_EQ(dir_.read("error"), "");
  }
}

TEST_F(ProgramLivePlayTest, TheSongsPlayToTheirEnd) {
  start("-s 3 song.zzm");
  expectEnd("0");
  EXPECT_EQ(dir_.read("error"), "");
}

TEST_F(ProgramLivePlayTest, AResizeRedrawsAtTheNewSize) {
  start("song.zzm");
  ASSERT_TRUE(showsPlayer());
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{20, 5}, Size{100, 30}, Size{40, 8}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " by " + std::to_string(size.rows));
    session_->resize(size.columns, size.rows);
    EXPECT_TRUE(session_->waitFor([&](const std::vector<std::string>& rows) {
      if (static_cast<int>(rows.size()) != size.rows) return false;
      const std::string last = rows[static_cast<std::size_t>(size.rows - 1)];
      return rows[0].rfind(" Live Test", 0) == 0 && currentSong(rows).rfind("\u25BA 1", 0) == 0 &&
             playedSeconds(rows) >= 0 && last.find("0:35") != std::string::npos;
    })) <<
        [&] {
          std::string shown;
          for (const std::string& row : session_->rows()) shown += row + "\n";
          return shown;
        }();
  }
  session_->sendKeys({"q"});
  expectEnd("0");
}

TEST_F(ProgramLivePlayTest, NoDeviceIsOneLineNamingTheDeviceAndTheCause) {
  start("-D nonexistent song.zzm");
  expectEnd("1");
  const std::string error = dir_.read("error");
  EXPECT_EQ(error.rfind("quavrix-play: the sound device \"nonexistent\" cannot be opened: ", 0), 0u)
      << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

// GNU screen as Debian sets it up keeps no alternate screen, and an earlier
// program may have left the line-drawing set on: the title still reads as
// text, and at the end the frame is gone, the cursor home, where the shell's
// prompt comes.
TEST_F(ProgramLivePlayTest, UnderGnuScreenWithoutAnAlternateScreenTheEndLeavesABlankScreen) {
  const std::string screen = testsupport::requireTool("screen");
  dir_.write("screenrc", "altscreen off\nstartup_message off\n");
  // The window's shell runs under screen's own server, a process that
  // leaves the pane's process group: it tells its pid, so that the server
  // ends with the test, however the test ends.
  dir_.write("play.sh", "echo $PPID > screen.pid; printf '\\033(0'; " + server_.shellEnvironment() +
                            " " + testsupport::playerPath() +
                            " song.zzm 2> error; echo $? > status; exec sleep 600\n");
  struct ScreenServerEnd {
    const TempDir& dir;
    ~ScreenServerEnd() {
      const long pid = std::strtol(dir.read("screen.pid").c_str(), nullptr, 10);
      if (pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
  } screenServerEnd{dir_};
  // screen wants a directory of its own for its sockets, for its user only.
  const std::string sockets = dir_.path() + "/screens";
  session_ = std::make_unique<TmuxSession>("cd " + dir_.path() + " && mkdir -m 700 " + sockets +
                                               " && SCREENDIR=" + sockets + " " + screen +
                                               " -q -c screenrc sh play.sh",
                                           80, 25);
  ASSERT_TRUE(showsPlayer());
  session_->sendKeys({"q"});
  ASSERT_TRUE(waitForFile("status"));
  EXPECT_EQ(dir_.read("status"), "0\n");
  EXPECT_EQ(dir_.read("error"), "");
  EXPECT_TRUE(session_->waitFor([](const std::vector<std::string>& rows) {
    return std::all_of(rows.begin(), rows.end(),
                       [](const std::string& row) { return row.empty(); });
  })) <<
      [&] {
        std::string shown;
        for (const std::string& row : session_->rows()) shown += row + "\n";
        return shown;
      }();
  EXPECT_EQ(session_->cursor(), (std::pair<int, int>{1, 1}));
}

// As a pager does, the player reads its keys from the terminal when the song
// comes from standard input.
TEST_F(ProgramLivePlayTest, ASongPipedInIsShownAndSteeredFromTheTerminal) {
  start("-", 80, 25, "cat song.zzm | ");
  ASSERT_TRUE(showsPlayer());
  session_->sendKeys({"Space"});
  ASSERT_TRUE(server_.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && streams[0].corked; }));
  ASSERT_TRUE(session_->waitForText(" Paused "));
  session_->sendKeys({"q"});
  expectEnd("0");
  EXPECT_EQ(dir_.read("error"), "");
}

// Without a controlling terminal nothing can steer it: the songs play to
// their end.
TEST_F(ProgramLivePlayTest, WithoutATerminalAPipedSongPlaysToItsEnd) {
  testsupport::ProgramRun run;
  run.program = testsupport::playerPath();
  run.directory = dir_.path();
  run.arguments = {"-s", "3", "-"};
  run.input = songFile();
  for (const auto& [name, value] : server_.clientEnvironment()) {
    run.environment.push_back(name + "=" + value);
  }
  const testsupport::ProgramResult result = testsupport::runProgram(run);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "");
}

TEST_F(ProgramLivePlayTest, WithoutATerminalOnStandardOutputNothingIsShownAndKeysStillWork) {
  start("song.zzm > out");
  ASSERT_TRUE(server_.waitForStreams([](const auto& streams) { return streams.size() == 1; }));
  session_->sendKeys({"Space"});
  ASSERT_TRUE(server_.waitForStreams(
      [](const auto& streams) { return streams.size() == 1 && streams[0].corked; }));
  session_->sendKeys({"q"});
  expectEnd("0");
  EXPECT_EQ(dir_.read("out"), "");
  EXPECT_EQ(dir_.read("error"), "");
}

}  // namespace
}  // namespace quavrix
