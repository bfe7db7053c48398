// The whole program on a pseudo-terminal, the test answering the questions
// of the start as real terminals answer them: whatever the answers, and
// however they arrive, the question comes up as soon as the device
// attributes are in, with no bell, and the reply typed after it names the
// file.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal_controls.h"
#include "testing/program_run.h"
#include "testing/pty_program.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::PtyProgram;
using testsupport::TempDir;

const std::string kQuestion = "What filename? (do not add .zzm)";

struct AnswerCase {
  const char* name;
  std::string answers;    // to terminal_controls::kStartQuestions, in order
  std::size_t piece = 0;  // sent in pieces of this many bytes, a few ms apart; 0: at once
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kXtermAnswers =
    "\x1bP1$r2 q\x1b\\\x1bP1$r1;25r\x1b\\\x1b[>4;0m\x1b[?25;1$y"
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// Device attributes of `count` parameter bytes.
std::string attributesOf(std::size_t count) {
  std::string parameters = "?";
  while (parameters.size() + 2 <= count) parameters += "1;";
  while (parameters.size() < count) parameters += "1";
  return "\x1b[" + parameters + "c";
}

const AnswerCase kCases[] = {
    {"Xterm", kXtermAnswers},
    {"Vte", "\x1b[?65;1;9c"},
    {"TmuxAndGnuScreen", "\x1b[?1;2c"},
    {"LinuxConsole", "\x1b[?6c"},
    {"SixtyParameterBytes", attributesOf(60)},
    {"PastTheDecodersBound", "\x1bP1$r" + std::string(500, '1') + " q\x1b\\" + attributesOf(2000)},
    {"XtermInPiecesOfSeven", kXtermAnswers, 7},
    {"XtermByteByByte", kXtermAnswers, 1},
    {"SixtyParameterBytesInPiecesOfFour", attributesOf(60), 4},
};

class ProgramAnswersTest : public ::testing::TestWithParam<AnswerCase> {};

// The program's clock runs a thousand times slower than the test's, waits
// included (faketime slows poll's timeouts alike): the shortest wait the
// program could make, for the rest of an escape sequence, lasts minutes. So
// a question that comes up within the test's deadline came because the
// answers were read to their end, not because a wait ran out.
TEST_P(ProgramAnswersTest, TheQuestionComesAtOnceWithNoBell) {
  const AnswerCase& c = GetParam();
  TempDir dir;
  PtyProgram program(
      {testsupport::requireTool("faketime"), "-f", "+0 x0.001", testsupport::programPath()},
      dir.path(),
      {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C.UTF-8",
       // faketime's library comes before the sanitizer's runtime.
       "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_TRUE(program.waitForOutput(terminal_controls::kStartQuestions))
      << "the questions were not asked";
  const std::size_t asked = program.output().size();
  if (c.piece == 0) {
    program.type(c.answers);
  } else {
    for (std::size_t at = 0; at < c.answers.size(); at += c.piece) {
      if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));  // as a slow link
      program.type(c.answers.substr(at, c.piece));
    }
  }
  ASSERT_TRUE(program.waitForOutput(kQuestion, asked)) << "the question did not come at once";
  program.type("song\r");
  EXPECT_EQ(program.waitForEnd(), 0);
  EXPECT_TRUE(program.waitForOutput("Done.", asked));
  EXPECT_EQ(program.output().find('\a'), std::string::npos) << "a bell rang";
  EXPECT_EQ(dir.listing(), "SONG.ZZM");
}

INSTANTIATE_TEST_SUITE_P(RealTerminals, ProgramAnswersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& each) {
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace quavrix
