// The frame every run ends in: after the main sequence returns, after a step
// raised a RunFailure, or after the break key. It writes the report, closes
// the song file, offers the key prompt at the console and hands the console
// back; every end has exit status 0.
#ifndef QUAVRIX_APP_FAILURE_REPORTER_H_
#define QUAVRIX_APP_FAILURE_REPORTER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "app/main_sequence.h"
#include "console/console.h"
#include "run_failure.h"
#include "zzm/output_channel.h"

namespace quavrix {

class FailureReporter {
 public:
  // What the frame runs: the program's main sequence, or a stand-in in tests.
  using Run = std::function<void()>;

  FailureReporter(MainSequence& sequence, Console& console, OutputChannel& channel)
      : FailureReporter([&sequence] { sequence.run(); }, console, channel) {}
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
  // itself: the end of a run builds it after memory ran out.
  class Report {
   public:
    // Room for the longest line: the longest words, the location and the
    // two line ends.
    static constexpr std::size_t kCapacity = 80;

    std::string_view bytes() const { return {bytes_.data(), length_}; }

   private:
    friend class FailureReporter;
    void append(std::string_view text);
    std::array<char, kCapacity> bytes_{};
    std::size_t length_ = 0;
  };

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
