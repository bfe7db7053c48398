// The objects of one run, wired as the program's entry wires them
// (app/run_objects.h), over a terminal and a file system of the test's own
// and a clock that stands at midnight.
#ifndef QUAVRIX_TESTING_RUN_OBJECTS_H_
#define QUAVRIX_TESTING_RUN_OBJECTS_H_

#include "app/main_sequence.h"
#include "app/reply_parser.h"
#include "app/run_objects.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace quavrix::testsupport {

// Made before the run's objects, which keep a reference to it.
struct StoppedClock {
  FixedClock clock{TimeOfDay{}};
};

struct RunObjects : StoppedClock, quavrix::RunObjects {
  // REQUIRES: `terminal` and `files` outlive the objects.
  RunObjects(Terminal& terminal, FileSystem& files, MainSequence::ReplyRule rule = parseReply)
      : quavrix::RunObjects(terminal, files, clock, rule) {}
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_RUN_OBJECTS_H_
