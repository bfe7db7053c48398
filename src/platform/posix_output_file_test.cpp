/*
 * Runs PosixOutputFile against real files in a scratch directory, through open, writes at offsets,
 * and then finish or plain destruction. The outcome is judged from the file system afterwards:
 * names, contents, mode bits and links. Refused opens are checked by their error text and by what
 * they leave behind.
 */
#include "platform/posix_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::TempDir;

// The span borrows the string's bytes, so a temporary argument lasts only until the end of the
// full expression that makes the call.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(PosixOutputFileTest, ANewFileAppearsWholeOrNotAtAll) {
  for (const bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "finished" : "abandoned");
    TempDir dir;
    dir.write("out", "older");
    ASSERT_EQ(::chmod((dir / "out").c_str(), 0640), 0);
    {
      // The inner scope runs the destructor before the directory is listed; without finish(), that
      // is what removes the unfinished file.
      PosixOutputFile output;
      ASSERT_TRUE(output.open(dir / "out", {})) << output.error();
      EXPECT_TRUE(output.seekable());
      ASSERT_TRUE(output.writeAt(0, bytesOf("heXlo")));
      // Overwrites the X at offset 2, turning heXlo into hello.
      ASSERT_TRUE(output.writeAt(2, bytesOf("l")));
      std::uint8_t back[8] = {};
      // Five bytes less the one skipped leaves 4, fewer than the 8 asked for.
      EXPECT_EQ(output.readAt(1, std::span(back, 8)), 4);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 4), "ello");
      // Only the hidden file beside the older one until the end.
      EXPECT_EQ(dir.read("out"), "older");
      if (finished) {
        ASSERT_TRUE(output.finish()) << output.error();
      }
    }
    EXPECT_EQ(dir.listing(), "out");
    EXPECT_EQ(dir.read("out"), finished ? "hello" : "older");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "out").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
  }
}

TEST(PosixOutputFileTest, ALinkIsFollowedAndKept) {
  TempDir dir;
  dir.makeDirectory("sub");
  // A relative link resolves from its own directory, and sub/target does not exist yet.
  ASSERT_EQ(::symlink("sub/target", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("link", (dir / "link2").c_str()), 0);
  PosixOutputFile output;
  ASSERT_TRUE(output.open(dir / "link2", {})) << output.error();
  ASSERT_TRUE(output.writeAt(0, bytesOf("through")));
  ASSERT_TRUE(output.finish());
  EXPECT_EQ(dir.read("sub/target"), "through");
  struct stat status {};
  // lstat examines the link itself, where stat would follow it.
  ASSERT_EQ(::lstat((dir / "link").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(::lstat((dir / "link2").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(PosixOutputFileTest, TheInputADeviceAndAMissingDirectory) {
  TempDir dir;
  dir.write("song.zzm", "c");
  // A hard link shares device and inode, so comparing names would miss it.
  ASSERT_EQ(::link((dir / "song.zzm").c_str(), (dir / "hard").c_str()), 0);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "song.zzm").c_str(), &status), 0);
  const FileIdentity input{static_cast<std::uint64_t>(status.st_dev),
                           static_cast<std::uint64_t>(status.st_ino), true};
  for (const char* name : {"song.zzm", "hard"}) {
    PosixOutputFile output;
    EXPECT_FALSE(output.open(dir / name, input));
    EXPECT_EQ(output.error(), "is the song file being read; name another file");
  }
  EXPECT_EQ(dir.read("song.zzm"), "c");

  PosixOutputFile device;
  ASSERT_TRUE(device.open("/dev/null", input));
  EXPECT_FALSE(device.seekable());
  EXPECT_TRUE(device.writeAt(0, bytesOf("gone")));
  EXPECT_TRUE(device.finish());

  PosixOutputFile missing;
  EXPECT_FALSE(missing.open(dir / "none/out", {}));
  EXPECT_EQ(missing.error(), "No such file or directory");
  // None of the refused opens left a temporary file.
  EXPECT_EQ(dir.listing(), "hard song.zzm");
}

}  // namespace
}  // namespace quavrix
