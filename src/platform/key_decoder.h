// Turns the bytes that a terminal in raw mode sends for its keys into the
// keys of the PC keyboard: escape sequences of xterm (normal and application
// cursor mode), VTE, konsole, kitty, alacritty, st, mlterm, the Linux
// console, rxvt, tmux and screen, the control bytes, and UTF-8 text typed as
// code page 437 bytes.
//
// The decoder knows nothing of descriptors or clocks. The caller feeds it
// what it reads, takes keys with next() until there are none, and, when
// waiting() says a sequence may still go on, waits a short while
// (terminal_controls::kEscapeWaitMs) for more bytes; when none come it calls
// expire().
//
// How bytes become keys:
// - 0x7F and 0x08 are Backspace (8); every other byte from 0 to 126 except
//   ESC is the key of that byte (13 Enter, 10 line feed, Ctrl+letters 1 to
//   26, ...).
// - ESC alone is Esc, but only once expire() says nothing follows it. Where
//   the read ends plays no part: "ESC" then "[A" in a later read is Up.
// - ESC [ and ESC O start a control sequence, read to its end as ECMA-48
//   has it, however long: parameter and intermediate bytes (0x20 to 0x3F,
//   in any order) and one final byte (0x40 to 0x7E). rxvt's '$' (its Shift
//   keys) ends one as well, except in an answer. The Linux console's ESC [ [
//   takes exactly one more byte (F1 to F5 for A to E). The sequences of the
//   PC keys decode to them; modifier 1 is no modifier, and Ctrl (5) counts
//   only on Left, Right, Home and End; every other complete sequence is one
//   kKeyOther.
// - ESC, intermediate bytes (0x20 to 0x2F) and a final byte (0x30 to 0x7E)
//   is one kKeyOther.
// - ESC followed by any other key is Alt with that key: one kKeyOther that
//   takes the whole key (a UTF-8 character, a control sequence; ESC ESC is
//   Alt+Esc).
// - A byte that cannot continue a sequence (a control byte, DEL, a byte
//   from 0x80) ends it as one kKeyOther and is decoded again as the start of
//   the next key: it is most likely the next key itself (an Enter after a
//   cut-off sequence must not be lost), and it was never part of a sequence.
// - A sequence longer than kMaxSequenceBytes is one key or one answer all
//   the same, however long it goes on, never split: a key is kKeyOther; an
//   answer is kKeyReport with only its kind in report(). Only its first
//   bytes are held.
// - Bytes from 0x80 are UTF-8. A well-formed character is its code page 437
//   byte (32 to 255), or kKeyOther when there is none. A lead byte with the
//   continuation bytes that follow it (as many as it announces) is one unit:
//   cut short by another byte, overlong, a surrogate or past U+10FFFF, it is
//   one kKeyOther; a continuation byte without a lead, and a byte from 0xF8,
//   is one kKeyOther on its own.
// - An incomplete sequence that expire() ends is one kKeyOther (ESC [ and
//   ESC O included: Alt+[ and Alt+O are refused keys too).
// - Key reports, CSI code;modifier u (kitty's keyboard protocol, mlterm and
//   foot under modifyOtherKeys) and xterm's CSI 27;modifier;code ~, are the
//   key the PC gives for them: Shift with a character that character (CSI
//   88;2u is X), Ctrl with a letter its control byte, Ctrl with Enter
//   Ctrl+Enter (also CSI 27;5;13~ and CSI 13;5u), Esc as CSI 27u at once;
//   Alt, Super, Hyper or Meta with any key is kKeyOther. kitty's keypad keys
//   (57399 to 57426) are the keys they stand for.
// - st outside keypad-transmit mode sends Insert as CSI 4h, Delete as CSI P
//   and Ctrl+End as CSI J. Enter on the keypad in application mode is SS3 M.
// - The terminal's answers: a control sequence whose parameters begin
//   with a private marker (0x3C to 0x3F: the device attributes CSI ? ... c,
//   the flags of kitty's keyboard protocol CSI ? ... u, DECRQM's
//   CSI ? ... $ y, modifyOtherKeys' CSI > 4 ; ... m) is no key but one
//   kKeyReport, its bytes in report(); so is, while answers are awaited
//   (awaitAnswers()), a control string (ESC P, ESC ], ESC _, ESC ^ or ESC X,
//   then bytes 0x20 to 0x7E and from 0x80, up to ESC \ or BEL), which is Alt
//   with that key otherwise. A string cut short by any other byte is one
//   kKeyOther, and that byte is decoded again.
// - A bracketed paste: CSI 200~ is kKeyPasteBegin; from there on the bytes
//   are text up to CSI 201~, kKeyPasteEnd: escape sequences there are no
//   keys, control bytes, DEL and ESC give no key at all (a paste never ends
//   the line or breaks off the run), and UTF-8 decodes as typed text does.
#ifndef QUAVRIX_PLATFORM_KEY_DECODER_H_
#define QUAVRIX_PLATFORM_KEY_DECODER_H_

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key.h"

namespace quavrix {

class KeyDecoder {
 public:
  // The longest escape sequence held whole; longer ones are one kKeyOther.
  static constexpr std::size_t kMaxSequenceBytes = 64;

  // Appends `bytes`, read from the terminal, to the bytes held.
  void feed(std::string_view bytes);

  // Returns the next complete key, or nullopt when the bytes held form no
  // complete key: there are none, or they begin a sequence that may still go
  // on (see waiting()).
  [[nodiscard]] std::optional<Key> next();

  // Returns true when next() returns nullopt only because the bytes held
  // begin a sequence that may still go on: a lone ESC, part of an escape
  // sequence, part of a UTF-8 character, part of a paste's end mark. Meant
  // to be asked once next() has returned nullopt.
  [[nodiscard]] bool waiting() const;

  // Says that no further byte came within the caller's short wait: the
  // sequence held is ended as it stands, a lone ESC as Esc (27), anything
  // else as one kKeyOther. next() then returns those keys, after any complete
  // keys held before them. Does nothing when nothing is held.
  void expire();

  // Forgets every byte and key held, as a decoder just made, keeping the
  // room they took: the end of a run throws keys away after memory ran out.
  void clear();

  // Returns the number of bytes held that next() has not yet turned into
  // keys. Once next() has returned nullopt it is below kMaxSequenceBytes.
  [[nodiscard]] std::size_t heldBytes() const { return held_.size() - start_; }

  // Says whether the terminal has been asked questions that it answers
  // with device control strings, so that ESC P begins one.
  void awaitAnswers(bool awaited) { answersAwaited_ = awaited; }

  // Returns the bytes of the kKeyReport that next() returned last, valid
  // until the next call of next(). Of an answer longer than
  // kMaxSequenceBytes only its introducer, its private marker and its end
  // (final byte, ESC \ or BEL): "ESC [ ? c" for long device attributes.
  [[nodiscard]] std::string_view report() const { return {report_.data(), reportLength_}; }

 private:
  // Returns the next key decoded from the bytes held, or nullopt when they
  // form none; with `ended`, an incomplete sequence is ended as expire() says.
  std::optional<Key> decodeNext(bool ended);

  std::string held_;              // bytes read; those before start_ are decoded
  std::size_t start_ = 0;         // where the next key starts in held_
  bool overlong_ = false;         // the sequence held had its middle dropped
  std::size_t overlongHead_ = 0;  // the bytes of its start kept then
  std::deque<Key> expired_;       // keys that expire() decoded, in order
  bool pasting_ = false;          // between the marks of a bracketed paste
  std::array<char, kMaxSequenceBytes> report_{};
  std::size_t reportLength_ = 0;
  bool answersAwaited_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_KEY_DECODER_H_
