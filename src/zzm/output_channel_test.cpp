#include "zzm/output_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "testing/file_contents.h"
#include "testing/memory_file_system.h"
#include "testing/recording_console.h"
#include "testing/song_runs.h"
#include "testing/temporary_working_directory.h"

namespace quavrix {
namespace {

using Operation = MemoryFileSystem::Operation;
using testing::ElementsAreArray;

const std::vector<std::string> kCreateCalls = {"open SONG.ZZM -> ENOENT", "create SONG.ZZM",
                                               "close", "open SONG.ZZM"};

// The host calls that each stage makes: the open, the lines, the close.
struct Calls {
  std::vector<std::string> open;
  std::vector<std::string> lines;
  std::vector<std::string> close;
};

Calls writeLinesThroughMemory(MemoryFileSystem& fileSystem, const std::vector<std::string>& lines) {
  RecordingConsole console;
  OutputChannel channel(fileSystem, console);
  Calls calls;
  std::size_t seen = 0;
  auto take = [&] {
    std::vector<std::string> made(fileSystem.calls().begin() + static_cast<std::ptrdiff_t>(seen),
                                  fileSystem.calls().end());
    seen = fileSystem.calls().size();
    return made;
  };
  channel.open("song.zzm");
  calls.open = take();
  for (const std::string& line : lines) channel.writeLine(line);
  calls.lines = take();
  channel.close();
  calls.close = take();
  return calls;
}

TEST(OutputChannelTest, SendsWholeBlocksWhenThe513thByteArrivesAndTheRestAtClose) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> duringLines;
    std::vector<std::string> atClose;
  };
  const Case kCases[] = {
      {"no line", {}, {}, {"truncate", "close"}},
      {"one empty line", {""}, {}, {"truncate", "write 2", "close"}},
      {"exactly one block", {std::string(510, 'a')}, {}, {"truncate", "write 512", "close"}},
      {"the 513th byte",
       {std::string(510, 'a'), ""},
       {"truncate", "write 512"},
       {"write 2", "close"}},
      {"exactly two blocks",
       {std::string(1022, 'a')},
       {"truncate", "write 512"},
       {"write 512", "close"}},
      {"a long line",
       {std::string(2000, 'a')},
       {"truncate", "write 512", "write 512", "write 512"},
       {"write 466", "close"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fileSystem;
    const Calls calls = writeLinesThroughMemory(fileSystem, c.lines);
    EXPECT_THAT(calls.open, ElementsAreArray(kCreateCalls));
    EXPECT_THAT(calls.lines, ElementsAreArray(c.duringLines));
    EXPECT_THAT(calls.close, ElementsAreArray(c.atClose));
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\r\n";
    EXPECT_EQ(fileSystem.fileContent("SONG.ZZM"), expected);
  }
}

TEST(OutputChannelTest, ASongFileTakesThreeWritesBesidesTheCut) {
  MemoryFileSystem fileSystem;
  ASSERT_EQ(writeSong(fileSystem), std::nullopt);
  std::vector<std::string> expected = kCreateCalls;
  expected.insert(expected.end(), {"truncate", "write 512", "write 512", "write 127", "close"});
  EXPECT_THAT(fileSystem.calls(), ElementsAreArray(expected));
}

TEST(OutputChannelTest, ACharacterDeviceGetsRawOutputOneByteAtATimeAndNoCut) {
  MemoryFileSystem fileSystem;
  fileSystem.addCharacterDevice("SONG.ZZM");
  const Calls calls = writeLinesThroughMemory(fileSystem, {"ab", ""});
  EXPECT_THAT(calls.open, testing::ElementsAre("open SONG.ZZM", "raw"));
  EXPECT_THAT(calls.lines, testing::Each(testing::Eq("write 1")));
  EXPECT_EQ(calls.lines.size(), 6U);
  EXPECT_THAT(calls.close, testing::ElementsAre("close"));
}

TEST(OutputChannelTest, ALinkToTheNullDeviceTakesTheSongAndStaysALink) {
  TemporaryWorkingDirectory directory;
  std::filesystem::create_symlink("/dev/null", "SONG.ZZM");
  PosixFileSystem fileSystem;
  ASSERT_EQ(writeSong(fileSystem), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink("SONG.ZZM"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A replaced file keeps its old content until the first block goes out, and
// after the close holds exactly the new lines, however short.
TEST(OutputChannelTest, AReplacedFileKeepsNothingOfItsOldContent) {
  struct Case {
    const char* what;
    std::string old;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"no line", std::string(3000, 'x'), {}},
      {"one short line", std::string(3000, 'x'), {"abc"}},
      {"less than a block", std::string(3000, 'x'), {std::string(400, 'a')}},
      {"more than a block", std::string(3000, 'x'), {std::string(600, 'a')}},
      {"an empty old file", "", {"abc"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TemporaryWorkingDirectory directory;
    ASSERT_TRUE(writeFile("song.zzm", c.old));
    PosixFileSystem fileSystem;
    RecordingConsole console;
    OutputChannel channel(fileSystem, console);
    channel.open("song.zzm");
    std::string expected;
    for (const std::string& line : c.lines) {
      channel.writeLine(line);
      expected += line + "\r\n";
    }
    // Before the close: all of the old content, or the blocks sent so far.
    EXPECT_EQ(readFile("song.zzm"), expected.size() <= OutputChannel::kBlockSize
                                        ? c.old
                                        : expected.substr(0, OutputChannel::kBlockSize));
    channel.close();
    EXPECT_EQ(readFile("song.zzm"), expected);
    EXPECT_FALSE(std::filesystem::exists("SONG.ZZM"));
  }
}

TEST(OutputChannelTest, AnExistingLongerFileIsReplacedByTheSongWithNoTail) {
  TemporaryWorkingDirectory directory;
  ASSERT_TRUE(writeFile("SONG.ZZM", std::string(5000, 'x')));
  PosixFileSystem fileSystem;
  ASSERT_EQ(writeSong(fileSystem), std::nullopt);
  EXPECT_EQ(readFile("SONG.ZZM"), songFileBytes());
}

// Every host error that the song file can meet, with the failure it gives
// and the call that raises it. Running as root, a real read-only file does
// not refuse its opening (root passes every access check), so EACCES comes
// from the in-memory tree.
TEST(OutputChannelTest, HostErrorsGiveTheirFailureNumbers) {
  enum class Target { kExistingFile, kMissingFile, kCharacterDevice };
  struct Case {
    Target target;
    Operation operation;
    int nth;
    int error;  // 0: the write stores only `stored` bytes
    std::uint16_t failure;
    const char* raisedBy;  // "open", "line" or "close"
    std::size_t stored = 0;
  };
  const Case kCases[] = {
      // Opening the existing file.
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EACCES, 75, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EPERM, 75, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EISDIR, 75, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ETXTBSY, 70, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EBUSY, 70, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EAGAIN, 70, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EROFS, 70, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ENOTDIR, 76, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ELOOP, 76, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EMFILE, 67, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ENFILE, 67, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ENAMETOOLONG, 67, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ENXIO, 68, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ENODEV, 68, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EIO, 57, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, ENOMEDIUM, 71, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, EMEDIUMTYPE, 72, "open"},
      // Creating the file, closing it, and opening it again.
      {Target::kMissingFile, Operation::kCreateEmpty, 1, ENOENT, 53, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, ENOSPC, 67, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, EDQUOT, 67, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, EMFILE, 67, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, EACCES, 75, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, EROFS, 70, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, ENOTDIR, 76, "open"},
      {Target::kMissingFile, Operation::kClose, 1, EIO, 57, "open"},
      {Target::kMissingFile, Operation::kOpenForWriting, 2, ENOENT, 53, "open"},
      {Target::kMissingFile, Operation::kOpenForWriting, 2, ENFILE, 67, "open"},
      {Target::kMissingFile, Operation::kOpenForWriting, 2, EACCES, 75, "open"},
      // The cut before the first block, at the 513th byte of the first line.
      {Target::kExistingFile, Operation::kTruncate, 1, EIO, 57, "line"},
      {Target::kExistingFile, Operation::kTruncate, 1, EROFS, 70, "line"},
      {Target::kExistingFile, Operation::kTruncate, 1, EINVAL, 75, "line"},
      // The first block.
      {Target::kExistingFile, Operation::kWrite, 1, ENOSPC, 61, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EDQUOT, 61, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EFBIG, 61, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, 0, 61, "line", 100},
      {Target::kExistingFile, Operation::kWrite, 1, 0, 61, "line", 0},
      {Target::kExistingFile, Operation::kWrite, 1, EIO, 57, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, ENXIO, 68, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, ENODEV, 68, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, ENOMEDIUM, 71, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EMEDIUMTYPE, 72, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EROFS, 70, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, ETXTBSY, 70, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EBUSY, 70, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EAGAIN, 70, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EACCES, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EPERM, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EBADF, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, EINVAL, 75, "line"},
      // The rest at the close, and the close itself.
      {Target::kExistingFile, Operation::kWrite, 2, ENOSPC, 61, "close"},
      {Target::kExistingFile, Operation::kWrite, 2, 0, 61, "close", 10},
      {Target::kExistingFile, Operation::kWrite, 2, EIO, 57, "close"},
      {Target::kExistingFile, Operation::kClose, 1, EIO, 57, "close"},
      {Target::kExistingFile, Operation::kClose, 1, ENOSPC, 61, "close"},
      {Target::kExistingFile, Operation::kClose, 1, EDQUOT, 61, "close"},
      // A character device.
      {Target::kCharacterDevice, Operation::kSetRawOutput, 1, ENOTTY, 57, "open"},
      {Target::kCharacterDevice, Operation::kSetRawOutput, 1, EIO, 57, "open"},
      {Target::kCharacterDevice, Operation::kWrite, 1, ENOSPC, 57, "line"},
      {Target::kCharacterDevice, Operation::kWrite, 1, EFBIG, 57, "line"},
      {Target::kCharacterDevice, Operation::kWrite, 1, EIO, 57, "line"},
      {Target::kCharacterDevice, Operation::kWrite, 1, ENXIO, 68, "line"},
      {Target::kCharacterDevice, Operation::kWrite, 1, EAGAIN, 70, "line"},
      {Target::kCharacterDevice, Operation::kWrite, 603, 0, 57, "line", 0},
      {Target::kCharacterDevice, Operation::kClose, 1, EIO, 57, "close"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("error ") + (c.error != 0 ? ::strerrorname_np(c.error) : "none") +
                 " at call " + std::to_string(c.nth) + " of operation " +
                 std::to_string(static_cast<int>(c.operation)) + ", target " +
                 std::to_string(static_cast<int>(c.target)));
    MemoryFileSystem fileSystem;
    if (c.target == Target::kExistingFile) fileSystem.addFile("SONG.ZZM", "old");
    if (c.target == Target::kCharacterDevice) fileSystem.addCharacterDevice("SONG.ZZM");
    if (c.error == 0) {
      fileSystem.shortenWrite(c.nth, c.stored);
    } else {
      fileSystem.failCall(c.operation, c.nth, c.error);
    }
    RecordingConsole console;
    OutputChannel channel(fileSystem, console);
    std::string raisedBy = "nothing";
    std::uint16_t failure = 0;
    try {
      raisedBy = "open";
      channel.open("song.zzm");
      raisedBy = "line";
      channel.writeLine(std::string(600, 'a'));
      channel.writeLine("b");
      raisedBy = "close";
      channel.close();
      raisedBy = "nothing";
    } catch (const RunFailure& raised) {
      failure = raised.number();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(raisedBy, c.raisedBy);
    // The channel is closed, the handle released, and the end of the run
    // has nothing left to do.
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(fileSystem.openHandleCount(), 0U);
    const std::size_t callsBefore = fileSystem.calls().size();
    channel.closeAll();
    EXPECT_EQ(fileSystem.calls().size(), callsBefore);
  }
}

TEST(OutputChannelTest, AFailedBlockIsNotWrittenAgainAndTheFileKeepsWhatWasStored) {
  MemoryFileSystem fileSystem;
  fileSystem.shortenWrite(2, 100);
  RecordingConsole console;
  OutputChannel channel(fileSystem, console);
  channel.open("song.zzm");
  channel.writeLine(std::string(1022, 'a'));
  EXPECT_THROW(channel.close(), RunFailure);
  EXPECT_EQ(fileSystem.fileContent("SONG.ZZM"), std::string(612, 'a'));
  EXPECT_THAT(fileSystem.calls(), testing::Contains("write 512 stored 100").Times(1));
  EXPECT_EQ(fileSystem.calls().back(), "close");
}

TEST(OutputChannelTest, ARunningProgramsFileIsHeldByAnotherProgram) {
  TemporaryWorkingDirectory directory;
  std::filesystem::copy_file("/bin/sleep", "T.ZZM");
  std::filesystem::permissions("T.ZZM", std::filesystem::perms::owner_all);
  // The pipe closes on exec, so reading it returns once the program runs.
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("./T.ZZM", "T.ZZM", "60", static_cast<char*>(nullptr));
    const int error = errno;
    (void)!::write(started[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(started[1]);
  int execError = 0;
  const ssize_t got = ::read(started[0], &execError, sizeof execError);
  ::close(started[0]);
  ASSERT_EQ(got, 0) << "could not run T.ZZM: " << std::strerror(execError);

  PosixFileSystem fileSystem;
  RecordingConsole console;
  OutputChannel channel(fileSystem, console);
  std::optional<std::uint16_t> failure;
  try {
    channel.open("t.zzm");
  } catch (const RunFailure& raised) {
    failure = raised.number();
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(failure, failure::kPermissionDenied);
  EXPECT_EQ(std::filesystem::file_size("T.ZZM"), std::filesystem::file_size("/bin/sleep"));
}

}  // namespace
}  // namespace quavrix
