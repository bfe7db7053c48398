// Quavrix: asks for a file name and writes a random ZZT song file under it.
// The program takes no arguments; any it is given are ignored.

#include <cxxabi.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <typeinfo>

#include "app/run_memory.h"
#include "app/run_objects.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"

// Only the C++ runtime ends the program here: an exception that escaped
// everything, or one whose object could not be had. Defining the handler
// keeps the runtime's own one, and the name demangler it brings, out of the
// program: a quarter of its size, and a few thousand instructions of
// relocation at every start.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  quavrix::PosixTerminal::handBackAtOnce();
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) {
    // No exception is being handled: the one thrown found no memory, not
    // even the runtime's emergency reserve. Memory ran out, and that ends
    // the run as it ends one that cannot start.
    quavrix::sayOutOfMemory();
    ::_exit(0);
  }
  const auto say = [](const char* text) {
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
  };
  say("quavrix: terminated by an uncaught exception ");
  say(type->name());
  try {
    throw;
  } catch (const std::exception& exception) {
    say(": ");
    say(exception.what());
  } catch (...) {
  }
  say("\n");
  std::abort();
}
}  // namespace __gnu_cxx

namespace {

// Everything the run is made of, made together so that too little memory for
// any of it is the start-up's failure (app/run_memory.h). The clock comes
// first: the C library does not say when the time zone found no memory, but
// the screen's far larger memory after it then cannot be had either.
struct Program {
  quavrix::SystemClock clock;
  quavrix::PosixTerminal terminal;
  quavrix::PosixFileSystem files;
  quavrix::RunObjects run{terminal, files, clock};
};

}  // namespace

int main() {
  // A reader of standard output that went away must not end the run halfway
  // through its file; errors writing standard output are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  quavrix::ignoreFileSizeSignal();

  std::optional<Program> program;
  try {
    program.emplace();
  } catch (const std::bad_alloc&) {
    quavrix::sayOutOfMemory();
    return 0;
  }
  if (!quavrix::claimRunMemory()) {
    quavrix::sayOutOfMemory();
    return 0;
  }
  return program->run.reporter.runProgram();
}
