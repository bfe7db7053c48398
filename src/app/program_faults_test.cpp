// The whole program meeting host faults as real processes meet them: a
// file-size limit, entries in the way, a missing directory, a program
// holding the file, standard output nobody reads. Every case checks the
// whole of standard output, the report included.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

const std::string kMarker = " at address ";

// The clock every song of these tests is written at.
const std::string kClock = "00:00:00.00";

// The standard output of a run that got as far as the file and failed
// there with `message`, the location masked.
std::string failedWhileWriting(const std::string& reply, const std::string& message) {
  return testsupport::kDialogueOpening + reply + "\r\nGenerating. . .\r\n\r\n" + message +
         " in module QUAVRIX  at address XXXX:XXXX\r\n";
}

bool isUpperHex(const std::string& digits) {
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return digits.size() == 4;
}

struct Location {
  std::string codeBase;
  std::string returnPoint;
};

// Returns the location of the one report in `output`, or nothing when there
// is none or it is not four upper-case hexadecimal digits, a colon and four
// more, ending the line.
std::optional<Location> reportedLocation(const std::string& output) {
  const std::size_t at = output.find(kMarker);
  if (at == std::string::npos || output.find(kMarker, at + 1) != std::string::npos) {
    return std::nullopt;
  }
  const std::string field = output.substr(at + kMarker.size());
  if (field.size() != 11 || field[4] != ':' || field.substr(9) != "\r\n") return std::nullopt;
  Location location{field.substr(0, 4), field.substr(5, 4)};
  if (!isUpperHex(location.codeBase) || !isUpperHex(location.returnPoint)) return std::nullopt;
  return location;
}

// The song file that an undisturbed run at kClock writes.
std::string fullSong() {
  TempDir dir;
  const ProgramResult result =
      runProgram(ProgramRun{.directory = dir.path(), .input = "song\r", .clock = kClock});
  EXPECT_EQ(result.output, testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n");
  EXPECT_EQ(result.exitStatus, 0);
  return dir.read("SONG.ZZM");
}

struct LimitCase {
  long limit;
  // The call that hands over the block that did not fit: a line write
  // (that of the line holding byte 513 or 1,025) or the close.
  const char* failingCall;
};

TEST(ProgramFaultsTest, FileSizeLimitIsDiskFullWhereTheBlockDidNotFit) {
  const LimitCase cases[] = {
      // The first block already finds no room: nothing is stored. Byte 513
      // is in the end line of song 2.
      {0, "song end line"},
      // The second block finds none. Byte 1,025 is in a phrase line.
      {512, "phrase line"},
      // The second block fits in part: the part that fitted stays.
      {700, "phrase line"},
      // Both full blocks fit; the rest, written at the close, does not.
      {1024, "close"},
  };
  const std::string song = fullSong();
  // 1,151 bytes go out as two full blocks at line writes and 127 bytes at
  // the close.
  ASSERT_EQ(song.size(), 1151u);
  std::map<std::string, std::string> returnPoints;  // by failing call
  for (const LimitCase& c : cases) {
    SCOPED_TRACE("file-size limit " + std::to_string(c.limit));
    TempDir dir;
    const ProgramResult result = runProgram(ProgramRun{
        .directory = dir.path(), .input = "song\r", .clock = kClock, .fileSizeLimit = c.limit});
    EXPECT_EQ(testsupport::maskLocations(result.output), failedWhileWriting("song", "Disk full"));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(dir.listing(), "SONG.ZZM");
    const std::string stored = dir.read("SONG.ZZM");
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(c.limit));
    EXPECT_EQ(stored, song.substr(0, static_cast<std::size_t>(c.limit)));

    const std::optional<Location> location = reportedLocation(result.output);
    ASSERT_TRUE(location.has_value()) << result.output;
    // The code base moves with the program's load address from run to run;
    // the return point names the call.
    const auto [known, added] = returnPoints.emplace(c.failingCall, location->returnPoint);
    if (!added) {
      EXPECT_EQ(location->returnPoint, known->second) << "the same call fails";
    }
  }
  ASSERT_EQ(returnPoints.size(), 3u);
  std::set<std::string> distinct;
  for (const auto& [call, point] : returnPoints) distinct.insert(point);
  EXPECT_EQ(distinct.size(), returnPoints.size()) << "each call has a return point of its own";
}

// A child process the test started itself, ended by its id.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, const std::string& argument) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(path.c_str(), path.c_str(), argument.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RunningProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Returns whether the program has replaced the test's copy of itself with
  // `path`: only then does the host hold the file as a running program.
  bool runs(const std::string& path) const {
    for (int tries = 0; tries < 500; ++tries) {
      std::error_code error;
      const auto image =
          std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
      if (!error && std::filesystem::equivalent(image, path, error)) return true;
      usleep(10000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

struct EntryCase {
  const char* name;
  std::function<void(const TempDir&)> setUp;
  std::string input;
  std::string output;  // the whole standard output, the location masked
  std::string files;   // the directory's entries afterwards
};

TEST(ProgramFaultsTest, WhatStandsInTheWayIsReported) {
  const EntryCase cases[] = {
      {"a directory under the file's name",
       [](const TempDir& dir) { dir.makeDirectory("SONG.ZZM"); }, "song\r",
       failedWhileWriting("song", "Path/File access error"), "SONG.ZZM"},
      {"a directory of the name that does not exist", [](const TempDir&) {}, "nodir\\song\r",
       failedWhileWriting("nodir\\song", "Path not found"), ""},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setUp(dir);
    const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = c.input});
    EXPECT_EQ(testsupport::maskLocations(result.output), c.output);
    EXPECT_TRUE(reportedLocation(result.output).has_value()) << result.output;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.listing(), c.files);
  }
}

TEST(ProgramFaultsTest, RunningProgramHoldsTheFile) {
  TempDir dir;
  const std::string image = dir / "T.ZZM";
  std::filesystem::copy_file(testsupport::requireTool("sleep"), image);
  std::filesystem::permissions(image, std::filesystem::perms::owner_all);
  const std::string original = dir.read("T.ZZM");
  RunningProgram holder(image, "600");
  ASSERT_TRUE(holder.runs(image));

  const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = "t\r"});
  EXPECT_EQ(testsupport::maskLocations(result.output),
            failedWhileWriting("t", "Permission denied"));
  EXPECT_TRUE(reportedLocation(result.output).has_value()) << result.output;
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.listing(), "T.ZZM");
  EXPECT_EQ(dir.read("T.ZZM"), original);
}

TEST(ProgramFaultsTest, StandardOutputNobodyReadsStillGivesTheWholeSong) {
  TempDir dir;
  const ProgramResult result = runProgram(ProgramRun{
      .directory = dir.path(), .input = "song\r", .clock = kClock, .outputClosedPipe = true});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.listing(), "SONG.ZZM");
  EXPECT_EQ(dir.read("SONG.ZZM"), fullSong());
}

}  // namespace
}  // namespace quavrix
