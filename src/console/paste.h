// One bracketed paste as a reading takes it: whether the keys come from
// between its marks, whether the next piece begins it, whether the rest of
// it is dropped because the line is full, and whether it has rung its one
// bell. The key source marks where a paste begins and ends and cuts it into
// pieces; the reading enters the pieces into its line. (The key decoder
// keeps only which bytes it decodes as pasted text; it runs ahead of the
// keys taken.)
#ifndef QUAVRIX_CONSOLE_PASTE_H_
#define QUAVRIX_CONSOLE_PASTE_H_

#include "console/input_event.h"
#include "console/key_action.h"

namespace quavrix {

class LineEditor;

class Paste {
 public:
  // The key source's side. A begin mark starts a paste; an end mark ends
  // it, and is nothing without one.
  void begin() { inside_ = begins_ = true; }
  void end() { inside_ = false; }
  // Returns whether the keys come from inside a paste.
  bool inside() const { return inside_; }
  // Returns whether the next piece begins the paste, and forgets it.
  bool takeBegins() {
    const bool begins = begins_;
    begins_ = false;
    return begins;
  }

  // The reading's side. A reading begins with nothing dropped and no bell.
  void startReading() { dropping_ = belled_ = false; }
  // Enters `piece`, a kPaste event: its characters in order as far as the
  // line has room; then, or where characters were left out, one bell for
  // the paste, and what did not fit is dropped with the rest of the paste.
  EditOutcome enter(LineEditor& editor, const InputEvent& piece);

 private:
  bool inside_ = false;
  bool begins_ = false;
  bool dropping_ = false;  // the rest of this paste does not fit
  bool belled_ = false;    // this paste has rung the bell
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_PASTE_H_
