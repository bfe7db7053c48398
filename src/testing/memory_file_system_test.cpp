#include "testing/memory_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/posix_file_system.h"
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
  RealTree() {
    std::filesystem::create_directory("dir");
    EXPECT_TRUE(writeFile("dir/file", "abcdef"));
    EXPECT_TRUE(writeFile("file", "abcdef"));
    std::filesystem::create_symlink("/dev/null", "null");
  }
  FileSystem& fileSystem() { return fileSystem_; }
  std::string content(const std::string& path) { return readFile(path).value_or("<none>"); }

 private:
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
    OpenResult (FileSystem::*operation)(const std::string&);
    const char* path;
    int error;
  };
  const Case kCases[] = {
      {"open missing", &FileSystem::openForWriting, "missing", ENOENT},
      {"open below missing", &FileSystem::openForWriting, "missing/file", ENOENT},
      {"open below a file", &FileSystem::openForWriting, "file/file", ENOTDIR},
      {"open a directory", &FileSystem::openForWriting, "dir", EISDIR},
      {"create existing", &FileSystem::createEmpty, "file", EEXIST},
      {"create a directory", &FileSystem::createEmpty, "dir", EEXIST},
      {"create below missing", &FileSystem::createEmpty, "missing/new", ENOENT},
      {"create below a file", &FileSystem::createEmpty, "file/new", ENOTDIR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const OpenResult result = (fs.*c.operation)(c.path);
    EXPECT_EQ(result.error, c.error);
    if (result.ok()) {
      EXPECT_TRUE(fs.close(result.handle).ok());
    }
  }
}

TYPED_TEST(FileSystemContractTest, WritesAtThePositionAndCutsThere) {
  FileSystem& fs = this->tree_.fileSystem();
  const OpenResult opened = fs.openForWriting("dir/file");
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(fs.isCharacterDevice(opened.handle));
  EXPECT_EQ(this->tree_.content("dir/file"), "abcdef");  // opening keeps the content
  EXPECT_TRUE(fs.truncateAtPosition(opened.handle).ok());
  EXPECT_EQ(this->tree_.content("dir/file"), "");
  const WriteResult written = fs.write(opened.handle, "XY");
  EXPECT_EQ(written.error, 0);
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
  EXPECT_EQ(fs.entryKind("file/x"), EntryKind::kMissing);

  const DirectoryListing top = fs.listDirectory(".");
  EXPECT_EQ(top.error, 0);
  EXPECT_THAT(top.names, testing::UnorderedElementsAre("dir", "file", "null"));
  EXPECT_THAT(fs.listDirectory("dir").names, testing::ElementsAre("file"));
  EXPECT_EQ(fs.listDirectory("missing").error, ENOENT);
  EXPECT_EQ(fs.listDirectory("file").error, ENOTDIR);
}

TYPED_TEST(FileSystemContractTest, CharacterDevicesTakeRawOutputAndKeepNothing) {
  FileSystem& fs = this->tree_.fileSystem();
  const OpenResult opened = fs.openForWriting("null");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(fs.isCharacterDevice(opened.handle));
  EXPECT_TRUE(fs.setRawOutput(opened.handle).ok());
  const WriteResult written = fs.write(opened.handle, "abc");
  EXPECT_EQ(written.error, 0);
  EXPECT_EQ(written.written, 3U);
  EXPECT_TRUE(fs.close(opened.handle).ok());
  EXPECT_EQ(fs.entryKind("null"), EntryKind::kCharacterDevice);
}

TEST(MemoryFileSystemTest, FailsTheChosenCallsAndRecordsEveryCall) {
  MemoryFileSystem fs;
  fs.addFile("file", "abcdef");
  fs.failCall(MemoryFileSystem::Operation::kOpenForWriting, 2, EACCES);
  fs.failCall(MemoryFileSystem::Operation::kWrite, 2, ENOSPC);
  fs.shortenWrite(3, 1);

  const OpenResult first = fs.openForWriting("file");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(fs.openForWriting("file").error, EACCES);
  EXPECT_EQ(fs.write(first.handle, "12").written, 2U);
  EXPECT_EQ(fs.write(first.handle, "34").error, ENOSPC);
  EXPECT_EQ(fs.write(first.handle, "56").written, 1U);
  EXPECT_EQ(fs.openHandleCount(), 1U);
  EXPECT_TRUE(fs.close(first.handle).ok());
  EXPECT_EQ(fs.close(first.handle).error, EBADF);

  EXPECT_EQ(fs.fileContent("file"), "125def");
  EXPECT_THAT(fs.calls(), testing::ElementsAre("open file", "open file -> EACCES", "write 2",
                                               "write 2 -> ENOSPC", "write 2 stored 1", "close",
                                               "close -> EBADF"));
  EXPECT_EQ(fs.openHandleCount(), 0U);
}

}  // namespace
}  // namespace quavrix
