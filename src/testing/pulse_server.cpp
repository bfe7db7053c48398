/*
 * Runs a private PulseAudio server out of a temporary directory and watches it through pactl. The
 * constructor writes the server's script and the ALSA configuration, starts the process and polls
 * until the test's sink is the default. Each pactl call goes through clientEnvironment(), so
 * address_ and alsaConfig_ have to be set before the first one. The destructor ends the process
 * first; the directory goes afterwards, as a member.
 */
#include "testing/pulse_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/program_run.h"

namespace quavrix::testsupport {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
// Bounds the start, the stop and waitForStreams() alike. The clock is read between attempts, so a
// slow pactl call can run past it.
constexpr auto kPatience = std::chrono::seconds(10);

}  // namespace

PulseServer::PulseServer() {
  const std::string pulseaudio = requireTool("pulseaudio");
  // Called for its check alone: pactl() runs the tool by name with its error output dropped, so a
  // missing tool would look like a silent server.
  requireTool("pactl");
  const std::string& dir = directory_.path();
  directory_.makeDirectory("runtime");
  directory_.makeDirectory("config");
  address_ = "unix:" + dir + "/native";
  // No default script, no user configuration: one null sink at the
  // player's rate and the native protocol on a socket of the test's own.
  directory_.write("server.pa",
                   "load-module module-null-sink sink_name=quavrix_test rate=48000\n"
                   "set-default-sink quavrix_test\n"
                   "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                       dir + "/native\n");
  alsaConfig_ = directory_ / "asound.conf";
  // The exclamation mark makes ALSA replace an earlier definition of the default device instead of
  // merging with it.
  directory_.write("asound.conf", "pcm.!default { type pulse server \"" + address_ +
                                      "\" }\nctl.!default { type pulse server \"" + address_ +
                                      "\" }\n");

  // Staying in the foreground keeps the server in the process that was started, so it can be
  // waited for and signalled. The idle time of -1 keeps it up while no client is connected.
  std::vector<std::string> arguments = {pulseaudio,
                                        "-n",
                                        "--daemonize=no",
                                        "--use-pid-file=no",
                                        "--exit-idle-time=-1",
                                        "--disallow-exit",
                                        "--log-target=file:" + dir + "/server.log",
                                        "-F",
                                        dir + "/server.pa"};
  // Runtime, state and configuration paths inside the directory keep this server apart from one
  // the user already runs.
  std::vector<std::string> environment = {"HOME=" + dir,
                                          "XDG_RUNTIME_DIR=" + dir + "/runtime",
                                          "PULSE_RUNTIME_PATH=" + dir + "/runtime",
                                          "XDG_CONFIG_HOME=" + dir + "/config",
                                          "PULSE_STATE_PATH=" + dir + "/config",
                                          "PATH=/usr/bin:/bin"};
  // As root the server only warns that it is not meant to run so; it
  // needs --system only to serve the whole machine.
  pid_ = startInBackground(std::move(arguments), std::move(environment));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // An answer naming the sink shows that the socket accepts clients and that the script has set
  // its default.
  while (pactl("info").find("Default Sink: quavrix_test") == std::string::npos) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // The log is read into the message now, because the exception destroys directory_ and the
      // log with it.
      throw std::runtime_error("pulseaudio ended at once: " + directory_.read("server.log"));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("pulseaudio did not answer: " + directory_.read("server.log"));
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

PulseServer::~PulseServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // A server that a test has stopped with SIGSTOP does not act on SIGTERM until continued; after
    // the wait SIGKILL ends it even while stopped.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::vector<std::pair<std::string, std::string>> PulseServer::clientEnvironment() const {
  // A client keeps its cookie and runtime files where these say, so that
  // nothing lands in the home directory of whoever runs the tests.
  return {{"ALSA_CONFIG_PATH", alsaConfig_},
          {"PULSE_SERVER", address_},
          {"PULSE_COOKIE", directory_ / "client-cookie"},
          {"XDG_RUNTIME_DIR", directory_ / "runtime"},
          {"HOME", directory_.path()}};
}

std::string PulseServer::shellEnvironment() const {
  std::string assignments;
  for (const auto& [name, value] : clientEnvironment()) {
    // Only the value is quoted: a shell does not take a word with a quoted name as an assignment.
    assignments += (assignments.empty() ? "" : " ") + name + "=" + shellQuote(value);
  }
  return assignments;
}

void PulseServer::useInThisProcess() const {
  // The final 1 replaces values already set, HOME among them.
  for (const auto& [name, value] : clientEnvironment()) setenv(name.c_str(), value.c_str(), 1);
}

std::string PulseServer::pactl(const std::string& arguments) const {
  // Assignments placed before the command hold for that one pactl run and leave this process's
  // environment alone.
  return commandOutput(shellEnvironment() + " pactl " + arguments + " 2>/dev/null");
}

// Output without any stream header, an empty one included, gives an empty list.
std::vector<PulseServer::Stream> PulseServer::streams() const {
  std::vector<Stream> streams;
  std::istringstream listing(pactl("list sink-inputs"));
  std::string line;
  while (std::getline(listing, line)) {
    if (line.rfind("Sink Input #", 0) == 0) streams.emplace_back();
    const std::size_t corked = line.find("Corked: ");
    // A "Corked: " line belongs to the last header seen; before the first header there is no
    // stream to mark.
    if (corked != std::string::npos && !streams.empty()) {
      // "Corked: " is 8 characters long, so for a line with one leading tab the match is at 1 and
      // the value is compared from 9.
      streams.back().corked = line.compare(corked + 8, 3, "yes") == 0;
    }
  }
  return streams;
}

bool PulseServer::waitForStreams(
    const std::function<bool(const std::vector<Stream>&)>& ready) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    // Asked before the clock is read, so `ready` is tried at least once.
    if (ready(streams())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace quavrix::testsupport
