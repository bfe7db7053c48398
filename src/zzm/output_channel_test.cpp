/*
 * Drives an output channel through open, lines and close, and checks the order of its host calls,
 * its block boundaries, its failure numbers and the state it leaves behind. Tests on a
 * FaultyMemoryTree compare the recorded call log and can make a chosen call fail or store too
 * little. Tests on PosixFileSystem use real files in a temporary directory, where links and
 * running programs can be tried. The channel keeps references to its file system and console, so a
 * test that makes one must declare those first and let them outlive it.
 */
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
#include "testing/fault_injecting_file_system.h"
#include "testing/file_contents.h"
#include "testing/memory_file_system.h"
#include "testing/recording_console.h"
#include "testing/song_runs.h"
#include "testing/temporary_working_directory.h"

namespace quavrix {
namespace {

using Operation = FaultInjectingFileSystem::Operation;
using testing::ElementsAreArray;

// The log of opening a file that does not exist yet. The created handle is closed and the name
// opened a second time, so a "close" stands in the middle although the channel stays open. The
// tests type the name in lower case; the host sees it in upper case when no file with another
// spelling exists.
const std::vector<std::string> kCreateCalls = {"open SONG.ZZM -> not found", "create SONG.ZZM",
                                               "close", "open SONG.ZZM"};

// The host calls that each stage makes: the open, the lines, the close.
struct Calls {
  std::vector<std::string> open;
  std::vector<std::string> lines;
  std::vector<std::string> close;
};

// Runs one channel through its whole life and cuts the host's log into the three stages. A failure
// raised on the way passes through to the caller, so this serves only runs that should succeed.
Calls writeLinesThroughMemory(FaultInjectingFileSystem& fileSystem,
                              const std::vector<std::string>& lines, RecordingConsole& console) {
  OutputChannel channel(fileSystem, console);
  Calls calls;
  // Kept as a count, not as an iterator, so that it stays valid while the log grows.
  std::size_t seen = 0;
  // Returns the calls made since the previous take and moves the mark to the end of the log, so no
  // call is counted in two stages.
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
  channel.closeAll();
  calls.close = take();
  return calls;
}

// A full buffer waits: it goes out when a further byte arrives or at the close. Sending it as soon
// as it is full would move a write from the close to the lines in the cases of exactly one and
// exactly two blocks.
TEST(OutputChannelTest, SendsWholeBlocksWhenThe513thByteArrivesAndTheRestAtClose) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> duringLines;
    std::vector<std::string> atClose;
  };
  // CR LF adds two bytes to each line, so 510 characters fill one block exactly. The long line
  // gives 2002 bytes: three blocks of 512 make 1536, and 466 are left for the close. With no line
  // at all the close still truncates, because the pending cut is made before the buffer is found
  // empty.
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
    FaultyMemoryTree memory;
    RecordingConsole console;
    const Calls calls = writeLinesThroughMemory(memory.files, c.lines, console);
    EXPECT_THAT(calls.open, ElementsAreArray(kCreateCalls));
    EXPECT_THAT(calls.lines, ElementsAreArray(c.duringLines));
    EXPECT_THAT(calls.close, ElementsAreArray(c.atClose));
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\r\n";
    // The log shows only sizes; this shows that the right bytes went out in the right order across
    // the block boundaries.
    EXPECT_EQ(memory.tree.fileContent("SONG.ZZM"), expected);
  }
}

// The expected sizes add up to 512 + 512 + 127 = 1151 bytes. The log is compared from the first
// open to the close, so an additional host call anywhere in the run fails the test too.
TEST(OutputChannelTest, ASongFileTakesThreeWritesBesidesTheCut) {
  FaultyMemoryTree memory;
  ASSERT_EQ(writeSong(memory.files), std::nullopt);
  std::vector<std::string> expected = kCreateCalls;
  expected.insert(expected.end(), {"truncate", "write 512", "write 512", "write 127", "close"});
  EXPECT_THAT(memory.files.calls(), ElementsAreArray(expected));
}

// The name already exists as a device, so the first open succeeds and nothing is created. With a
// capacity of 1, "ab" and an empty line, each with CR LF, make 4 + 2 = 6 writes. The last byte of
// a line goes out at the line's end, which leaves the close nothing to write.
TEST(OutputChannelTest, ADeviceGetsRawOutputOneByteAtATimeAndNoCut) {
  FaultyMemoryTree memory;
  memory.tree.addCharacterDevice("SONG.ZZM");
  RecordingConsole console;
  const Calls calls = writeLinesThroughMemory(memory.files, {"ab", ""}, console);
  EXPECT_THAT(calls.open, testing::ElementsAre("open SONG.ZZM", "raw"));
  EXPECT_THAT(calls.lines, testing::Each(testing::Eq("write 1")));
  // Each also accepts an empty list, so the count is what proves that the bytes were sent.
  EXPECT_EQ(calls.lines.size(), 6U);
  EXPECT_THAT(calls.close, testing::ElementsAre("close"));
}

// A name that leads to the program's own terminal is the screen, as SCRN:
// is: the lines go through the console, which keeps track of them, and the
// host handle is let go at once.
TEST(OutputChannelTest, TheOwnTerminalIsTheScreen) {
  FaultyMemoryTree memory;
  memory.tree.addOwnTerminal("SONG.ZZM");
  RecordingConsole console;
  const Calls calls = writeLinesThroughMemory(memory.files, {"ab", ""}, console);
  // This close belongs to the open: the handle served only to find out what the name leads to.
  EXPECT_THAT(calls.open, testing::ElementsAre("open SONG.ZZM", "close"));
  EXPECT_THAT(calls.lines, testing::IsEmpty());
  // For the screen closeAll only resets the channel; a second close of the handle would show up
  // here.
  EXPECT_THAT(calls.close, testing::IsEmpty());
  // The console gets the bare text without CR LF, and an empty line still counts as a line.
  EXPECT_THAT(console.screenLines, testing::ElementsAre("ab", ""));
  EXPECT_EQ(console.standardOutput, "");
  EXPECT_EQ(memory.tree.openHandleCount(), 0U);
}

// Another program's hold on the file refuses it before anything can
// change it: no cut, no write, the old content whole.
TEST(OutputChannelTest, AFileHeldByAnotherProgramIsRefusedAndKeepsItsContent) {
  FaultyMemoryTree memory;
  memory.tree.addFile("SONG.ZZM", "old song");
  memory.tree.holdElsewhere("SONG.ZZM");
  const std::optional<RunFailure> failure = writeSong(memory.files);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number(), failure::kPermissionDenied);
  // Only "not found" leads to a creation. Any other refusal ends the open at once, so the log
  // stops after one call.
  EXPECT_THAT(memory.files.calls(), testing::ElementsAre("open SONG.ZZM -> sharing conflict"));
  EXPECT_EQ(memory.tree.fileContent("SONG.ZZM"), "old song");
}

TEST(OutputChannelTest, ALinkToTheNullDeviceTakesTheSongAndStaysALink) {
  TemporaryWorkingDirectory directory;
  std::filesystem::create_symlink("/dev/null", "SONG.ZZM");
  PosixFileSystem fileSystem;
  ASSERT_EQ(writeSong(fileSystem), std::nullopt);
  // is_symlink looks at the name itself and does not follow it, so a regular file put in the
  // link's place would be noticed.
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
  // The old content is much longer than the new lines, so a cut left out would show as a tail of
  // x. The empty old file covers the opposite end, where there is nothing to cut.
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
    // Grows with each line as the file should look after the close. Up to 512 bytes everything is
    // still in the buffer and the disk has the old content; the 600-character line gives 602
    // bytes, so the first 512 are already on disk and 90 follow at the close.
    std::string expected;
    for (const std::string& line : c.lines) {
      channel.writeLine(line);
      expected += line + "\r\n";
    }
    // Before the close: all of the old content, or the blocks sent so far.
    EXPECT_EQ(readFile("song.zzm"), expected.size() <= OutputChannel::kBlockSize
                                        ? c.old
                                        : expected.substr(0, OutputChannel::kBlockSize));
    channel.closeAll();
    EXPECT_EQ(readFile("song.zzm"), expected);
    // The existing lower-case spelling must be reused; a second file under the typed name in upper
    // case would mean that the lookup was skipped.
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

// Every reason the host can give, at every stage of the channel, with the
// failure it gives and the call that raises it.
TEST(OutputChannelTest, HostReasonsGiveTheirFailureNumbers) {
  // The state of the name before the open. It decides which host calls occur, and so what `nth`
  // refers to: the first close of a missing file follows its creation, while that of an existing
  // file is the channel's own.
  enum class Target { kExistingFile, kMissingFile, kDevice };
  using E = FileError;
  struct Case {
    Target target;
    Operation operation;
    // Counted from 1 among the calls of this operation alone, not among all host calls.
    int nth;
    FileError error;  // kNone: the write stores only `stored` bytes
    std::uint16_t failure;
    const char* raisedBy;  // "open", "line" or "close"
    std::size_t stored = 0;
  };
  // The same reason can give different numbers by stage: no room is 67 at the open but 61 when
  // storing, and not found is 53 but 75. The lines make 605 bytes, so an existing file gets write
  // 1 in the first line and write 2, of 93 bytes, at the close. On a device, bytes go singly: 600
  // + 2 make up the first line, so write 603 is the "b" of the second.
  const Case kCases[] = {
      // Opening the existing file.
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kAccessRefused, 75, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kSharingConflict, 70, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kWriteProtected, 70, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kPathNotFound, 76, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kNoMoreFiles, 67, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kNoMemory, 7, "open"},
      {Target::kExistingFile, Operation::kListDirectory, 1, E::kNoMemory, 7, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kNoRoom, 67, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kOther, 67, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kNoSuchUnit, 68, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kOutOfPaper, 27, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kWriteFault, 25, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kDriveNotReady, 71, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kUnknownMedium, 72, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kDeviceNotReady, 24, "open"},
      {Target::kExistingFile, Operation::kOpenForWriting, 1, E::kDeviceError, 57, "open"},
      // Creating the file, closing it, and opening it again.
      {Target::kMissingFile, Operation::kCreateEmpty, 1, E::kNotFound, 53, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, E::kPathNotFound, 76, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, E::kNoRoom, 67, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, E::kNoMoreFiles, 67, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, E::kAccessRefused, 75, "open"},
      {Target::kMissingFile, Operation::kCreateEmpty, 1, E::kWriteProtected, 70, "open"},
      {Target::kMissingFile, Operation::kClose, 1, E::kDeviceError, 57, "open"},
      {Target::kMissingFile, Operation::kClose, 1, E::kWriteFault, 25, "open"},
      {Target::kMissingFile, Operation::kOpenForWriting, 2, E::kNotFound, 53, "open"},
      {Target::kMissingFile, Operation::kOpenForWriting, 2, E::kNoMoreFiles, 67, "open"},
      {Target::kMissingFile, Operation::kOpenForWriting, 2, E::kAccessRefused, 75, "open"},
      // Another run took the new file between its creation and its opening.
      {Target::kMissingFile, Operation::kOpenForWriting, 2, E::kSharingConflict, 70, "open"},
      // The cut before the first block, at the 513th byte of the first line.
      {Target::kExistingFile, Operation::kTruncate, 1, E::kDeviceError, 57, "line"},
      {Target::kExistingFile, Operation::kTruncate, 1, E::kWriteProtected, 70, "line"},
      {Target::kExistingFile, Operation::kTruncate, 1, E::kAccessRefused, 75, "line"},
      {Target::kExistingFile, Operation::kTruncate, 1, E::kOther, 75, "line"},
      // The first block.
      {Target::kExistingFile, Operation::kWrite, 1, E::kNoRoom, 61, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kNone, 61, "line", 100},
      {Target::kExistingFile, Operation::kWrite, 1, E::kNone, 61, "line", 0},
      {Target::kExistingFile, Operation::kWrite, 1, E::kWriteFault, 25, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kDeviceError, 57, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kNoSuchUnit, 68, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kDriveNotReady, 71, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kUnknownMedium, 72, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kWriteProtected, 70, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kSharingConflict, 70, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kAccessRefused, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kNotFound, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kPathNotFound, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kNoMoreFiles, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kNoMemory, 75, "line"},
      {Target::kExistingFile, Operation::kWrite, 1, E::kOther, 75, "line"},
      // The rest at the close, and the close itself.
      {Target::kExistingFile, Operation::kWrite, 2, E::kNoRoom, 61, "close"},
      {Target::kExistingFile, Operation::kWrite, 2, E::kNone, 61, "close", 10},
      {Target::kExistingFile, Operation::kWrite, 2, E::kWriteFault, 25, "close"},
      {Target::kExistingFile, Operation::kClose, 1, E::kWriteFault, 25, "close"},
      {Target::kExistingFile, Operation::kClose, 1, E::kDeviceError, 57, "close"},
      {Target::kExistingFile, Operation::kClose, 1, E::kNoRoom, 61, "close"},
      // A device.
      {Target::kDevice, Operation::kSetRawOutput, 1, E::kOther, 57, "open"},
      {Target::kDevice, Operation::kSetRawOutput, 1, E::kDeviceError, 57, "open"},
      {Target::kDevice, Operation::kClose, 1, E::kWriteFault, 25, "close"},
      {Target::kDevice, Operation::kWrite, 1, E::kOutOfPaper, 27, "line"},
      {Target::kDevice, Operation::kWrite, 1, E::kWriteFault, 25, "line"},
      {Target::kDevice, Operation::kWrite, 1, E::kDeviceNotReady, 24, "line"},
      {Target::kDevice, Operation::kWrite, 1, E::kDeviceError, 57, "line"},
      {Target::kDevice, Operation::kWrite, 1, E::kNoSuchUnit, 68, "line"},
      {Target::kDevice, Operation::kWrite, 1, E::kSharingConflict, 70, "line"},
      {Target::kDevice, Operation::kWrite, 603, E::kNone, 57, "line", 0},
      {Target::kDevice, Operation::kClose, 1, E::kDeviceError, 57, "close"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.error != E::kNone ? fileErrorName(c.error) : "short write") +
                 " at call " + std::to_string(c.nth) + " of operation " +
                 std::to_string(static_cast<int>(c.operation)) + ", target " +
                 std::to_string(static_cast<int>(c.target)));
    FaultyMemoryTree memory;
    if (c.target == Target::kExistingFile) memory.tree.addFile("SONG.ZZM", "old");
    if (c.target == Target::kDevice) memory.tree.addCharacterDevice("SONG.ZZM");
    // A short write is no error to the host, so it needs its own injection: the call succeeds but
    // reports fewer bytes than it was given.
    if (c.error == E::kNone) {
      memory.files.shortenWrite(c.nth, c.stored);
    } else {
      memory.files.failCall(c.operation, c.nth, c.error);
    }
    RecordingConsole console;
    OutputChannel channel(memory.files, console);
    // Set before each step, so after a throw it still names the step that raised. A run without a
    // failure ends with "nothing" and 0, which match no case.
    std::string raisedBy = "nothing";
    std::uint16_t failure = 0;
    try {
      raisedBy = "open";
      channel.open("song.zzm");
      raisedBy = "line";
      channel.writeLine(std::string(600, 'a'));
      channel.writeLine("b");
      raisedBy = "close";
      channel.closeAll();
      raisedBy = "nothing";
    } catch (const RunFailure& raised) {
      failure = raised.number();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(raisedBy, c.raisedBy);
    // The channel is closed, the handle released, and the end of the run
    // has nothing left to do.
    EXPECT_FALSE(channel.isOpenForTesting());
    // This covers failures of the close as well: the channel forgets its handle before it reports
    // them, so it does not try to close it again.
    EXPECT_EQ(memory.tree.openHandleCount(), 0U);
    const std::size_t callsBefore = memory.files.calls().size();
    channel.closeAll();
    EXPECT_EQ(memory.files.calls().size(), callsBefore);
  }
}

TEST(OutputChannelTest, AFailedBlockIsNotWrittenAgainAndTheFileKeepsWhatWasStored) {
  FaultyMemoryTree memory;
  // The first block is stored whole at the 513th byte. The second, 510 characters and CR LF, goes
  // out at the close and only 100 of its bytes are kept, which gives 512 + 100 = 612.
  memory.files.shortenWrite(2, 100);
  RecordingConsole console;
  OutputChannel channel(memory.files, console);
  channel.open("song.zzm");
  channel.writeLine(std::string(1022, 'a'));
  EXPECT_THROW(channel.closeAll(), RunFailure);
  EXPECT_EQ(memory.tree.fileContent("SONG.ZZM"), std::string(612, 'a'));
  // The buffer count is set to zero before the write, so the failed block cannot go out a second
  // time.
  EXPECT_THAT(memory.files.calls(), testing::Contains("write 512 stored 100").Times(1));
  EXPECT_EQ(memory.files.calls().back(), "close");
}

// Linux refuses to open a program's file for writing while it runs. A copy is used, so the
// system's own program is not at stake if the refusal does not come.
TEST(OutputChannelTest, ARunningProgramsFileIsHeldByAnotherProgram) {
  TemporaryWorkingDirectory directory;
  std::filesystem::copy_file("/bin/sleep", "T.ZZM");
  // With the owner's read, write and execute rights set, the refusal cannot be put down to the
  // file's mode.
  std::filesystem::permissions("T.ZZM", std::filesystem::perms::owner_all);
  // The pipe closes on exec, so reading it returns once the program runs.
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("./T.ZZM", "T.ZZM", "60", static_cast<char*>(nullptr));
    // Reached only when the exec failed. The reason is saved first, since the write may change
    // errno.
    const int error = errno;
    (void)!::write(started[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(started[1]);
  int execError = 0;
  // Returns 0 once no write end is left: the parent's was closed above, the child's goes at a
  // successful exec. Without the parent's close this would wait for as long as the parent runs.
  // Bytes received are the child's errno.
  const ssize_t got = ::read(started[0], &execError, sizeof execError);
  ::close(started[0]);
  ASSERT_EQ(got, 0) << "could not run T.ZZM: " << std::strerror(execError);

  PosixFileSystem fileSystem;
  RecordingConsole console;
  OutputChannel channel(fileSystem, console);
  // Stays empty if the open succeeds, which then compares unequal to the expected number. The
  // variable does not hide the namespace `failure`, because a name before `::` is not looked up
  // among variables.
  std::optional<std::uint16_t> failure;
  // The failure is kept and checked later, so the child is killed and reaped before the
  // expectations run.
  try {
    channel.open("t.zzm");
  } catch (const RunFailure& raised) {
    failure = raised.number();
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(failure, failure::kPermissionDenied);
  // An unchanged size shows that the refused open did not cut the file.
  EXPECT_EQ(std::filesystem::file_size("T.ZZM"), std::filesystem::file_size("/bin/sleep"));
}

}  // namespace
}  // namespace quavrix
