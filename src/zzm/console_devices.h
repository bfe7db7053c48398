// The console as the song file's channel reaches it: the screen device
// (SCRN:) and the console output device (CONS:, and the reserved name CON).
#ifndef QUAVRIX_ZZM_CONSOLE_DEVICES_H_
#define QUAVRIX_ZZM_CONSOLE_DEVICES_H_

#include <string_view>

namespace quavrix {

class ConsoleDevices {
 public:
  virtual ~ConsoleDevices() = default;
  // Writes `text` as one ordinary console line, as the dialogue's own lines
  // are written.
  virtual void writeScreenLine(std::string_view text) = 0;
  // Writes `bytes` to standard output unchanged.
  virtual void writeStandardOutput(std::string_view bytes) = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_CONSOLE_DEVICES_H_
