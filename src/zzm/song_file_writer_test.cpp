#include "zzm/song_file_writer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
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

// The file's lines without their CR LF; checks that every line has one.
std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no CR LF";
      break;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool isPhraseLine(int lineNumber) {
  const int inBlock = (lineNumber - 6) % 11;
  return lineNumber >= 6 && lineNumber <= 60 && inBlock >= 1 && inBlock <= 9;
}

// The fixed text of line `lineNumber` (1 to 62), for the lines that are no
// phrase.
std::string fixedLine(int lineNumber) {
  static const char* const kHeader[] = {
      "; ZZT Muzic File v1.0", "; $TITLE Randomly~Generated~Song",
      "; $GENDATE 27-42-666",  "; $GENTIME 12:00:00",
      "; $SONGS BEGIN",
  };
  if (lineNumber <= 5) return kHeader[lineNumber - 1];
  if (lineNumber == 61) return "; $SONGS END";
  if (lineNumber == 62) return "; $EOF";
  const int inBlock = (lineNumber - 6) % 11;
  if (inBlock == 0) return "; $SONG " + std::to_string((lineNumber - 6) / 11 + 1);
  return "; $SONG ENDS";
}

// Checks the whole layout of `file` against the phrases that `source`
// gives, in file order.
void expectSongFileFrom(const std::string& file, RandomSource source) {
  PhraseGenerator generator(source);
  const std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 62U);
  std::size_t phraseLengths = 0;
  for (int lineNumber = 1; lineNumber <= 62; ++lineNumber) {
    SCOPED_TRACE("line " + std::to_string(lineNumber));
    const std::string& line = lines[static_cast<std::size_t>(lineNumber - 1)];
    if (isPhraseLine(lineNumber)) {
      EXPECT_EQ(line, generator.nextPhrase().text());
      EXPECT_NE(line.substr(0, 1), ";");
      phraseLengths += line.size();
    } else {
      EXPECT_EQ(line, fixedLine(lineNumber));
    }
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  }
  EXPECT_EQ(file.size(), 353 + phraseLengths);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\x1A'), 0);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 62);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), 62);
  EXPECT_EQ(file.substr(file.size() - 8), "; $EOF\r\n");
}

TEST(SongFileWriterTest, TheFileOfAMidnightRun) {
  const std::string file = songFileBytes(midnightSource());
  EXPECT_EQ(file.size(), 1151U);
  const std::string firstNine =
      "; ZZT Muzic File v1.0\r\n"
      "; $TITLE Randomly~Generated~Song\r\n"
      "; $GENDATE 27-42-666\r\n"
      "; $GENTIME 12:00:00\r\n"
      "; $SONGS BEGIN\r\n"
      "; $SONG 1\r\n"
      "7fb6a364dg+6-11554\r\n"
      "d3e2d56e5b55ecf+c\r\n"
      "+d19ada8dd5a4baae+\r\n";
  EXPECT_EQ(file.substr(0, firstNine.size()), firstNine);
  const std::string lastFour =
      "dbe39bc185fe28+427\r\n"
      "; $SONG ENDS\r\n"
      "; $SONGS END\r\n"
      "; $EOF\r\n";
  EXPECT_EQ(file.substr(file.size() - lastFour.size()), lastFour);
  expectSongFileFrom(file, midnightSource());
}

TEST(SongFileWriterTest, EveryFileHasTheLayout) {
  for (std::uint32_t seedWord = 0; seedWord < 0x10000; seedWord += 0x101) {
    SCOPED_TRACE("seed word " + std::to_string(seedWord));
    RandomSource source;
    source.setStateForTesting(seedWord << 8);
    const std::string file = songFileBytes(source);
    expectSongFileFrom(file, source);
    EXPECT_EQ(songFileBytes(source), file);
  }
}

TEST(SongFileWriterTest, ARefusedNameDrawsNoPhraseAndWritesNothing) {
  FaultyMemoryTree memory;
  RecordingConsole console;
  OutputChannel channel(memory.files, console);
  RandomSource source = midnightSource();
  PhraseGenerator generator(source);
  EXPECT_THROW(SongFileWriter(channel, generator).writeSongFile("a.b"), RunFailure);
  EXPECT_EQ(source.state(), midnightSource().state());
  EXPECT_TRUE(memory.files.calls().empty());
  EXPECT_THAT(memory.tree.paths(), testing::IsEmpty());
}

// Returns the location of the failure that a song written to a character
// device gets when the write of byte `failingByte` (from 0), or else the
// close, fails.
StepLocation failureLocation(std::optional<std::size_t> failingByte,
                             std::string_view reply = "song") {
  FaultyMemoryTree memory;
  memory.tree.addCharacterDevice("SONG.ZZM");
  if (failingByte) {
    memory.files.failCall(FaultInjectingFileSystem::Operation::kWrite,
                          static_cast<int>(*failingByte + 1), FileError::kDeviceError);
  } else {
    memory.files.failCall(FaultInjectingFileSystem::Operation::kClose, 1, FileError::kDeviceError);
  }
  RecordingConsole console;
  OutputChannel channel(memory.files, console);
  RandomSource source = midnightSource();
  PhraseGenerator generator(source);
  try {
    SongFileWriter(channel, generator).writeSongFile(reply);
  } catch (const RunFailure& failure) {
    return failure.location();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

TEST(SongFileWriterTest, EachLineWritingCallAndTheCloseHaveTheirOwnReturnPoint) {
  // A character device takes one byte per write, so the write of a line's
  // first byte fails in that line's call.
  const std::string file = songFileBytes();
  std::vector<std::size_t> lineStart = {0};
  for (std::size_t at = file.find('\n'); at + 1 < file.size(); at = file.find('\n', at + 1)) {
    lineStart.push_back(at + 1);
  }
  ASSERT_EQ(lineStart.size(), 62U);
  auto atLine = [&](int lineNumber) {
    return failureLocation(lineStart[static_cast<std::size_t>(lineNumber - 1)]);
  };

  // The five header lines, the marker, a phrase, the song end, the two
  // footer lines, the close and the open: each its own call.
  const std::vector<StepLocation> calls = {
      atLine(1),
      atLine(2),
      atLine(3),
      atLine(4),
      atLine(5),
      atLine(6),
      atLine(7),
      atLine(16),
      atLine(61),
      atLine(62),
      failureLocation(std::nullopt),
      failureLocation(std::nullopt, "a.b"),
  };
  std::set<std::uint16_t> returnPoints;
  for (const StepLocation& call : calls) {
    EXPECT_EQ(call.codeBase, calls.front().codeBase);
    returnPoints.insert(call.returnPoint);
  }
  EXPECT_EQ(returnPoints.size(), calls.size());

  // The same call for the same kind of line in every song.
  EXPECT_EQ(atLine(17), atLine(6));
  EXPECT_EQ(atLine(8), atLine(7));
  EXPECT_EQ(atLine(59), atLine(7));
  EXPECT_EQ(atLine(60), atLine(16));
}

struct LimitedRun {
  int failure = -1;  // -1: the child did not report
  std::uint16_t returnPoint = 0;
};

// Writes the midnight song as SONG.ZZM in a child process whose file-size
// limit is `limit` bytes. Returns the failure that the child got.
LimitedRun writeWithFileSizeLimit(rlim_t limit) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const rlimit fileSize{limit, limit};
    LimitedRun run;
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) == 0) {
      ignoreFileSizeSignal();
      PosixFileSystem fileSystem;
      const std::optional<RunFailure> failure = writeSong(fileSystem);
      run.failure = failure ? failure->number() : 0;
      run.returnPoint = failure ? failure->location().returnPoint : 0;
    }
    (void)!::write(report[1], &run, sizeof run);
    ::_exit(0);
  }
  ::close(report[1]);
  LimitedRun run;
  if (child < 0 || ::read(report[0], &run, sizeof run) != sizeof run) run = {};
  ::close(report[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  return run;
}

// The return point of a disk file's failure at its `nthWrite` block.
std::uint16_t diskWriteFailurePoint(int nthWrite) {
  FaultyMemoryTree memory;
  memory.files.failCall(FaultInjectingFileSystem::Operation::kWrite, nthWrite, FileError::kNoRoom);
  const std::optional<RunFailure> failure = writeSong(memory.files);
  return failure ? failure->location().returnPoint : 0;
}

TEST(SongFileWriterTest, AFileSizeLimitIsAFullDiskAndTheFileKeepsWhatFitted) {
  const std::string song = songFileBytes();
  // The second block goes out at a line; the third, the rest, at the close.
  const std::uint16_t atLine = diskWriteFailurePoint(2);
  const std::uint16_t atClose = diskWriteFailurePoint(3);
  ASSERT_NE(atLine, atClose);
  struct Case {
    rlim_t limit;
    std::uint16_t returnPoint;
  };
  const Case kCases[] = {{512, atLine}, {700, atLine}, {1024, atClose}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    TemporaryWorkingDirectory directory;
    const LimitedRun run = writeWithFileSizeLimit(c.limit);
    EXPECT_EQ(run.failure, failure::kDiskFull);
    EXPECT_EQ(run.returnPoint, c.returnPoint);
    EXPECT_EQ(readFile("SONG.ZZM"), song.substr(0, c.limit));
  }
}

}  // namespace
}  // namespace quavrix
