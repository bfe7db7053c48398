// The failure signal of the whole run: a step that cannot go on raises a
// RunFailure with its failure number and the location of the failing call;
// only the failure frame catches it.
#ifndef QUAVRIX_RUN_FAILURE_H_
#define QUAVRIX_RUN_FAILURE_H_

#include <cstdint>
#include <exception>

namespace quavrix {

// Where a failing step was called from: the base of the program's code (the
// same for every report of a run) and the return point of the call (distinct
// for each call site).
struct StepLocation {
  std::uint16_t codeBase = 0;
  std::uint16_t returnPoint = 0;

  friend bool operator==(const StepLocation&, const StepLocation&) = default;
};

// Returns the location of a call whose return address is `returnAddress`.
StepLocation stepLocationOf(const void* returnAddress);

// The location of the call of the function in which it is used. Use it only
// in functions marked QUAVRIX_STEP, so that every call site keeps its own
// return address.
#define QUAVRIX_CALLER_LOCATION() ::quavrix::stepLocationOf(__builtin_return_address(0))
#define QUAVRIX_STEP [[gnu::noinline]]

class RunFailure : public std::exception {
 public:
  RunFailure(std::uint16_t number, StepLocation location) : number_(number), location_(location) {}

  std::uint16_t number() const { return number_; }
  StepLocation location() const { return location_; }
  const char* what() const noexcept override { return "quavrix run failure"; }

 private:
  std::uint16_t number_;
  StepLocation location_;
};

// The failure numbers the program raises.
namespace failure {
inline constexpr std::uint16_t kOutOfMemory = 7;
inline constexpr std::uint16_t kOutOfStringSpace = 14;
inline constexpr std::uint16_t kDeviceTimeout = 24;
inline constexpr std::uint16_t kDeviceFault = 25;
inline constexpr std::uint16_t kOutOfPaper = 27;
inline constexpr std::uint16_t kFileNotFound = 53;
inline constexpr std::uint16_t kBadFileMode = 54;
inline constexpr std::uint16_t kDeviceIoError = 57;
inline constexpr std::uint16_t kDiskFull = 61;
inline constexpr std::uint16_t kInputPastEndOfFile = 62;
inline constexpr std::uint16_t kBadFileName = 64;
inline constexpr std::uint16_t kTooManyFiles = 67;
inline constexpr std::uint16_t kDeviceUnavailable = 68;
inline constexpr std::uint16_t kPermissionDenied = 70;
inline constexpr std::uint16_t kDiskNotReady = 71;
inline constexpr std::uint16_t kDiskMediaError = 72;
inline constexpr std::uint16_t kPathFileAccessError = 75;
inline constexpr std::uint16_t kPathNotFound = 76;
}  // namespace failure

}  // namespace quavrix

#endif  // QUAVRIX_RUN_FAILURE_H_
