// The objects of one run, wired as the program's entry wires them, over a
// terminal and a file system of the test's own.
#ifndef QUAVRIX_TESTING_RUN_OBJECTS_H_
#define QUAVRIX_TESTING_RUN_OBJECTS_H_

#include "app/main_sequence.h"
#include "app/reply_parser.h"
#include "console/console.h"
#include "generate/phrase_generator.h"
#include "generate/random_source.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

namespace quavrix::testsupport {

struct RunObjects {
  // REQUIRES: `terminal` and `files` outlive the objects.
  RunObjects(Terminal& terminal, FileSystem& files, MainSequence::ReplyRule rule = parseReply)
      : console(terminal),
        channel(files, console),
        phrases(random),
        writer(channel, phrases),
        sequence(console, random, clock, writer, rule) {}

  Console console;
  RandomSource random;
  FixedClock clock{TimeOfDay{}};
  OutputChannel channel;
  PhraseGenerator phrases;
  SongFileWriter writer;
  MainSequence sequence;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_RUN_OBJECTS_H_
