#include "app/failure_reporter.h"

#include <algorithm>
#include <new>

#include "app/main_sequence.h"
#include "console/console.h"
#include "run_break.h"
#include "zzm/output_channel.h"

namespace quavrix {
namespace {

struct Message {
  std::uint16_t number;
  std::string_view text;
};

constexpr Message kMessages[] = {
    {failure::kOutOfMemory, "Out of memory"},
    {failure::kOutOfStringSpace, "Out of string space"},
    {failure::kDeviceTimeout, "Device timeout"},
    {failure::kDeviceFault, "Device fault"},
    {failure::kOutOfPaper, "Out of paper"},
    {failure::kFileNotFound, "File not found"},
    {failure::kBadFileMode, "Bad file mode"},
    {failure::kDeviceIoError, "Device I/O error"},
    {failure::kDiskFull, "Disk full"},
    {failure::kInputPastEndOfFile, "Input past end of file"},
    {failure::kBadFileName, "Bad file name"},
    {failure::kTooManyFiles, "Too many files"},
    {failure::kDeviceUnavailable, "Device unavailable"},
    {failure::kPermissionDenied, "Permission denied"},
    {failure::kDiskNotReady, "Disk not ready"},
    {failure::kDiskMediaError, "Disk-media error"},
    {failure::kPathFileAccessError, "Path/File access error"},
    {failure::kPathNotFound, "Path not found"},
};

// Returns the four upper-case hexadecimal digits of `value` in `digits`.
std::string_view hex(std::uint16_t value, std::array<char, 4>& digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    digits[i] = kDigits[(value >> (12 - 4 * i)) & 0xF];
  }
  return {digits.data(), digits.size()};
}

// Stands in for the pause before the key is awaited: keys pressed during it
// are thrown away afterwards.
void pause() {
  // The volatile counter keeps the compiler from removing the loop.
  volatile int steps = 0;
  for (int pass = 0; pass < 200; ++pass) {
    for (int step = 0; step < 1000; ++step) steps = steps + 1;
  }
}

}  // namespace

std::string_view FailureReporter::messageFor(std::uint16_t number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return message.text;
  }
  return "Unprintable error";
}

constexpr std::size_t kLongestMessage = [] {
  std::size_t longest = std::string_view("Unprintable error").size();
  for (const Message& message : kMessages) longest = std::max(longest, message.text.size());
  return longest;
}();

// Line end, words, " in module QUAVRIX  at address ", location, line end.
static_assert(2 + kLongestMessage + 31 + 9 + 2 <= FailureReporter::Report::kCapacity,
              "a report line fits in its buffer");

FailureReporter::FailureReporter(MainSequence& sequence, Console& console, OutputChannel& channel)
    : FailureReporter([&sequence] { sequence.run(); }, console, channel) {}

FailureReporter::Report FailureReporter::reportFor(std::uint16_t number, StepLocation location) {
  Report report;
  std::array<char, 4> digits;
  report.append("\r\n");
  report.append(messageFor(number));
  report.append(" in module QUAVRIX  at address ");
  report.append(hex(location.codeBase, digits));
  report.append(":");
  report.append(hex(location.returnPoint, digits));
  report.append("\r\n");
  return report;
}

int FailureReporter::runProgram(CallSite call) {
  const StepLocation at = stepLocationOf(call);
  try {
    run_();
  } catch (const RunFailure& failure) {
    return fail(failure);
  } catch (const RunBreak&) {
    return breakOff();
  } catch (const std::bad_alloc&) {
    // A string that found no room, outside the reply (which the dialogue
    // answers itself; app/run_memory.h has every such end). No step names
    // itself, so the run's own call is named.
    return fail(RunFailure(failure::kOutOfStringSpace, at));
  }
  return endRun();
}

int FailureReporter::fail(const RunFailure& failure) {
  endCode_ = EndCode::kFailure;
  location_ = failure.location();
  writeReport(failure.number(), failure.location());
  return endRun();
}

int FailureReporter::breakOff() {
  console_.discardKeys();
  endCode_ = EndCode::kBreak;
  console_.writeStandardOutput("*Break*");
  return endRun();
}

int FailureReporter::endRun() {
  try {
    channel_.closeAll();
  } catch (const RunFailure& failure) {
    // The file is closed with whatever reached it; the report names the step
    // that failed first, and the end goes on.
    if (endCode_ == EndCode::kNone) location_ = failure.location();
    endCode_ = EndCode::kFailure;
    writeReport(failure.number(), location_);
  }
  if (endCode_ != EndCode::kNone && console_.inputIsConsole() && console_.outputIsConsole()) {
    offerKeyPrompt();
  }
  console_.restore();
  return 0;
}

void FailureReporter::writeReport(std::uint16_t number, StepLocation location) {
  console_.writeStandardOutput(reportFor(number, location).bytes());
}

void FailureReporter::offerKeyPrompt() {
  console_.writeStandardOutput("\r\n");
  console_.writeStandardOutput("Hit any key to return to system");
  pause();
  console_.discardKeys();
  console_.waitForKey();
  console_.writeStandardOutput("\r\n");
}

}  // namespace quavrix
