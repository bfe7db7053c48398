// The console of the dialogue: the screen kept as a model and shown on the
// terminal, the lines of the dialogue, the reading of the reply, and standard
// input and output when they are not the terminal.
#ifndef QUAVRIX_APP_CONSOLE_H_
#define QUAVRIX_APP_CONSOLE_H_

#include <string>
#include <string_view>

#include "app/input_event.h"
#include "app/key_source.h"
#include "app/reply_session.h"
#include "app/screen_model.h"
#include "app/screen_transcript.h"
#include "platform/terminal.h"
#include "run_failure.h"
#include "zzm/console_devices.h"

namespace quavrix {

class Console : public ConsoleDevices {
 public:
  explicit Console(Terminal& terminal);

  // Notes whether standard input and output are the console, and takes the
  // terminal for the run: its own key handling off (raw mode) when the
  // keyboard is read, the signals that would end or stop the program caught
  // so that the screen is handed back.
  void open();
  // Hands the console back: the cursor shown where the output stands, the
  // scrolling region, cursor shape and paste mode reset, the terminal's
  // settings back.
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
  ReplySession::Mode readingMode() const;
  // Lays the screen out again after `event`, a resize or a continue that
  // came while no reply was read.
  void follow(const InputEvent& event);
  // Follows a resize or continue that came since the last one.
  void followTerminal();
  void ringBell();
  // Writes the accepted line to standard output that is not the screen.
  void writeRedirectedReply(std::string_view line);
  // Sends what the model has to show to the terminal, in one write.
  void present();

  Terminal& terminal_;
  ScreenModel screen_;
  ScreenTranscript transcript_;
  KeySource keys_;
  bool inputIsConsole_ = false;
  bool outputIsConsole_ = false;
  bool hasScreen_ = false;
  bool wroteScreen_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_CONSOLE_H_
