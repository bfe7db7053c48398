// The whole program in an address space too small for it, limit by limit:
// every run that the dynamic loader can start ends with status 0 and
// nothing on standard error, with "Out of memory" before the dialogue or
// with a whole song and "Done.": a run that gets past the start-up never
// runs short halfway.
//
// Left out of the sanitizer build: its runtime reserves terabytes of
// address space before the program's first instruction, so no limit there
// tells anything about the program.
#if !QUAVRIX_SANITIZED

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::kDialogueOpening;
using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

constexpr long kPage = 4096;

enum class Outcome {
  kNotLoaded,      // the dynamic loader could not start the program
  kOutOfMemory,    // the start-up's answer
  kFailedInAStep,  // a report of memory run out, through the end of the run
  kWholeSong,      // the run as with memory to spare
  kAnythingElse,
};

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNotLoaded:
      return "not loaded";
    case Outcome::kOutOfMemory:
      return "out of memory at the start";
    case Outcome::kFailedInAStep:
      return "failed in a step";
    case Outcome::kWholeSong:
      return "whole song";
    case Outcome::kAnythingElse:
      break;
  }
  return "anything else";
}

void PrintTo(Outcome outcome, std::ostream* out) {
  *out << nameOf(outcome);
}

// A song file as the writer makes every one: 62 lines, the footer last, no
// end-of-file byte, 353 bytes and nine to eighteen per phrase.
bool isWholeSong(const std::string& file) {
  return std::count(file.begin(), file.end(), '\n') == 62 &&
         std::count(file.begin(), file.end(), '\r') == 62 && file.ends_with("\r\n; $EOF\r\n") &&
         file.find('\x1a') == std::string::npos && file.size() >= 353 && file.size() <= 1163;
}

struct Sample {
  Outcome outcome;
  std::string detail;  // what the run left, when it is anything else
};

Sample runWithin(long limit, const std::vector<std::string>& environment) {
  TempDir dir;
  ProgramRun run{.directory = dir.path(), .input = "song\r"};
  run.addressSpaceLimit = limit;
  run.environment = environment;
  const ProgramResult result = runProgram(run);
  const std::string files = dir.listing();
  const std::string output = testsupport::maskLocations(result.output);
  const Sample other{Outcome::kAnythingElse, "status " + std::to_string(result.exitStatus) +
                                                 ", error \"" + result.error + "\", output \"" +
                                                 output + "\", files \"" + files + "\""};
  if (result.exitStatus == 127 && result.output.empty() && !result.error.empty()) {
    return {Outcome::kNotLoaded, ""};
  }
  if (result.exitStatus != 0 || !result.error.empty()) return other;
  if (output == "\r\nOut of memory\r\n" && files.empty()) return {Outcome::kOutOfMemory, ""};
  if (output == kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n" && files == "SONG.ZZM" &&
      isWholeSong(dir.read("SONG.ZZM"))) {
    return {Outcome::kWholeSong, ""};
  }
  for (const char* message : {"Out of memory", "Out of string space"}) {
    if (output == testsupport::failedWhileWriting("song", message)) {
      return {Outcome::kFailedInAStep, ""};
    }
  }
  return other;
}

// Returns the lowest limit, in whole pages, in (`low`, `high`] at which
// `holds` is true, given that it is false at `low`, true at `high`, and
// stays true above the first limit where it holds.
long lowestLimitWhere(long low, long high, const std::function<bool(long)>& holds) {
  while (high - low > kPage) {
    const long middle = low + (high - low) / kPage / 2 * kPage;
    (holds(middle) ? high : low) = middle;
  }
  return high;
}

// The C library's heap normally asks the system for 128 KiB more than it
// needs, which hides the start-up's own check; without that pad every byte
// the run takes shows. Either way, a run that gets past the start-up makes
// its whole song.
class ProgramMemoryTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramMemoryTest, EveryLimitEndsTheRunTheProgramsWay) {
  std::vector<std::string> environment;
  if (*GetParam() != '\0') environment.push_back(GetParam());
  const auto within = [&](long limit) { return runWithin(limit, environment); };
  constexpr long kNothing = 256 * kPage;      // 1 MiB: not even the C library fits
  constexpr long kPlenty = 64 * 1024 * 1024;  // 64 MiB
  ASSERT_EQ(within(kNothing).outcome, Outcome::kNotLoaded);
  ASSERT_EQ(within(kPlenty).outcome, Outcome::kWholeSong);
  const long starts = lowestLimitWhere(
      kNothing, kPlenty, [&](long limit) { return within(limit).outcome != Outcome::kNotLoaded; });
  const long sings = lowestLimitWhere(
      kNothing, kPlenty, [&](long limit) { return within(limit).outcome == Outcome::kWholeSong; });

  // Every page from a little below the loader's need to a little above the
  // song's.
  std::map<Outcome, int> counts;
  for (long limit = starts - 16 * kPage; limit <= sings + 16 * kPage; limit += kPage) {
    const Sample sample = within(limit);
    ++counts[sample.outcome];
    EXPECT_NE(sample.outcome, Outcome::kAnythingElse)
        << "at " << limit / 1024 << " KiB: " << sample.detail;
    EXPECT_NE(sample.outcome, Outcome::kFailedInAStep)
        << "at " << limit / 1024 << " KiB: past the start-up, the run found too little memory";
    if (limit >= starts) {
      EXPECT_NE(sample.outcome, Outcome::kNotLoaded) << "at " << limit / 1024 << " KiB";
    }
  }
  std::string seen;
  for (const auto& [outcome, count] : counts) {
    seen += std::string(nameOf(outcome)) + ": " + std::to_string(count) + "\n";
  }
  SCOPED_TRACE("the program starts at " + std::to_string(starts / 1024) +
               " KiB and makes its song at " + std::to_string(sings / 1024) + " KiB; seen:\n" +
               seen);
  // Between the two lies the start-up's own answer.
  EXPECT_LT(starts, sings);
  EXPECT_GT(counts[Outcome::kOutOfMemory], 0);
  EXPECT_GT(counts[Outcome::kWholeSong], 0);
}

INSTANTIATE_TEST_SUITE_P(HeapPads, ProgramMemoryTest,
                         ::testing::Values("", "GLIBC_TUNABLES=glibc.malloc.top_pad=0"),
                         [](const ::testing::TestParamInfo<const char*>& each) {
                           return std::string(*each.param == '\0' ? "DefaultTopPad" : "NoTopPad");
                         });

}  // namespace
}  // namespace quavrix

#endif  // !QUAVRIX_SANITIZED
