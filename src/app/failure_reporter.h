// The frame every run ends in: after the main sequence returns, after a step
// raised a RunFailure, or after the break key. It writes the report, closes
// the song file, offers the key prompt at the console and hands the console
// back; every end has exit status 0.
#ifndef QUAVRIX_APP_FAILURE_REPORTER_H_
#define QUAVRIX_APP_FAILURE_REPORTER_H_

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "fixed_text.h"
#include "run_failure.h"

namespace quavrix {

class Console;
class MainSequence;
class OutputChannel;

class FailureReporter {
 public:
  // What the frame runs: the program's main sequence, or a stand-in in tests.
  using Run = std::function<void()>;

  FailureReporter(MainSequence& sequence, Console& console, OutputChannel& channel);
  FailureReporter(Run run, Console& console, OutputChannel& channel)
      : run_(std::move(run)), console_(console), channel_(channel) {}

  // Runs the main sequence and ends the run whichever way it ended. Returns
  // the exit status for the process: always 0.
  int runProgram(CallSite call = CallSite());
  // Writes the report of `failure`, then ends the run. Returns the exit status.
  int fail(const RunFailure& failure);
  // Ends a run broken off with the break key. Returns the exit status.
  int breakOff();
  // The end every run shares. Returns the exit status.
  int endRun();

  // The report line of a failure, with its line ends, held in the object
  // itself: the end of a run builds it after memory ran out. Room for the
  // longest line: the longest words, the location and the two line ends.
  using Report = FixedText<80>;

  // Returns the words of failure number `number`: "Unprintable error" for a
  // number without its own.
  static std::string_view messageFor(std::uint16_t number);
  // Returns the report line of failure `number` at `location`.
  static Report reportFor(std::uint16_t number, StepLocation location);

 private:
  enum class EndCode { kNone, kFailure, kBreak };

  void writeReport(std::uint16_t number, StepLocation location);
  void offerKeyPrompt();

  Run run_;
  Console& console_;
  OutputChannel& channel_;
  EndCode endCode_ = EndCode::kNone;
  StepLocation location_;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_FAILURE_REPORTER_H_
