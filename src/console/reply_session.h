// One reading of the reply, as a state object fed one input event at a time:
// the line editor, its echo on the screen model, and what the screen shows
// around them. It knows nothing of descriptors: whoever reads the keys feeds
// them, sends what the screen model gathered, and rings the bell when told.
#ifndef QUAVRIX_CONSOLE_REPLY_SESSION_H_
#define QUAVRIX_CONSOLE_REPLY_SESSION_H_

#include <string>

#include "console/input_event.h"
#include "console/line_echo.h"
#include "console/line_editor.h"
#include "console/paste.h"
#include "console/screen_model.h"
#include "console/screen_transcript.h"

namespace quavrix {

class ReplySession {
 public:
  // What an event did: the line or the screen changed, nothing happened,
  // the bell is to ring, the line is complete, or the break key came.
  using Outcome = LineEditor::Outcome;

  // Where the keys come from and what the screen shows of them.
  enum class Mode {
    kKeyboard,     // typed at the terminal: the echo, the cursor, bracketed paste
    kInputShown,   // read from standard input, echoed on the screen
    kInputUnseen,  // read from standard input, nothing on the screen
  };

  // Begins the reading at the screen's cursor: an empty line in overwrite
  // mode. `paste` is the paste the pieces come from (KeySource::paste()).
  // REQUIRES: `screen`, `transcript` and `paste` outlive the session.
  ReplySession(ScreenModel& screen, ScreenTranscript& transcript, Paste& paste, Mode mode);

  // Acts on `event`:
  // - kKey: the key, as LineEditor::pressKey;
  // - kTypedAhead: the group, entered whole or refused with one bell;
  // - kPaste: the characters, as Paste::enter;
  // - kResize: the screen takes the new size, and the dialogue so far and
  //   the line are laid out on it as a reading begun at that size would show
  //   them after the same events; a larger size that finds no memory keeps
  //   the layout the screen had, painted again;
  // - kContinue: the whole screen is sent again;
  // - kEnd: nothing.
  // On kEnter the echo is complete, with the line break after it; on kBreak
  // the cursor stands at the end of the line. Either way the reply is in the
  // transcript and the cursor is hidden, and the session takes no more
  // events. While it goes on, the cursor shows the insert mode (kKeyboard).
  Outcome feed(const InputEvent& event);

  const std::string& line() const { return editor_.line(); }
  const LineEditor& editorForTesting() const { return editor_; }
  const LineEcho& echoForTesting() const { return echo_; }

 private:
  // Shows the line and the cursor after an event.
  void show();

  ScreenModel& screen_;
  ScreenTranscript& transcript_;
  Mode mode_;
  LineEditor editor_;
  LineEcho echo_;
  Paste& paste_;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_REPLY_SESSION_H_
