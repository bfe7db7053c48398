#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "testing/fault_injecting_file_system.h"
#include "testing/file_contents.h"
#include "testing/lock_holder.h"
#include "testing/socket_listener.h"
#include "testing/temporary_working_directory.h"

namespace quavrix {
namespace {

using testsupport::LockHolder;
using testsupport::LocksSeen;
using testsupport::locksSeenFromAnotherProcess;
using testsupport::makeDeadSocket;
using testsupport::SocketListener;

// What the host refuses, made real in the working directory, and the reason
// it is reported as. Running as root, no permission is ever refused, so
// kAccessRefused comes from a directory in the file's place.
TEST(PosixFileSystemTest, RefusalsAreReportedByTheirReasons) {
  TemporaryWorkingDirectory directory;
  std::filesystem::create_directory("dir");
  ASSERT_TRUE(writeFile("file", "abc"));
  std::filesystem::create_symlink("loop", "loop");
  std::filesystem::create_symlink("nowhere/file", "into-missing");
  std::filesystem::create_symlink("new-target", "dangling");
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  makeDeadSocket("socket");

  PosixFileSystem fs;
  struct Case {
    const char* what;
    std::function<FileError()> call;
    FileError reason;
  };
  const Case kCases[] = {
      {"open missing", [&] { return fs.openForWriting("missing").error; }, FileError::kNotFound},
      {"open a link that leads nowhere", [&] { return fs.openForWriting("dangling").error; },
       FileError::kNotFound},
      {"open below a file", [&] { return fs.openForWriting("file/x").error; },
       FileError::kPathNotFound},
      {"open a link loop", [&] { return fs.openForWriting("loop").error; },
       FileError::kPathNotFound},
      {"open a directory", [&] { return fs.openForWriting("dir").error; },
       FileError::kAccessRefused},
      {"open a FIFO without a reader", [&] { return fs.openForWriting("fifo").error; },
       FileError::kNoSuchUnit},
      {"open a socket nobody listens at", [&] { return fs.openForWriting("socket").error; },
       FileError::kNoSuchUnit},
      {"create below missing", [&] { return fs.createEmpty("missing/new").error; },
       FileError::kPathNotFound},
      {"create through a link into a missing directory",
       [&] { return fs.createEmpty("into-missing").error; }, FileError::kPathNotFound},
      {"create a directory", [&] { return fs.createEmpty("dir").error; },
       FileError::kAccessRefused},
      {"list missing", [&] { return fs.listDirectory("missing").error; }, FileError::kPathNotFound},
      {"list a file", [&] { return fs.listDirectory("file").error; }, FileError::kPathNotFound},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.reason);
  }
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST(PosixFileSystemTest, NoHandleLeftIsNoMoreFiles) {
  TemporaryWorkingDirectory directory;
  ASSERT_TRUE(writeFile("file", "abc"));
  // In a child of its own, whose limit of open files is what it has open.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixFileSystem fs;
    // A first call while handles are left, for the sanitizer build's
    // runtime, which needs one to check a virtual call the first time.
    if (fs.entryKind("file") != EntryKind::kFile) ::_exit(2);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
    if (probe < 0 || ::close(probe) != 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
    ::_exit(fs.openForWriting("file").error == FileError::kNoMoreFiles &&
                    fs.createEmpty("new").error == FileError::kNoMoreFiles
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A device that is always full: the kind of refusal a printer out of paper
// gives.
TEST(PosixFileSystemTest, ADeviceWithNoRoomIsOutOfPaper) {
  PosixFileSystem fs;
  const OpenResult opened = fs.openForWriting("/dev/full");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(fs.handleKind(opened.handle), HandleKind::kDevice);
  EXPECT_EQ(fs.write(opened.handle, "abc").error, FileError::kOutOfPaper);
  EXPECT_TRUE(fs.close(opened.handle).ok());
}

// Each kind of lock that another program can hold keeps the file from
// being opened for writing, and opening it changes nothing; once the lock
// is let go the file opens.
TEST(PosixFileSystemTest, AFileLockedByAnotherProgramIsRefused) {
  for (const LockHolder::Kind kind :
       {LockHolder::Kind::kFlock, LockHolder::Kind::kSharedFlock, LockHolder::Kind::kProcessLock,
        LockHolder::Kind::kOpenFileLock}) {
    SCOPED_TRACE(testsupport::kindName(kind));
    TemporaryWorkingDirectory directory;
    ASSERT_TRUE(writeFile("SONG.ZZM", "old song"));
    PosixFileSystem fs;
    {
      const LockHolder holder("SONG.ZZM", kind);
      const OpenResult refused = fs.openForWriting("SONG.ZZM");
      EXPECT_EQ(refused.error, FileError::kSharingConflict);
      if (refused.ok()) (void)fs.close(refused.handle);
      EXPECT_EQ(readFile("SONG.ZZM"), "old song");
    }
    const OpenResult opened = fs.openForWriting("SONG.ZZM");
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(fs.close(opened.handle).ok());
  }
}

// Other programs see both locks on a file opened for writing, from the
// open to the close; the file that createEmpty opens to be closed at once
// is not locked.
TEST(PosixFileSystemTest, AnOpenFileIsLockedBothWaysUntilItIsClosed) {
  TemporaryWorkingDirectory directory;
  PosixFileSystem fs;
  const OpenResult created = fs.createEmpty("SONG.ZZM");
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(locksSeenFromAnotherProcess("SONG.ZZM"), (LocksSeen{false, false}));
  EXPECT_TRUE(fs.close(created.handle).ok());

  const OpenResult opened = fs.openForWriting("SONG.ZZM");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(locksSeenFromAnotherProcess("SONG.ZZM"), (LocksSeen{true, true}));
  EXPECT_EQ(fs.write(opened.handle, "abc").written, 3U);
  EXPECT_EQ(locksSeenFromAnotherProcess("SONG.ZZM"), (LocksSeen{true, true}));
  EXPECT_TRUE(fs.close(opened.handle).ok());
  EXPECT_EQ(locksSeenFromAnotherProcess("SONG.ZZM"), (LocksSeen{false, false}));
}

// FIFOs and sockets are streams: opened as devices, with the bytes going
// straight through to the other end; a link to the null device is one too.
TEST(PosixFileSystemTest, StreamsAreDevices) {
  TemporaryWorkingDirectory directory;
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  std::filesystem::create_symlink("/dev/null", "null");
  PosixFileSystem fs;

  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const OpenResult fifo = fs.openForWriting("fifo");
  ASSERT_TRUE(fifo.ok());
  EXPECT_EQ(fs.handleKind(fifo.handle), HandleKind::kDevice);
  EXPECT_TRUE(fs.setRawOutput(fifo.handle).ok());
  EXPECT_EQ(fs.write(fifo.handle, "abc").written, 3U);
  EXPECT_TRUE(fs.close(fifo.handle).ok());
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "abc");
  ::close(reader);

  {
    const SocketListener listener("socket");
    const OpenResult socket = fs.openForWriting("socket");
    ASSERT_TRUE(socket.ok());
    EXPECT_EQ(fs.handleKind(socket.handle), HandleKind::kDevice);
    EXPECT_EQ(fs.write(socket.handle, "song").written, 4U);
    EXPECT_TRUE(fs.close(socket.handle).ok());
    EXPECT_EQ(listener.received(), "song");
  }

  const OpenResult null = fs.openForWriting("null");
  ASSERT_TRUE(null.ok());
  EXPECT_EQ(fs.handleKind(null.handle), HandleKind::kDevice);
  EXPECT_TRUE(fs.close(null.handle).ok());
}

// A link that leads nowhere names an entry: the file is made through it.
TEST(PosixFileSystemTest, ALinkThatLeadsNowhereIsCreatedThrough) {
  TemporaryWorkingDirectory directory;
  std::filesystem::create_symlink("target.zzm", "SONG.ZZM");
  PosixFileSystem fs;
  EXPECT_EQ(fs.entryKind("SONG.ZZM"), EntryKind::kOther);
  EXPECT_EQ(fs.openForWriting("SONG.ZZM").error, FileError::kNotFound);
  const OpenResult created = fs.createEmpty("SONG.ZZM");
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(fs.close(created.handle).ok());
  EXPECT_TRUE(std::filesystem::is_symlink("SONG.ZZM"));
  EXPECT_EQ(fs.entryKind("SONG.ZZM"), EntryKind::kFile);
  EXPECT_EQ(readFile("target.zzm"), "");
}

// The terminal that the program runs on, however it is named, is told from
// any other terminal. The test makes a new pseudo-terminal the controlling
// terminal of a child process of its own, which reports what it finds.
TEST(PosixFileSystemTest, TheOwnTerminalIsToldFromOtherTerminals) {
  TemporaryWorkingDirectory directory;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto newTerminal = [] {
      const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(2);
      return std::string(::ptsname(master));
    };
    const std::string own = newTerminal();
    const std::string other = newTerminal();
    // Opened without O_NOCTTY in a new session, the terminal becomes the
    // controlling one.
    if (::setsid() < 0 || ::open(own.c_str(), O_RDWR | O_CLOEXEC) < 0) ::_exit(2);
    std::filesystem::create_symlink(own, "link");
    PosixFileSystem fs;
    auto kindOf = [&](const std::string& path) {
      const OpenResult opened = fs.openForWriting(path);
      if (!opened.ok()) ::_exit(3);
      const HandleKind kind = fs.handleKind(opened.handle);
      (void)fs.close(opened.handle);
      return kind;
    };
    const bool told =
        kindOf("/dev/tty") == HandleKind::kOwnTerminal && kindOf(own) == HandleKind::kOwnTerminal &&
        kindOf("link") == HandleKind::kOwnTerminal && kindOf(other) == HandleKind::kDevice;
    ::_exit(told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace quavrix
