// The one part of the console that reads: the keys typed at the terminal,
// through the key decoder, or the bytes of standard input when it is not the
// terminal, turned into the input events of a reading, together with the
// terminal's resizes and continues. It reads only as far as an event needs,
// so that what follows the Enter that ends the reply, or the key that answers
// the key prompt, stays unread for whoever reads the terminal next.
#ifndef QUAVRIX_APP_KEY_SOURCE_H_
#define QUAVRIX_APP_KEY_SOURCE_H_

#include <array>
#include <cstddef>
#include <optional>

#include "app/input_event.h"
#include "app/line_editor.h"
#include "platform/cp437.h"
#include "platform/key.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

namespace quavrix {

class KeySource {
 public:
  // How long the rest of an escape sequence may take to arrive before what
  // came is taken as it stands (a lone ESC is the Esc key).
  static constexpr int kSequenceWaitMs = 50;
  // The most characters of a paste in one event.
  static constexpr std::size_t kPasteChunk = 256;

  // Reads from the keyboard until told otherwise. REQUIRES: `terminal`
  // outlives the source.
  explicit KeySource(Terminal& terminal);

  // Chooses where keys come from: the keyboard of the terminal, or standard
  // input.
  void readKeyboard(bool keyboard) { keyboard_ = keyboard; }

  // Returns the next event of a reading of the reply, waiting for it:
  // - a resize (the terminal's size is not the one last told) or a continue;
  // - from the keyboard, a key; the characters already waiting behind a
  //   character, up to LineEditor::kMaxGroup of them together, as one
  //   kTypedAhead; the text of a bracketed paste, in pieces, without its
  //   control bytes and marks;
  // - from standard input, each byte as the key that gives it, except that
  //   a UTF-8 sequence of a character of code page 437 is that byte, one of
  //   a character it lacks is kKeyOther, and bytes that form no UTF-8 are
  //   taken as they are;
  // - kEnd once the terminal has gone or standard input has ended.
  InputEvent next();

  // Returns the next whole key (kKey), not grouped with others, or a resize,
  // a continue or kEnd that comes first: the answer to the key prompt.
  InputEvent nextKey();

  // Returns a resize or a continue that came since the last event, without
  // reading.
  std::optional<InputEvent> terminalEvent();

  // Throws away the keys typed and not yet read, and what is held of them.
  void discard();

 private:
  enum class Read { kKey, kNothing, kEvent, kEnd };

  // Takes the terminal's events and keeps them for terminalEvent().
  TerminalEvents takeTerminalEvents();

  // Takes the next decoded key, reading a byte at a time: waiting for one
  // when `wait`, else only while bytes are already there.
  Read readKey(bool wait, Key& key);
  // Returns the group of characters that begins with `first`.
  InputEvent group(Key first);
  // Returns the piece of the paste that begins with `first`, or nullopt
  // when it holds nothing.
  std::optional<InputEvent> pastePiece(Key first);
  InputEvent nextFromInput();
  // Returns what the bytes of standard input held begin with.
  // REQUIRES: inputHeld_ > 0.
  Utf8Character decodeHeldInput() const;

  Terminal& terminal_;
  bool keyboard_ = true;
  KeyDecoder decoder_;
  std::optional<Key> held_;  // read while a group was gathered, not part of it
  bool pasting_ = false;
  bool pasteBegins_ = false;
  TerminalEvents events_;
  TerminalSize size_;
  std::array<char, kPasteChunk> characters_{};  // of the last group or piece of a paste
  // Bytes of standard input read ahead to decode UTF-8.
  std::array<unsigned char, 4> input_{};
  std::size_t inputHeld_ = 0;
  bool inputEnded_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_KEY_SOURCE_H_
