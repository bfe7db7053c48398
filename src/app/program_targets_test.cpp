// The whole program writing its song to what a name can lead to besides a
// plain file: a FIFO, a socket, a symbolic link, the program's own
// terminal, a directory that cannot be listed, a name with byte 127.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/file_contents.h"
#include "testing/program_run.h"
#include "testing/socket_listener.h"
#include "testing/song_runs.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace quavrix {
namespace {

using testsupport::failedWhileWriting;
using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

const std::string kClock = "00:00:00.00";  // the midnight song, songFileBytes()

const std::string kDone = testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n";

// Returns the names in `dir`, sorted, links as links.
std::string entryNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// A FIFO or a socket is a stream: the song goes through whole, nothing is
// cut or stored, and the entry stays what it was.
TEST(ProgramTargetsTest, StreamsGetTheWholeSong) {
  const std::string song = songFileBytes();
  {
    SCOPED_TRACE("a FIFO with a reader");
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "SONG.ZZM").c_str(), 0666), 0);
    const int reader = ::open((dir / "SONG.ZZM").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ProgramResult result =
        runProgram(ProgramRun{.directory = dir.path(), .input = "song\r", .clock = kClock});
    EXPECT_EQ(result.output, kDone);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readToEnd(reader), song);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "SONG.ZZM"));
  }
  {
    SCOPED_TRACE("a socket with a listener");
    TempDir dir;
    const testsupport::SocketListener listener(dir / "SONG.ZZM");
    // A socket's queue holds few one-byte writes: the listener reads as the
    // song arrives.
    std::string received;
    std::thread receiver([&] { received = listener.received(); });
    const ProgramResult result =
        runProgram(ProgramRun{.directory = dir.path(), .input = "song\r", .clock = kClock});
    receiver.join();
    EXPECT_EQ(result.output, kDone);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(received, song);
  }
}

// Nobody reads: the open does not wait for a reader, and the run ends.
TEST(ProgramTargetsTest, AFifoWithoutAReaderIsUnavailable) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "SONG.ZZM").c_str(), 0666), 0);
  const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = "song\r"});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(testsupport::maskLocations(result.output),
            failedWhileWriting("song", "Device unavailable"));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "SONG.ZZM"));
}

// A link to a file that is not there yet is created through, as the
// shell's ">" does; a link into a directory that does not exist is a path
// not found.
TEST(ProgramTargetsTest, LinksToAFileNotThereYet) {
  const std::string song = songFileBytes();
  {
    SCOPED_TRACE("a link to a new file");
    TempDir dir;
    std::filesystem::create_symlink("target.zzm", dir / "SONG.ZZM");
    const ProgramResult result =
        runProgram(ProgramRun{.directory = dir.path(), .input = "song\r", .clock = kClock});
    EXPECT_EQ(result.output, kDone);
    EXPECT_EQ(dir.read("target.zzm"), song);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "SONG.ZZM"));
    EXPECT_EQ(entryNames(dir), "SONG.ZZM target.zzm");
  }
  {
    SCOPED_TRACE("a link into a missing directory");
    TempDir dir;
    std::filesystem::create_symlink("nodir/target.zzm", dir / "SONG.ZZM");
    const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = "song\r"});
    EXPECT_EQ(testsupport::maskLocations(result.output),
              failedWhileWriting("song", "Path not found"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(entryNames(dir), "SONG.ZZM");
  }
}

// Byte 127 never reaches the host raw: it is its glyph, as bytes 128 to
// 255 are.
TEST(ProgramTargetsTest, ByteOneTwentySevenInANameIsItsGlyph) {
  TempDir dir;
  const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = "a\x7F\r"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.output.ends_with("Generating. . .\r\nDone.\r\n")) << result.output;
  EXPECT_EQ(dir.listing(), "A\u2302.ZZM");
}

// A directory that its user may write and search but not list: the name is
// found in capitals, in small letters, or as typed, and only created when
// none of them is there. Root lists anything, so a test run as root runs the
// program as the user nobody.
TEST(ProgramTargetsTest, ADirectoryThatCannotBeListed) {
  // In a session of its own, so that no terminal the tests run from is
  // cleared.
  std::string asUser = testsupport::requireTool("setsid") + " -w ";
  if (::geteuid() == 0) {
    asUser += testsupport::requireTool("setpriv") + " --reuid=65534 --regid=65534 --clear-groups ";
  }
  struct Case {
    const char* what;
    std::string reply;
    std::vector<std::string> before;
    std::string written;  // the entry that holds the song afterwards
  };
  const Case cases[] = {
      {"small letters", "song", {"song.zzm"}, "song.zzm"},
      {"capitals first", "song", {"song.zzm", "SONG.ZZM"}, "SONG.ZZM"},
      {"as typed", "Song", {"Song.zzm"}, "Song.zzm"},
      {"none there", "Song", {}, "SONG.ZZM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    dir.makeDirectory("shared");
    for (const std::string& name : c.before) dir.write("shared/" + name, "old\r\n");
    for (const std::string& name : c.before) {
      std::filesystem::permissions(dir / ("shared/" + name), std::filesystem::perms(0666));
    }
    std::filesystem::permissions(dir / "shared", std::filesystem::perms(0333));
    ASSERT_NE(
        testsupport::commandOutput(asUser + "ls " + dir / "shared" + " >/dev/null 2>&1; echo $?"),
        "0\n")
        << "the user can list the directory";

    const std::string output = testsupport::commandOutput(
        "cd " + dir / "shared" + " && printf '" + c.reply + "\\r' | " + asUser +
        testsupport::programPath() + " 2>&1; echo \"status $?\"");
    EXPECT_TRUE(output.ends_with("Done.\r\nstatus 0\n")) << output;
    std::filesystem::permissions(dir / "shared", std::filesystem::perms(0755));
    std::vector<std::string> after = c.before;
    if (std::find(after.begin(), after.end(), c.written) == after.end()) {
      after.push_back(c.written);
    }
    std::sort(after.begin(), after.end());
    std::string expectedListing = "shared";
    for (const std::string& name : after) expectedListing += " shared/" + name;
    EXPECT_EQ(dir.listing(), expectedListing);
    const std::string song = dir.read("shared/" + c.written);
    EXPECT_TRUE(song.starts_with("; ZZT Muzic File v1.0\r\n")) << song;
    EXPECT_TRUE(song.ends_with("\r\n; $EOF\r\n")) << song;
    for (const std::string& name : c.before) {
      if (name != c.written) {
        EXPECT_EQ(dir.read("shared/" + name), "old\r\n") << name;
      }
    }
  }
}

// A name that leads to the program's own terminal, by /dev/tty or by the
// terminal's own device, is the screen: the song goes through the dialogue's
// screen as its lines, and the hand-back leaves the cursor below "Done.".
TEST(ProgramTargetsTest, ALinkToTheTerminalIsTheScreen) {
  const std::string faketime = testsupport::requireTool("faketime");
  std::vector<std::string> expected = {"Quavrix", "By Velmo / KTQ",
                                       "",        "What filename? (do not add .zzm)",
                                       "song",    "Generating. . ."};
  const std::string song = songFileBytes();
  for (std::size_t start = 0; start < song.size();) {
    const std::size_t end = song.find("\r\n", start);
    expected.push_back(song.substr(start, end - start));
    start = end + 2;
  }
  expected.push_back("Done.");
  // The last 23 lines fill rows 1 to 23 of the 24 that scroll; the cursor
  // waits on row 24, and row 25 stays blank.
  const std::vector<std::string> shown(expected.end() - 23, expected.end());

  for (const std::string target : {"/dev/tty", "\"$(tty)\""}) {
    SCOPED_TRACE("a link to " + target);
    TempDir dir;
    // faketime's library comes before the sanitizer build's runtime, which
    // that runtime refuses unless told.
    testsupport::TmuxSession session(
        "cd " + dir.path() + " && ln -s " + target + " SONG.ZZM && stty -g > before && TZ=UTC " +
        "ASAN_OPTIONS=verify_asan_link_order=0 " + faketime + " -f '2026-12-22 " + kClock + "' " +
        testsupport::programPath() +
        "; echo $? > status; stty -g > after; : > ended; exec sleep 600");
    ASSERT_TRUE(session.waitForText("What filename? (do not add .zzm)"));
    session.type("song");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(
        session.waitFor([&](const std::vector<std::string>&) { return dir.exists("ended"); }));
    const std::vector<std::string> rows = session.rows();
    ASSERT_GE(rows.size(), 25U);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 23), shown);
    EXPECT_EQ(rows[23], "");
    EXPECT_EQ(rows[24], "");
    EXPECT_EQ(session.cursor(), std::make_pair(24, 1));
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_EQ(dir.read("status"), "0\n");
    EXPECT_EQ(dir.read("before"), dir.read("after"));
    EXPECT_EQ(entryNames(dir), "SONG.ZZM after before ended status");
  }
}

}  // namespace
}  // namespace quavrix
