// The failure signal of the whole run: a step that cannot go on raises a
// RunFailure with its failure number and the location of the failing call;
// only the failure frame catches it.
#ifndef QUAVRIX_RUN_FAILURE_H_
#define QUAVRIX_RUN_FAILURE_H_

#include <cstdint>
#include <exception>

namespace quavrix {

// Where a failing step was called from: the base of the program's code (the
// same for every report of a run) and the point of the call (its own for
// each call site of a step).
struct StepLocation {
  std::uint16_t codeBase = 0;
  std::uint16_t returnPoint = 0;

  friend bool operator==(const StepLocation&, const StepLocation&) = default;
};

// The place of a step's call: a step takes it as its last parameter, left
// to its default, which the compiler fills in with the file and line of the
// call. (std::source_location does the same, but clang 14 cannot give it
// with this C++ library.)
class CallSite {
 public:
  explicit constexpr CallSite(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE())
      : file_(file), line_(line) {}

  constexpr const char* file() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  const char* file_;
  unsigned line_;
};

// Returns the location of the step call at `call`: the run's code base, and
// as the return point four hexadecimal digits of the call's file name and
// line.
StepLocation stepLocationOf(const CallSite& call);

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
