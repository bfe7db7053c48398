// For tests: console devices that keep what the song file's channel sends
// them.
#ifndef QUAVRIX_TESTING_RECORDING_CONSOLE_H_
#define QUAVRIX_TESTING_RECORDING_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

#include "zzm/console_devices.h"

namespace quavrix {

class RecordingConsole : public ConsoleDevices {
 public:
  void writeScreenLine(std::string_view text) override { screenLines.emplace_back(text); }
  void writeStandardOutput(std::string_view bytes) override { standardOutput += bytes; }

  std::vector<std::string> screenLines;
  std::string standardOutput;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_RECORDING_CONSOLE_H_
