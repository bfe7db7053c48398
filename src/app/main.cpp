// Quavrix: asks for a file name and writes a random ZZT song file under it.
// The program takes no arguments; any it is given are ignored.

#include <cxxabi.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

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

// What an exception that escaped everything reports before the program
// aborts: its type as the compiler names it, and what() of a std::exception.
// Defining the handler here keeps the C++ runtime's own one, and the name
// demangler it brings, out of the program: a quarter of its size, and a
// few thousand instructions of relocation at every start.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  const auto say = [](const char* text) {
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
  };
  say("quavrix: terminated");
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    say(" by an uncaught exception ");
    say(type->name());
    try {
      throw;
    } catch (const std::exception& exception) {
      say(": ");
      say(exception.what());
    } catch (...) {
    }
  }
  say("\n");
  std::abort();
}
}  // namespace __gnu_cxx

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
