// The host's descriptors as both programs' thin layers use them: one way to
// write all of a buffer, one way to read why a call failed, one test for a
// terminal.
#ifndef QUAVRIX_PLATFORM_HOST_IO_H_
#define QUAVRIX_PLATFORM_HOST_IO_H_

#include <string>
#include <string_view>

namespace quavrix {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes.
// Returns 0, or the errno of the write that failed. Async-signal-safe.
[[nodiscard]] int writeAll(int fd, std::string_view bytes);

// Returns the host's words for errno `error` ("No space left on device").
std::string hostReason(int error);

// Returns whether `fd` is a terminal.
bool isTerminal(int fd);

// Writes `text` and a line feed to standard error, after `program` and a
// colon: the one form of every message the programs write there.
void sayOnStandardError(std::string_view program, std::string_view text);

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_HOST_IO_H_
