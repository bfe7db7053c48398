// The console of the dialogue: the screen kept as a model and shown on the
// terminal, the lines of the dialogue, the reading of the reply, and standard
// input and output when they are not the terminal.
#ifndef QUAVRIX_CONSOLE_CONSOLE_H_
#define QUAVRIX_CONSOLE_CONSOLE_H_

#include <string>
#include <string_view>

#include "console/input_event.h"
#include "console/key_source.h"
#include "console/reply_session.h"
#include "console/screen_model.h"
#include "console/screen_transcript.h"
#include "platform/terminal.h"
#include "run_failure.h"
#include "zzm/console_devices.h"

namespace quavrix {

class Console : public ConsoleDevices {
 public:
  // Takes all the memory that the screen of the terminal's present size
  // needs; raises std::bad_alloc when it cannot be had.
  explicit Console(Terminal& terminal);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Notes whether standard input and output are the console, and takes the
  // terminal for the run: its own key handling off (raw mode), the signals
  // that would end or stop the program caught so that the screen is handed
  // back. When the reply is typed at the terminal (not the Linux console)
  // and no keys wait yet, the terminal is asked for its cursor shape and
  // scrolling region, which restore() puts back; keys typed meanwhile stay
  // keys.
  void open();
  // Hands the console back: the cursor shown where the output stands, the
  // scrolling region, cursor shape and paste mode reset, the terminal's
  // settings back.
  void restore();
  // Blanks the whole screen and puts the cursor at row 1, column 1. Writes
  // nothing to standard output when it is not the console.
  void clearScreen();
  // Writes `text` and a line break: on the screen when standard output is
  // the console, else to standard output ended by CR LF. Takes no memory.
  void writeLine(std::string_view text);
  // Reads one edited line (0 to 255 bytes) and writes the line break after
  // it. Raises RunBreak on the break key and RunFailure 62 when standard
  // input ends first.
  std::string readLine(CallSite call = CallSite());

  bool inputIsConsole() const { return inputIsConsole_; }
  bool outputIsConsole() const { return outputIsConsole_; }

  // Writes `bytes` to standard output unchanged; the screen model follows
  // them when standard output is the console. Takes no memory: the end of
  // a run writes through it after memory ran out.
  void writeStandardOutput(std::string_view bytes) override;
  // The screen device of the song file: one ordinary console line.
  void writeScreenLine(std::string_view text) override { writeLine(text); }

  // Throws away the keys typed and not yet read.
  void discardKeys();
  // Waits for one whole key, showing nothing of it. Raises nothing: a key
  // that finds no memory to be decoded in ends the wait as well.
  void waitForKey();

 private:
  // Sends to the terminal what the screen model cannot hold.
  class ScreenOverflow final : public ScreenEncoder::Overflow {
   public:
    explicit ScreenOverflow(Terminal& terminal) : terminal_(terminal) {}
    void send(std::string_view bytes) override { terminal_.writeScreen(bytes); }

   private:
    Terminal& terminal_;
  };

  ReplySession::Mode readingMode() const;
  // Asks the terminal for the settings the hand-back puts back, and takes
  // its answers.
  void askTerminal();
  // Lays the screen out again after `event`, a resize or a continue that
  // came while no reply was read. A larger screen that finds no memory
  // keeps the layout of the screen before.
  void follow(const InputEvent& event);
  // Follows a resize or continue that came since the last one.
  void followTerminal();
  void ringBell();
  // Writes the accepted line to standard output that is not the screen.
  void writeRedirectedReply(std::string_view line);
  // Sends what the model has to show to the terminal, in one write.
  void present();

  Terminal& terminal_;
  ScreenOverflow overflow_;
  ScreenModel screen_;
  ScreenTranscript transcript_;
  KeySource keys_;
  bool inputIsConsole_ = false;
  bool outputIsConsole_ = false;
  bool hasScreen_ = false;
  bool wroteScreen_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_CONSOLE_H_
