// The console of the dialogue: the screen kept as a model and shown on the
// terminal, the lines of the dialogue, the reply editor, and standard input
// and output when they are not the terminal.
#ifndef QUAVRIX_APP_CONSOLE_H_
#define QUAVRIX_APP_CONSOLE_H_

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "app/line_echo.h"
#include "app/line_editor.h"
#include "app/screen_model.h"
#include "platform/key.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "run_failure.h"
#include "zzm/console_devices.h"

namespace quavrix {

class Console : public ConsoleDevices {
 public:
  explicit Console(Terminal& terminal);

  // Notes whether standard input and output are the console, and switches
  // the terminal's own key handling off (raw mode) for the run.
  void open();
  // Hands the console back: the cursor shown where the output stands, the
  // scrolling region and cursor shape reset, the terminal's settings back.
  void restore();
  // Blanks the whole screen and puts the cursor at row 1, column 1. Writes
  // nothing to standard output when it is not the console.
  void clearScreen();
  // Writes `text` and a line break: on the screen when standard output is
  // the console, else to standard output ended by CR LF.
  void writeLine(std::string_view text);
  // Reads one edited line (0 to 255 bytes) and writes the line break after
  // it. Raises RunBreak on the break key and RunFailure 62 when standard
  // input ends first.
  QUAVRIX_STEP std::string readLine();

  bool inputIsConsole() const { return inputIsConsole_; }
  bool outputIsConsole() const { return outputIsConsole_; }

  // Writes `bytes` to standard output unchanged; the screen model follows
  // them when standard output is the console.
  void writeStandardOutput(std::string_view bytes) override;
  // The screen device of the song file: one ordinary console line.
  void writeScreenLine(std::string_view text) override { writeLine(text); }

  // Throws away the keys typed and not yet read.
  void discardKeys();
  // Waits for one whole key, showing nothing of it.
  void waitForKey();

 private:
  std::string readFromKeyboard(StepLocation caller);
  std::string readFromInput(StepLocation caller);
  // Waits for the next key from the terminal. Returns nullopt when the
  // terminal has gone.
  std::optional<int> nextKey();
  // Moves the keys the decoder completed to keys_, waiting briefly for the
  // rest of a sequence that has begun.
  void takeDecodedKeys();
  // Writes the accepted line to standard output that is not the screen.
  void finishRedirectedLine(const std::string& line);
  // Sends what the model has to show to the terminal, in one write.
  void present();
  // Sets the screen up again after a resize or a stop.
  void handleEvents();

  Terminal& terminal_;
  ScreenModel screen_;
  KeyDecoder decoder_;
  LineEditor editor_;
  std::deque<int> keys_;  // decoded, not yet acted on: the typed-ahead keys
  bool inputIsConsole_ = false;
  bool outputIsConsole_ = false;
  bool hasScreen_ = false;
  bool wroteScreen_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_CONSOLE_H_
