// How a run meets a lack of memory, in one place: what it claims at the
// start, and where a lack of memory later turns into which end.
//
// At the start, before the screen is touched, the run claims all it keeps:
// its objects, made together in main.cpp (the clock's time zone first, then
// the screen of the terminal's present size with the buffer its refreshes
// are built in, the transcript, the key decoder's room; the song file's
// 512-byte buffer is part of the channel), and then kRunMemory, what the
// steps take afterwards at most. Too little for either ends the run with
// sayOutOfMemory() and status 0.
//
// Later a lack of memory ends as follows:
//   where                                                 the end
//   the reply's string (MainSequence::readReply)          "Out of string space", "Redo from start"
//   the full name the name check builds, its lookup on    failure 7, "Out of memory"
//   the host, the host's ENOMEM (OutputChannel::open)
//   a larger screen at a resize, while the reply is       the layout it had
//   typed, between replies or at the key prompt
//   (ScreenTranscript::follow)
//   a key at the key prompt (Console::waitForKey)         the key answers the prompt
//   anything else in a step (the reply with ".zzm"        failure 14, "Out of string space"
//   appended)                                             (FailureReporter::runProgram)
//   an exception's own object (the C++ runtime)           the terminal handed back, then
//                                                         sayOutOfMemory() (main.cpp)
// The end of a run takes no memory, so that it can always be written: the
// report is built in a buffer of its own (FailureReporter::Report),
// redirected lines go out without a string, the screen through the buffer
// taken at the start, and typed keys are thrown away in the decoder's room.
#ifndef QUAVRIX_APP_RUN_MEMORY_H_
#define QUAVRIX_APP_RUN_MEMORY_H_

#include <cstddef>

namespace quavrix {

// The memory the steps take after the run's objects are made, at most: the
// listing of a directory on the name's way (its buffer alone is 32 KiB), the
// reply and the song file's name.
inline constexpr std::size_t kRunMemory = 64 * 1024;

// Returns whether kRunMemory can be had now. Taken and given back at once,
// it stays with the process (the C library keeps freed memory below 128 KiB
// for the next allocation), so that the run does not stop halfway for the
// want of memory that was not there when it began.
[[nodiscard]] bool claimRunMemory();

// Writes the start-up's answer to standard output: "Out of memory" between
// two line ends. Takes no memory; async-signal-safe.
void sayOutOfMemory();

}  // namespace quavrix

#endif  // QUAVRIX_APP_RUN_MEMORY_H_
