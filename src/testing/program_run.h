// Runs the built program as a user would start it from a shell script: in a
// new session with no controlling terminal (so that no test clears the
// terminal it was started from), standard input fed from bytes, standard
// output and error captured.
#ifndef QUAVRIX_TESTING_PROGRAM_RUN_H_
#define QUAVRIX_TESTING_PROGRAM_RUN_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace quavrix::testsupport {

// How many times longer the sanitizer build may take than the plain one
// before a test gives up waiting for what it expects.
inline constexpr int kSlowdown = QUAVRIX_SANITIZED ? 5 : 1;

// Returns the path of the built program.
std::string programPath();

// Returns the path of the built player, quavrix-play.
std::string playerPath();

// Returns the path of `tool` on PATH. Throws std::runtime_error naming the
// tool when it is missing, so that the test fails (it never skips).
std::string requireTool(const std::string& tool);

struct ProgramRun {
  std::string directory;          // working directory of the run
  std::string input;              // standard input, then end of file
  bool closeInput = false;        // standard input closed instead
  std::string clock;              // "HH:MM:SS.hh": the clock pinned with faketime
  long long epochSeconds = -1;    // else the moment pinned, in seconds since 1970
  std::string timeZone = "UTC";   // TZ
  long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, -1: none
  long addressSpaceLimit = -1;    // RLIMIT_AS in bytes, -1: none
  bool outputClosedPipe = false;  // standard output a pipe nobody reads
  std::vector<std::string> arguments;
  std::string program;                   // the program to run; empty: programPath()
  std::vector<std::string> environment;  // more variables, as NAME=value
};

struct ProgramResult {
  std::string output;
  std::string error;
  int exitStatus = -1;  // the status, or 128 + the signal that ended it
  bool timedOut = false;
};

// The program's standard output up to the reply, when it is redirected.
inline const std::string kDialogueOpening =
    "Quavrix\r\nBy Velmo / KTQ\r\n\r\nWhat filename? (do not add .zzm)\r\n";

// The standard output of a run given `reply` that got as far as the song
// file and failed there with `message`, the location masked.
inline std::string failedWhileWriting(const std::string& reply, const std::string& message) {
  return kDialogueOpening + reply + "\r\nGenerating. . .\r\n\r\n" + message +
         " in module QUAVRIX  at address XXXX:XXXX\r\n";
}

// Returns `text` with the location of every failure report in it replaced
// by XXXX:XXXX: the location changes from run to run.
std::string maskLocations(std::string text);

// Runs `command` with the shell. Returns what it wrote to standard output.
std::string commandOutput(const std::string& command);

// Returns pointers to the characters of each of `words`, then a null
// pointer, as execve takes its arguments and environment. The pointers hold
// as long as `words` is left as it is.
std::vector<char*> execWords(std::vector<std::string>& words);

// Returns `text` quoted as one word of a shell command line.
std::string shellQuote(const std::string& text);

// Returns the test's own environment, as NAME=value, with `changes` (each
// NAME=value) set in it.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

// Starts `argv` (the tool's path first) as a server for the test: in a
// session of its own, with only `environment`, its standard streams on
// /dev/null and none of the test's descriptors but `keepFd`. It gets
// SIGTERM should the test end before it. Returns its process id; throws
// std::runtime_error when it cannot be started.
pid_t startInBackground(std::vector<std::string> argv, std::vector<std::string> environment,
                        int keepFd = -1);

// Runs the program as `run` says, for at most 60 seconds.
ProgramResult runProgram(const ProgramRun& run);

// Returns the state letter /proc gives process `pid` ('S' asleep, 'T'
// stopped, 'Z' ended and not yet reaped), or 0 when there is no such
// process.
char processState(pid_t pid);

// Returns the id of the parent of process `pid`, or -1 when there is no
// such process.
pid_t parentProcess(pid_t pid);

// Returns how many bytes wait unread in `terminal` (a device such as
// /dev/pts/3), typed and not yet taken by any program; -1 when it cannot
// tell.
long unreadBytes(const std::string& terminal);

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_PROGRAM_RUN_H_
