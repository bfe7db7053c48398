/*
 * Carries one reply from its first empty echo to Enter or the break key. Keys, typed-ahead groups
 * and paste pieces go to the editor first, and the echo, unless the input is unseen, is then drawn
 * from the editor's line and position. A resize or a continue repaints through the transcript
 * instead. The finished line goes into that transcript too, so that later repaints can lay it out
 * again.
 */
#include "console/reply_session.h"

namespace quavrix {

ReplySession::ReplySession(ScreenModel& screen, ScreenTranscript& transcript, Paste& paste,
                           Mode mode)
    : screen_(screen), transcript_(transcript), mode_(mode), echo_(screen), paste_(paste) {
  paste_.startReading();
  if (mode_ != Mode::kInputUnseen) echo_.start();
  if (mode_ == Mode::kKeyboard) screen_.setBracketedPaste(true);
  show();
}

ReplySession::Outcome ReplySession::feed(const InputEvent& event) {
  Outcome outcome = Outcome::kUnchanged;
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      outcome = editor_.pressKey(event.key);
      break;
    case InputEvent::Kind::kTypedAhead:
      outcome = editor_.typeCharacters(event.characters);
      break;
    case InputEvent::Kind::kPaste:
      outcome = paste_.enter(editor_, event);
      break;
    case InputEvent::Kind::kResize:
    case InputEvent::Kind::kContinue:
      // Without memory for a new size the line goes on in the layout it
      // had, as the rest of the dialogue does.
      transcript_.follow(screen_, event, [this] {
        // The old extent is handed on because a line since shortened may already have scrolled the
        // screen, and that must happen again at the new size.
        if (mode_ != Mode::kInputUnseen) echo_.start(echo_.extent());
        show();
      });
      return Outcome::kChanged;
    case InputEvent::Kind::kEnd:
      return Outcome::kUnchanged;
  }
  // A bell can come with a changed line, as when a paste passes the limit, so it is shown too.
  if (outcome != Outcome::kEnter && outcome != Outcome::kBreak) {
    show();
    return outcome;
  }
  if (mode_ != Mode::kInputUnseen) {
    if (outcome == Outcome::kEnter) {
      echo_.finish(editor_.line(), editor_.position());
      transcript_.addReply(editor_.line(), echo_.extent(), editor_.position());
    } else {
      echo_.show(editor_.line(), editor_.position());
      transcript_.addBrokenReply(editor_.line(), echo_.extent());
    }
  }
  screen_.hideCursor();
  screen_.setBracketedPaste(false);
  return outcome;
}

void ReplySession::show() {
  if (mode_ == Mode::kInputUnseen) return;
  echo_.show(editor_.line(), editor_.position());
  if (mode_ == Mode::kKeyboard) {
    screen_.showCursor(editor_.insertMode() ? CursorShape::kLowerHalf : CursorShape::kUnderline);
  } else {
    screen_.hideCursor();
  }
}

}  // namespace quavrix
