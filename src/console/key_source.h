// The one part of the console that reads: the keys typed at the terminal,
// through the key decoder, or the bytes of standard input when it is not the
// terminal, turned into the input events of a reading, together with the
// terminal's resizes and continues. It reads only as far as an event needs,
// so that what follows the Enter that ends the reply, or the key that answers
// the key prompt, stays unread for whoever reads the terminal next.
#ifndef QUAVRIX_CONSOLE_KEY_SOURCE_H_
#define QUAVRIX_CONSOLE_KEY_SOURCE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/input_event.h"
#include "console/key_action.h"
#include "console/paste.h"
#include "platform/cp437.h"
#include "platform/key.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

namespace quavrix {

class KeySource {
 public:
  // The most characters of a paste in one event.
  static constexpr std::size_t kPasteChunk = 256;

  // Reads from the keyboard until told otherwise. REQUIRES: `terminal`
  // outlives the source.
  explicit KeySource(Terminal& terminal);

  // Chooses where keys come from: the keyboard of the terminal, or standard
  // input.
  void readKeyboard(bool keyboard) { keyboard_ = keyboard; }

  // The most keys typed while answers are awaited that are kept for the
  // reading; the wait ends when they are there.
  static constexpr std::size_t kEarlyKeys = 64;
  // The answers kept besides the device attributes: at least one for each
  // question asked before them (cursor shape, scrolling region, kitty's
  // keyboard protocol, modifyOtherKeys, cursor visibility), with room for
  // more.
  static constexpr std::size_t kAnswers = 8;

  // Reads the terminal's answers to questions the console asked it, until
  // the answer to the last one, the device attributes, has come, or no byte
  // comes within `timeoutMs` milliseconds, or kEarlyKeys keys were typed
  // meanwhile. Keys typed meanwhile stay keys, the reading's first. From
  // now on control strings are answers (KeyDecoder::awaitAnswers) until the
  // device attributes come, also later: they are no keys.
  // REQUIRES: reading from the keyboard.
  void awaitAnswers(int timeoutMs);
  // Returns the number of answers other than the device attributes that
  // came before them (up to kAnswers kept) and each of them, as
  // KeyDecoder::report() gave it.
  std::size_t answerCount() const { return answerCount_; }
  std::string_view answer(std::size_t index) const {
    return {answers_[index].data(), answerLengths_[index]};
  }

  // Returns the next event of a reading of the reply, waiting for it:
  // - a resize (the terminal's size is not the one last told) or a continue;
  // - from the keyboard, a key; the characters already waiting behind a
  //   character, up to kMaxGroup of them together, as one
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

  // The paste that the keys come from, which the reading of the reply
  // enters into its line.
  Paste& paste() { return paste_; }

 private:
  enum class Read { kKey, kNothing, kEvent, kEnd, kAnswer };

  // Takes the terminal's events and keeps them for terminalEvent().
  TerminalEvents takeTerminalEvents();

  // Takes the next decoded key, reading a byte at a time: waiting for one
  // at most `waitMs` milliseconds (-1: as long as it takes; 0: only while
  // bytes are already there). An answer of the terminal is no key: it is
  // kept, and kAnswer returned.
  Read readKey(int waitMs, Key& key);
  // Keeps the terminal's answer that the decoder has just given.
  void takeAnswer();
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
  // Keys typed while answers were awaited, before any others.
  std::array<Key, kEarlyKeys> early_{};
  std::size_t earlyBegin_ = 0;
  std::size_t earlyEnd_ = 0;
  bool awaiting_ = false;
  bool attributesCame_ = false;
  std::array<std::array<char, KeyDecoder::kMaxSequenceBytes>, kAnswers> answers_{};
  std::array<std::size_t, kAnswers> answerLengths_{};
  std::size_t answerCount_ = 0;
  Paste paste_;
  TerminalEvents events_;
  TerminalSize size_;
  std::array<char, kPasteChunk> characters_{};  // of the last group or piece of a paste
  // Bytes of standard input read ahead to decode UTF-8.
  std::array<unsigned char, 4> input_{};
  std::size_t inputHeld_ = 0;
  bool inputEnded_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_KEY_SOURCE_H_
