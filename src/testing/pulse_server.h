// A real sound server for tests that needs no sound hardware: a PulseAudio
// server of the test's own, with one null sink (it plays in real time to
// nowhere), reached through its own socket, and an ALSA configuration whose
// default device goes to it through ALSA's pulse plugin. The server is
// stopped, and its directory removed, when the object goes.
#ifndef QUAVRIX_TESTING_PULSE_SERVER_H_
#define QUAVRIX_TESTING_PULSE_SERVER_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace quavrix::testsupport {

class PulseServer {
 public:
  // Starts the server and waits until it answers. Throws std::runtime_error
  // when pulseaudio or pactl is missing or the server does not come up.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // The ALSA configuration, for ALSA_CONFIG_PATH: pcm.default and
  // ctl.default go to this server; no other device is known.
  const std::string& alsaConfig() const { return alsaConfig_; }
  // The server's process, for a test that stops it (SIGSTOP) to play a
  // server that no longer answers.
  pid_t pid() const { return pid_; }
  // The server's address, for PULSE_SERVER.
  const std::string& address() const { return address_; }
  // Returns the variables that point a program's ALSA and PulseAudio
  // clients at the server: ALSA_CONFIG_PATH, PULSE_SERVER and where the
  // client keeps its files.
  std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
  // Returns them as NAME=value assignments, quoted for a shell.
  std::string shellEnvironment() const;
  // Sets them in this process, for the tests' own ALSA clients.
  void useInThisProcess() const;

  // Returns what `pactl ARGUMENTS` prints about the server.
  std::string pactl(const std::string& arguments) const;

  // A stream that plays on the sink, as pactl lists it.
  struct Stream {
    bool corked = false;
  };
  // Returns the streams playing on the sink now.
  std::vector<Stream> streams() const;
  // Waits up to 10 seconds for `ready` to hold of the streams. Returns
  // whether it did.
  bool waitForStreams(const std::function<bool(const std::vector<Stream>&)>& ready) const;

 private:
  TempDir directory_;
  std::string alsaConfig_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_PULSE_SERVER_H_
