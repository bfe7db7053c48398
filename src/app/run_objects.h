// The objects of one run of quavrix, wired together once, over the host
// parts they are given: the program's entry gives the real terminal, file
// system and clock; the tests give their own.
#ifndef QUAVRIX_APP_RUN_OBJECTS_H_
#define QUAVRIX_APP_RUN_OBJECTS_H_

#include "app/failure_reporter.h"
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

namespace quavrix {

struct RunObjects {
  // Takes all the memory the console needs for the terminal's present
  // size; raises std::bad_alloc when it cannot be had. REQUIRES:
  // `terminal`, `files` and `clock` outlive the objects.
  RunObjects(Terminal& terminal, FileSystem& files, const Clock& clock,
             MainSequence::ReplyRule rule = parseReply)
      : console(terminal),
        phrases(random),
        channel(files, console),
        writer(channel, phrases),
        sequence(console, random, clock, writer, rule),
        reporter(sequence, console, channel) {}

  Console console;
  RandomSource random;
  PhraseGenerator phrases;
  OutputChannel channel;
  SongFileWriter writer;
  MainSequence sequence;
  FailureReporter reporter;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_RUN_OBJECTS_H_
