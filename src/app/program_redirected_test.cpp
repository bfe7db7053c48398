// The whole program with standard input and output redirected, as a script
// runs it: the exact bytes on standard output and the song file.

#include <gtest/gtest.h>

#include <string>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

// Runs the program in an empty temporary directory, feeds it bytes through ProgramRun, then
// compares what it printed and what it left there. The table test holds one row per kind of input
// and puts them all through the same checks; the later tests cover what a row cannot hold, such as
// a pinned clock, a closed input or arguments. Each run has a directory of its own, so neither
// rows nor tests depend on order.
struct DialogueCase {
  const char* name;
  std::string input;
  std::string output;  // the whole standard output, locations masked
  std::string files;   // the directory's entries afterwards
};

TEST(ProgramRedirectedTest, StandardOutputByteForByte) {
  // The log shows the line as it stands when the reply ends, not the keystrokes. Esc drops "xyz",
  // Backspace drops the "x" of "sonx", and "g" completes "song". Home and Ins put "so" in front of
  // "ng"; without Ins it would overwrite those two letters. The bell sounds at once, so it comes
  // before the reply. Input that ends or breaks off early logs none of the typed text.
  const DialogueCase cases[] = {
      {"normal run", "song\r",
       testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n", "SONG.ZZM"},
      {"line feeds do nothing", "so\nng\r",
       testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n", "SONG.ZZM"},
      {"rejection then a reply", "a,b\rsong\r",
       testsupport::kDialogueOpening +
           "a,b\r\n\r\nRedo from start\r\nsong\r\nGenerating. . .\r\nDone.\r\n",
       "SONG.ZZM"},
      {"backspace and escape edit the line",
       "xyz\x1b"
       "sonx\bg\r",
       testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n", "SONG.ZZM"},
      {"control keys move and delete", "ng\x0b\x12so\x0e\r",  // Home, Ins, End
       testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n", "SONG.ZZM"},
      {"a refused byte rings the bell", "so\x07ng\r",
       testsupport::kDialogueOpening + "\asong\r\nGenerating. . .\r\nDone.\r\n", "SONG.ZZM"},
      {"end of input before the line ends", "song",
       testsupport::kDialogueOpening +
           "\r\nInput past end of file in module QUAVRIX  at address XXXX:XXXX\r\n",
       ""},
      {"the break byte", "so\x03ng\r", testsupport::kDialogueOpening + "*Break*", ""},
      {"an empty reply is a bad file name", "\r",
       testsupport::kDialogueOpening +
           "\r\nGenerating. . .\r\n\r\nBad file name in module QUAVRIX  at address XXXX:XXXX\r\n",
       ""},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = c.input});
    // The address in a report can differ from run to run, so it is compared as XXXX:XXXX.
    EXPECT_EQ(testsupport::maskLocations(result.output), c.output);
    EXPECT_EQ(result.error, "");
    // Status 0 is expected after reported errors too, so only the output and the listing tell
    // success from failure.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.listing(), c.files);
  }
}

// Separate directories keep the second run from overwriting the first file. The replies differ in
// case, yet both must name SONG.ZZM.
TEST(ProgramRedirectedTest, PinnedClockGivesTheSameFileEveryRun) {
  TempDir first, second;
  const ProgramResult a =
      runProgram(ProgramRun{.directory = first.path(), .input = "song\r", .clock = "00:00:00.00"});
  const ProgramResult b =
      runProgram(ProgramRun{.directory = second.path(), .input = "SONG\r", .clock = "00:00:00.00"});
  ASSERT_EQ(a.exitStatus, 0);
  ASSERT_EQ(b.exitStatus, 0);
  const std::string song = first.read("SONG.ZZM");
  EXPECT_EQ(song.size(), 1151u);
  // The $GENTIME line stays 12:00:00 under a midnight clock: the header is fixed text. The last
  // two lines are phrases, and they pin the random sequence for this start time.
  const std::string opening =
      "; ZZT Muzic File v1.0\r\n; $TITLE Randomly~Generated~Song\r\n; $GENDATE "
      "27-42-666\r\n; $GENTIME 12:00:00\r\n; $SONGS BEGIN\r\n; $SONG 1\r\n"
      "7fb6a364dg+6-11554\r\nd3e2d56e5b55ecf+c\r\n";
  EXPECT_EQ(song.substr(0, opening.size()), opening);
  EXPECT_EQ(song, second.read("SONG.ZZM"));
}

TEST(ProgramRedirectedTest, TheClockDecidesTheSong) {
  TempDir dir;
  const ProgramResult result =
      runProgram(ProgramRun{.directory = dir.path(), .input = "late\r", .clock = "00:00:49.07"});
  ASSERT_EQ(result.exitStatus, 0);
  const std::string song = dir.read("LATE.ZZM");
  // Song 5, line 2: the shortest phrase any start time gives.
  EXPECT_NE(song.find("\r\n; $SONG 5\r\n"), std::string::npos);
  // The marker with its CR LF is 11 bytes, so this is the start of the song's first phrase.
  const std::size_t song5 = song.find("; $SONG 5\r\n") + 11;
  const std::size_t line2 = song.find("\r\n", song5) + 2;
  // Eleven characters plus CR LF make 13; including the line end proves that the phrase stops
  // there.
  EXPECT_EQ(song.substr(line2, 13), "-2af5545962\r\n");
}

// Piped text reads as typed text: UTF-8 of a character of code page 437 is
// that byte, a byte that forms no UTF-8 is taken as it is; the song file's
// name and the log of the dialogue show the character again.
TEST(ProgramRedirectedTest, PipedTextReadsAsTypedText) {
  struct Case {
    const char* name;
    std::string input;
    std::string reply;  // as standard output shows it
  };
  const Case cases[] = {
      {"UTF-8", "caf\xc3\xa9\r", "caf\xc3\xa9"},
      {"the byte 130", "caf\x82\r", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = c.input});
    EXPECT_EQ(result.output,
              testsupport::kDialogueOpening + c.reply + "\r\nGenerating. . .\r\nDone.\r\n");
    // Only the letters a to z are capitalised: the é keeps its lower-case form.
    EXPECT_EQ(dir.listing(), "CAF\xc3\xa9.ZZM");
  }
  TempDir dir;
  // The euro sign is three bytes in UTF-8 but rings one bell, so it is refused as a whole; its
  // middle byte, 0x82, is not taken as é.
  const ProgramResult lacking =
      runProgram(ProgramRun{.directory = dir.path(), .input = "so\xe2\x82\xacng\r"});
  EXPECT_EQ(lacking.output,
            testsupport::kDialogueOpening + "\asong\r\nGenerating. . .\r\nDone.\r\n")
      << "a character that code page 437 lacks is refused with the bell";
}

TEST(ProgramRedirectedTest, AClosedStandardInputEndsBeforeTheReply) {
  TempDir dir;
  // The outcome matches that of input ending in mid-line: the same report and no file.
  const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .closeInput = true});
  EXPECT_EQ(testsupport::maskLocations(result.output),
            testsupport::kDialogueOpening +
                "\r\nInput past end of file in module QUAVRIX  at address XXXX:XXXX\r\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.listing(), "");
}

TEST(ProgramRedirectedTest, ArgumentsAreIgnored) {
  TempDir dir;
  const ProgramResult result = runProgram(
      ProgramRun{.directory = dir.path(), .input = "song\r", .arguments = {"--help", "x"}});
  EXPECT_EQ(result.output, testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n");
  EXPECT_TRUE(dir.exists("SONG.ZZM"));
}

}  // namespace
}  // namespace quavrix
