// Quavrix: asks for a file name and writes a random ZZT song file under it.
// The program takes no arguments; any it is given are ignored.

#include <csignal>

#include "app/console.h"
#include "app/failure_reporter.h"
#include "app/main_sequence.h"
#include "generate/phrase_generator.h"
#include "generate/random_source.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

int main() {
  using namespace quavrix;
  // A reader of standard output that went away must not end the run halfway
  // through its file; errors writing standard output are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  ignoreFileSizeSignal();

  PosixTerminal terminal;
  Console console(terminal);
  SystemClock clock;
  RandomSource random;
  PhraseGenerator phrases(random);
  PosixFileSystem files;
  OutputChannel channel(files, console);
  SongFileWriter writer(channel, phrases);
  MainSequence sequence(console, random, clock, writer);
  FailureReporter reporter(sequence, console, channel);
  return reporter.runProgram();
}
