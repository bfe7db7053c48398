// The whole program meeting host faults as real processes meet them: a
// file-size limit, entries in the way, a missing directory, a program
// holding the file, another program's lock, a second run on the same file,
// standard output nobody reads. Every case checks the whole of standard
// output, the report included.

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/file_contents.h"
#include "testing/lock_holder.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::failedWhileWriting;
using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

const std::string kMarker = " at address ";

// The clock every song of these tests is written at.
const std::string kClock = "00:00:00.00";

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

TEST(ProgramFaultsTest, AnotherProgramsLockKeepsTheFileAsItIs) {
  using Kind = testsupport::LockHolder::Kind;
  for (const Kind kind : {Kind::kFlock, Kind::kProcessLock, Kind::kOpenFileLock}) {
    SCOPED_TRACE(testsupport::kindName(kind));
    TempDir dir;
    dir.write("SONG.ZZM", "the song another program is reading\r\n");
    const testsupport::LockHolder holder(dir / "SONG.ZZM", kind);
    const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = "song\r"});
    EXPECT_EQ(testsupport::maskLocations(result.output),
              failedWhileWriting("song", "Permission denied"));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.listing(), "SONG.ZZM");
    EXPECT_EQ(dir.read("SONG.ZZM"), "the song another program is reading\r\n");
  }
}

// Returns the path of faketime's library, for a run that the test starts
// itself. Throws std::runtime_error when it is missing.
std::string faketimeLibrary() {
  testsupport::requireTool("faketime");
  glob_t found{};
  std::string path;
  if (::glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0) {
    path = found.gl_pathv[0];
  }
  ::globfree(&found);
  if (path.empty())
    throw std::runtime_error("this test needs libfaketime (Debian package faketime)");
  return path;
}

// A run at midnight under the test's own trace, stopped as it is about to
// cut the song file: it holds the file open and locked then, and nothing of
// the file has changed yet. The program's own calls decide the moment, so
// the test waits for no time.
class RunStoppedAtTheCut {
 public:
  RunStoppedAtTheCut(const std::string& directory, const std::string& input) {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "TZ=UTC",
        "LC_ALL=C",
        "ASAN_OPTIONS=verify_asan_link_order=0",
        "LD_PRELOAD=" + faketimeLibrary(),
        "FAKETIME=2026-12-22 00:00:00",
    };
    const std::string program = testsupport::programPath();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      std::vector<char*> envp;
      for (std::string& entry : environment) envp.push_back(entry.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      if (::chdir(directory.c_str()) == 0 && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) {
        ::execve(argv[0], argv, envp.data());
      }
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    output_ = out[0];
    const bool written =
        ::write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(in[1]);
    stopped_ = pid_ > 0 && written && traceToTheCut();
  }
  ~RunStoppedAtTheCut() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)finish();
    }
  }
  RunStoppedAtTheCut(const RunStoppedAtTheCut&) = delete;
  RunStoppedAtTheCut& operator=(const RunStoppedAtTheCut&) = delete;

  bool stopped() const { return stopped_; }

  // Lets the run go on to its end. Returns its standard output.
  std::string finish() {
    if (pid_ <= 0) return "";
    if (stopped_) ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    stopped_ = false;
    const std::string output = readToEnd(output_).value_or("");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return output;
  }

 private:
  // Follows the run's system calls to the cut of SONG.ZZM. Returns whether
  // it stopped there.
  bool traceToTheCut() {
    int status = 0;
    // The first stop is the program's start.
    if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return false;
    ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pending = 0;
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, pending) != 0) return false;
      if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return false;
      pending = 0;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        pending = WSTOPSIG(status);  // a signal for the program: passed on
        continue;
      }
      __ptrace_syscall_info call{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof call, &call) <= 0) return false;
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_ftruncate &&
          isSongFile(call.entry.args[0])) {
        return true;
      }
    }
  }

  bool isSongFile(std::uint64_t fd) const {
    std::error_code error;
    const auto path = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd), error);
    return !error && path.filename() == "SONG.ZZM";
  }

  pid_t pid_ = -1;
  int output_ = -1;
  bool stopped_ = false;
};

// Two runs on one name at once: while the first holds the file, the second
// is refused and changes nothing; the first writes its whole song.
TEST(ProgramFaultsTest, ASecondRunOnTheSameFileIsRefused) {
  struct Case {
    const char* what;
    std::optional<std::string> old;  // the file before the runs
  };
  const Case cases[] = {{"a new file", std::nullopt}, {"an existing file", std::string(3000, 'x')}};
  const std::string song = fullSong();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.old) dir.write("SONG.ZZM", *c.old);
    RunStoppedAtTheCut first(dir.path(), "song\r");
    ASSERT_TRUE(first.stopped());
    const std::string held = dir.read("SONG.ZZM");
    EXPECT_EQ(held, c.old.value_or(""));

    const ProgramResult second =
        runProgram(ProgramRun{.directory = dir.path(), .input = "song\r", .clock = "12:00:00.00"});
    EXPECT_EQ(testsupport::maskLocations(second.output),
              failedWhileWriting("song", "Permission denied"));
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(dir.read("SONG.ZZM"), held);

    EXPECT_EQ(first.finish(),
              testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n");
    EXPECT_EQ(dir.listing(), "SONG.ZZM");
    EXPECT_EQ(dir.read("SONG.ZZM"), song);
  }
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
