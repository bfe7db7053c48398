/*
 * Holds the in-memory tree and the host's file system to the same expectations. RealTree and
 * MemoryTree build equal entries and offer the same two calls, fileSystem() to act and content()
 * to look at the result from outside, so one typed test body serves both. The fault-injecting
 * wrapper is run over both trees as well. A last, untyped kind of test covers states that only the
 * in-memory tree can be told to take.
 */
#include "testing/memory_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/posix_file_system.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/file_contents.h"
#include "testing/temporary_working_directory.h"

namespace quavrix {
namespace {

// The in-memory tree must answer as the real one does, or tests through it
// prove nothing: each case runs on both, from the same entries ("dir/" a
// directory, "dir/file" and "file" files holding "abcdef", "null" the null
// device).
class RealTree {
 public:
  // The members are built before this body runs, so directory_ is in place before the first
  // relative path is used.
  RealTree() {
    std::filesystem::create_directory("dir");
    EXPECT_TRUE(writeFile("dir/file", "abcdef"));
    EXPECT_TRUE(writeFile("file", "abcdef"));
    std::filesystem::create_symlink("/dev/null", "null");
  }
  FileSystem& fileSystem() { return fileSystem_; }
  // The marker keeps a file that cannot be read apart from an empty one, which gives "".
  std::string content(const std::string& path) { return readFile(path).value_or("<none>"); }

 private:
  // Declared first, so that it is built before fileSystem_ and destroyed after it.
  TemporaryWorkingDirectory directory_;
  PosixFileSystem fileSystem_;
};

class MemoryTree {
 public:
  MemoryTree() {
    fileSystem_.addDirectory("dir");
    fileSystem_.addFile("dir/file", "abcdef");
    fileSystem_.addFile("file", "abcdef");
    fileSystem_.addCharacterDevice("null");
  }
  FileSystem& fileSystem() { return fileSystem_; }
  std::string content(const std::string& path) {
    return fileSystem_.fileContent(path).value_or("<none>");
  }

 private:
  MemoryFileSystem fileSystem_;
};

// GoogleTest builds a new fixture for each test, so what one test writes does not reach the next.
// The base class depends on Tree, which is why the tests must say this->tree_.
template <typename Tree>
class FileSystemContractTest : public testing::Test {
 protected:
  Tree tree_;
};

using Trees = testing::Types<RealTree, MemoryTree>;
TYPED_TEST_SUITE(FileSystemContractTest, Trees);

TYPED_TEST(FileSystemContractTest, OpenAndCreateRefuseAsTheHostDoes) {
  FileSystem& fs = this->tree_.fileSystem();
  struct Case {
    const char* what;
    // Both operations have the same signature, so one pointer type holds either, and a call
    // through it still reaches the override of the tree at hand.
    OpenResult (FileSystem::*operation)(const std::string&);
    const char* path;
    FileError error;
  };
  // A missing directory on the way is kNotFound for opening but kPathNotFound for creating. In
  // memory, fileOnTheWay decides the first and parentIsDirectory the second.
  const Case kCases[] = {
      {"open missing", &FileSystem::openForWriting, "missing", FileError::kNotFound},
      {"open below missing", &FileSystem::openForWriting, "missing/file", FileError::kNotFound},
      {"open below a file", &FileSystem::openForWriting, "file/file", FileError::kPathNotFound},
      {"open deep below a file", &FileSystem::openForWriting, "file/a/b", FileError::kPathNotFound},
      {"open a directory", &FileSystem::openForWriting, "dir", FileError::kAccessRefused},
      {"create existing", &FileSystem::createEmpty, "file", FileError::kNone},
      {"create a directory", &FileSystem::createEmpty, "dir", FileError::kAccessRefused},
      {"create below missing", &FileSystem::createEmpty, "missing/new", FileError::kPathNotFound},
      {"create below a file", &FileSystem::createEmpty, "file/new", FileError::kPathNotFound},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const OpenResult result = (fs.*c.operation)(c.path);
    EXPECT_EQ(result.error, c.error);
    // Only the row that expects kNone opens a handle, and it must be given back.
    if (result.ok()) {
      EXPECT_TRUE(fs.close(result.handle).ok());
    }
  }
  // Creating over an existing file opens it without any change.
  EXPECT_EQ(this->tree_.content("file"), "abcdef");
  // A refused create must leave nothing behind.
  EXPECT_EQ(this->tree_.content("missing/new"), "<none>");
}

TYPED_TEST(FileSystemContractTest, WritesAtThePositionAndCutsThere) {
  FileSystem& fs = this->tree_.fileSystem();
  const OpenResult opened = fs.openForWriting("dir/file");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(fs.handleKind(opened.handle), HandleKind::kDiskFile);
  EXPECT_EQ(this->tree_.content("dir/file"), "abcdef");  // opening keeps the content
  // The new handle stands at position 0, so the cut removes all six bytes. The position stays 0,
  // and "XY" then becomes the whole content.
  EXPECT_TRUE(fs.truncateAtPosition(opened.handle).ok());
  EXPECT_EQ(this->tree_.content("dir/file"), "");
  const WriteResult written = fs.write(opened.handle, "XY");
  EXPECT_EQ(written.error, FileError::kNone);
  EXPECT_EQ(written.written, 2U);
  EXPECT_TRUE(fs.close(opened.handle).ok());
  EXPECT_EQ(this->tree_.content("dir/file"), "XY");

  const OpenResult created = fs.createEmpty("dir/new");
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(fs.close(created.handle).ok());
  EXPECT_EQ(this->tree_.content("dir/new"), "");
}

TYPED_TEST(FileSystemContractTest, TellsKindsAndListsNames) {
  FileSystem& fs = this->tree_.fileSystem();
  EXPECT_EQ(fs.entryKind("."), EntryKind::kDirectory);
  EXPECT_EQ(fs.entryKind("dir"), EntryKind::kDirectory);
  EXPECT_EQ(fs.entryKind("file"), EntryKind::kFile);
  EXPECT_EQ(fs.entryKind("null"), EntryKind::kCharacterDevice);
  EXPECT_EQ(fs.entryKind("missing"), EntryKind::kMissing);
  // A path through a plain file is missing, not an error: the in-memory map simply has no such
  // entry, and the host must be reported alike.
  EXPECT_EQ(fs.entryKind("file/x"), EntryKind::kMissing);

  const DirectoryListing top = fs.listDirectory(".");
  EXPECT_EQ(top.error, FileError::kNone);
  // The order is left open because the in-memory tree reverses its names on purpose. "dir/file"
  // must not show up here, as a listing goes one level deep.
  EXPECT_THAT(top.names, testing::UnorderedElementsAre("dir", "file", "null"));
  EXPECT_THAT(fs.listDirectory("dir").names, testing::ElementsAre("file"));
  EXPECT_EQ(fs.listDirectory("missing").error, FileError::kPathNotFound);
  EXPECT_EQ(fs.listDirectory("file").error, FileError::kPathNotFound);
}

TYPED_TEST(FileSystemContractTest, CharacterDevicesTakeRawOutputAndKeepNothing) {
  FileSystem& fs = this->tree_.fileSystem();
  // On the host "null" is a symbolic link, so opening, handleKind and entryKind must all tell of
  // the device behind it and not of the link.
  const OpenResult opened = fs.openForWriting("null");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(fs.handleKind(opened.handle), HandleKind::kDevice);
  EXPECT_TRUE(fs.setRawOutput(opened.handle).ok());
  const WriteResult written = fs.write(opened.handle, "abc");
  EXPECT_EQ(written.error, FileError::kNone);
  // A device reports all bytes as written although it stores none, so a caller does not take the
  // loss for a short write.
  EXPECT_EQ(written.written, 3U);
  EXPECT_TRUE(fs.close(opened.handle).ok());
  EXPECT_EQ(fs.entryKind("null"), EntryKind::kCharacterDevice);
}

// What other programs do to the tree: a file that one holds, a directory
// that may be searched but not listed, the program's own terminal.
TEST(MemoryFileSystemTest, OtherProgramsAndTheTerminal) {
  MemoryFileSystem fs;
  fs.addFile("held", "abc");
  fs.holdElsewhere("held");
  fs.addUnlistableDirectory("hidden");
  fs.addFile("hidden/song.zzm", "x");
  fs.addOwnTerminal("tty");

  EXPECT_EQ(fs.openForWriting("held").error, FileError::kSharingConflict);
  // fileContent reads the node directly, so the hold that refuses an open does not hide the bytes
  // from the test.
  EXPECT_EQ(fs.fileContent("held"), "abc");
  const DirectoryListing listing = fs.listDirectory("hidden");
  EXPECT_EQ(listing.error, FileError::kAccessRefused);
  EXPECT_TRUE(listing.names.empty());
  EXPECT_EQ(fs.entryKind("hidden/song.zzm"), EntryKind::kFile);
  // Names are matched byte for byte, so another case is another file. Entries of an unlistable
  // directory are still found by name.
  EXPECT_EQ(fs.entryKind("hidden/SONG.ZZM"), EntryKind::kMissing);

  const OpenResult terminal = fs.openForWriting("tty");
  ASSERT_TRUE(terminal.ok());
  EXPECT_EQ(fs.handleKind(terminal.handle), HandleKind::kOwnTerminal);
  EXPECT_EQ(fs.entryKind("tty"), EntryKind::kCharacterDevice);
  EXPECT_TRUE(fs.close(terminal.handle).ok());
  // The refused open of "held" must not have left a handle either.
  EXPECT_EQ(fs.openHandleCount(), 0U);
}

// The wrapper fails the chosen calls of whatever it wraps and passes the
// rest on, recording each.
TYPED_TEST(FileSystemContractTest, FaultsFailTheChosenCallsAndEveryCallIsRecorded) {
  using Operation = FaultInjectingFileSystem::Operation;
  FaultInjectingFileSystem fs(this->tree_.fileSystem());
  // The numbers count the calls of one operation from 1: the second open and the second write
  // fail, and the third write stores only 1 of its bytes.
  fs.failCall(Operation::kOpenForWriting, 2, FileError::kAccessRefused);
  fs.failCall(Operation::kWrite, 2, FileError::kNoRoom);
  fs.shortenWrite(3, 1);
  fs.failCall(Operation::kClose, 1, FileError::kWriteFault);
  fs.failCall(Operation::kListDirectory, 1, FileError::kDeviceError);
  fs.failCall(Operation::kCreateEmpty, 1, FileError::kNoMoreFiles);

  const OpenResult first = fs.openForWriting("file");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(fs.openForWriting("file").error, FileError::kAccessRefused);
  EXPECT_EQ(fs.write(first.handle, "12").written, 2U);
  EXPECT_EQ(fs.write(first.handle, "34").error, FileError::kNoRoom);
  EXPECT_EQ(fs.write(first.handle, "56").written, 1U);
  // A failing close releases the handle all the same.
  EXPECT_EQ(fs.close(first.handle).error, FileError::kWriteFault);
  // The first close did reach the wrapped tree, so the handle is unknown now and the error is the
  // tree's own.
  EXPECT_EQ(fs.close(first.handle).error, FileError::kOther);
  EXPECT_EQ(fs.listDirectory(".").error, FileError::kDeviceError);
  EXPECT_EQ(fs.listDirectory(".").error, FileError::kNone);
  EXPECT_EQ(fs.createEmpty("new").error, FileError::kNoMoreFiles);
  EXPECT_EQ(fs.entryKind("new"), EntryKind::kMissing);

  // "12" lands at 0, the failed "34" does not move the position, and the shortened "56" puts "5"
  // at 2. The rest of "abcdef" stays.
  EXPECT_EQ(this->tree_.content("file"), "125def");
  // The whole log must match in order. It holds the opens, writes, closes and creates, but not the
  // listings or the entryKind calls made above.
  EXPECT_THAT(fs.calls(),
              testing::ElementsAre("open file", "open file -> access refused", "write 2",
                                   "write 2 -> no room", "write 2 stored 1", "close -> write fault",
                                   "close -> other", "create new -> no more files"));
}

}  // namespace
}  // namespace quavrix
