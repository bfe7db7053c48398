#include "app/failure_reporter.h"

#include <new>

#include "run_break.h"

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

void appendHex(std::string& out, std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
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

std::string FailureReporter::reportFor(std::uint16_t number, StepLocation location) {
  std::string report = "\r\n";
  report += messageFor(number);
  report += " in module QUAVRIX  at address ";
  appendHex(report, location.codeBase);
  report += ':';
  appendHex(report, location.returnPoint);
  report += "\r\n";
  return report;
}

int FailureReporter::runProgram() {
  const StepLocation at = QUAVRIX_CALLER_LOCATION();
  try {
    run_();
  } catch (const RunFailure& failure) {
    return fail(failure);
  } catch (const RunBreak&) {
    return breakOff();
  } catch (const std::bad_alloc&) {
    // A string that found no room, outside the reply (which the dialogue
    // answers itself). No step names itself, so the run's own call is named.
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
  console_.writeStandardOutput(reportFor(number, location));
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
