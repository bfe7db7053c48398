#include "platform/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"

namespace quavrix {
namespace {

constexpr unsigned char kEsc = 0x1B;

enum class Status { kComplete, kIncomplete, kTooLong, kDropped };

// The outcome of decoding from the start of the bytes held.
struct Step {
  Status status;
  Key key;
  // kComplete: the bytes the key takes. kTooLong: the bytes to keep of the
  // sequence's start (its introducer and one byte after it) so that the
  // rest decodes as it would have. kDropped: the bytes that give no key.
  std::size_t length;
};

constexpr Step complete(Key key, std::size_t length) {
  return {Status::kComplete, key, length};
}
constexpr Step kIncomplete{Status::kIncomplete, kKeyOther, 0};

unsigned char at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool inRange(unsigned char b, unsigned char low, unsigned char high) {
  return b >= low && b <= high;
}

// The numeric parameters of a control sequence; only the forms with up to
// three numbers separated by ';' are ever keys.
struct Parameters {
  bool valid = true;
  std::size_t count = 0;
  int values[3] = {0, 0, 0};  // a number left out is 0
};

Parameters parseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  p.count = 1;
  for (const char c : text) {
    if (c == ';') {
      if (p.count == 3) return {false, 0, {0, 0, 0}};
      ++p.count;
    } else if (c >= '0' && c <= '9') {
      int& value = p.values[p.count - 1];
      // No key's number, a code point included, is that large.
      value = std::min(value * 10 + (c - '0'), 0x110000);
    } else {
      return {false, 0, {0, 0, 0}};  // a private marker, an intermediate byte, ':'
    }
  }
  return p;
}

// Returns `key` with the xterm modifier `modifier` (1 + Shift 1 + Alt 2 +
// Ctrl 4 + Meta 8): the key itself for 1, its Ctrl form for 5 where the PC
// has one, kKeyOther for any other.
Key modified(Key key, int modifier) {
  if (modifier == 1 || key == kKeyOther) return key;
  if (modifier == 5) {
    switch (key) {
      case kKeyLeft:
        return kKeyCtrlLeft;
      case kKeyRight:
        return kKeyCtrlRight;
      case kKeyHome:
        return kKeyCtrlHome;
      case kKeyEnd:
        return kKeyCtrlEnd;
      default:
        break;
    }
  }
  return kKeyOther;
}

// The keys named by a final letter: cursor keys, Home, End, F1 to F4.
Key letterKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
      return kKeyF1;
    case 'Q':
      return kKeyF2;
    case 'R':
      return kKeyF3;
    case 'S':
      return kKeyF4;
    default:
      return kKeyOther;
  }
}

// The modifier of a key named by a final letter: none, "m" (older xterm and
// konsole) or "1;m" (xterm); 0 when the parameters are no such form.
int letterModifier(const Parameters& p) {
  if (!p.valid || p.count > 2) return 0;
  if (p.count == 0) return 1;
  if (p.count == 1) return std::max(p.values[0], 1);
  if (p.values[0] > 1) return 0;
  return std::max(p.values[1], 1);
}

// The keys of the VT220 form "CSI n ~".
Key tildeKey(int n) {
  switch (n) {
    case 1:  // screen, tmux, the Linux console
    case 7:  // rxvt
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    case 11:
      return kKeyF1;
    case 12:
      return kKeyF2;
    case 13:
      return kKeyF3;
    case 14:
      return kKeyF4;
    case 15:
      return kKeyF5;
    case 17:
      return kKeyF6;
    case 18:
      return kKeyF7;
    case 19:
      return kKeyF8;
    case 20:
      return kKeyF9;
    case 21:
      return kKeyF10;
    case 23:
      return kKeyF11;
    case 24:
      return kKeyF12;
    default:
      return kKeyOther;
  }
}

// kitty's codes of the keypad's keys, 57399 to 57427, in their order: the
// digits, . / * - + Enter = and the separator, then the keys that Num Lock
// turns the digits into.
Key keypadKey(int code) {
  constexpr std::string_view kCharacters = "0123456789./*-+\r=,";
  constexpr Key kMoves[] = {kKeyLeft,     kKeyRight, kKeyUp,  kKeyDown,   kKeyPageUp,
                            kKeyPageDown, kKeyHome,  kKeyEnd, kKeyInsert, kKeyDelete};
  const std::size_t index = static_cast<std::size_t>(code - 57399);
  if (index < kCharacters.size()) return static_cast<Key>(kCharacters[index]);
  if (index - kCharacters.size() < std::size(kMoves)) return kMoves[index - kCharacters.size()];
  return kKeyOther;  // the keypad's 5 without Num Lock, and any other code
}

// Returns the key that a key report names (CSI code ; modifier u, as kitty,
// foot, wezterm and mlterm send it, or xterm's CSI 27 ; modifier ; code ~):
// `code` is a character's code point, 13 Enter, 9 Tab, 27 Esc, 8 or 127
// Backspace, or a kitty code of the keypad; `modifier` as modified() takes
// it, also with Super 8, Hyper 16, Meta 32 and the locks 64 and 128, which
// play no part. The PC's keyboard gives the key: Shift with a character is
// that character in capitals; Ctrl with a letter, or with [ \ ] ^ _ @, the
// control byte; Ctrl with Enter Ctrl+Enter; Shift or Ctrl with Backspace,
// and Shift with Enter or Esc, the key itself; Alt, Super, Hyper and Meta
// with anything, and any other combination, kKeyOther.
Key reportedKey(int code, int modifier) {
  const int bits = (std::max(modifier, 1) - 1) & ~(64 | 128);
  const bool shift = (bits & 1) != 0;
  const bool ctrl = (bits & 4) != 0;
  if ((bits & ~(1 | 4)) != 0) return kKeyOther;
  if (code >= 57399) {
    const Key key = keypadKey(code);
    if (key > 255) return shift ? kKeyOther : modified(key, ctrl ? 5 : 1);
    code = key;
  }
  switch (code) {
    case kKeyEnter:
      return ctrl ? kKeyCtrlEnter : kKeyEnter;
    case kKeyBackspace:
    case 127:
      return kKeyBackspace;
    case kKeyEscape:
      return ctrl ? kKeyOther : kKeyEscape;
    case kKeyTab:
      return bits == 0 ? kKeyTab : kKeyOther;
    default:
      break;
  }
  if (code < 32 || code == 127) return kKeyOther;
  if (ctrl) {
    if (code >= 'a' && code <= 'z') return static_cast<Key>(code - 'a' + 1);
    if (code >= '@' && code <= '_') return static_cast<Key>(code - '@');
    return kKeyOther;
  }
  if (code < 127) {
    return static_cast<Key>(shift && code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
  }
  // Beyond ASCII, the character's byte in code page 437.
  const int byte = code <= 0x10FFFF ? cp437FromUnicode(static_cast<char32_t>(code)) : -1;
  return byte < 0 ? kKeyOther : static_cast<Key>(byte);
}

// st's forms outside keypad-transmit mode, which no other terminal sends
// for keys: Insert (IRM set), Delete (DCH), Ctrl+End (ED).
Key stKey(const Parameters& p, unsigned char final_byte) {
  if (final_byte == 'h' && p.count == 1 && p.values[0] == 4) return kKeyInsert;
  if (final_byte == 'P' && p.count == 0) return kKeyDelete;
  if (final_byte == 'J' && p.count == 0) return kKeyCtrlEnd;
  return kKeyOther;
}

Key controlSequenceKey(std::string_view parameters, unsigned char final_byte) {
  const Parameters p = parseParameters(parameters);
  if (!p.valid) return kKeyOther;
  if (final_byte == '~') {
    if (p.count == 3) {  // xterm's modifyOtherKeys: 27, the modifier, the key's code
      return p.values[0] == 27 ? reportedKey(p.values[2], p.values[1]) : kKeyOther;
    }
    if (p.count == 1 && p.values[0] == 200) return kKeyPasteBegin;
    if (p.count == 1 && p.values[0] == 201) return kKeyPasteEnd;
    if (p.count == 0) return kKeyOther;
    const int modifier = p.count == 2 ? std::max(p.values[1], 1) : 1;
    return modified(tildeKey(p.values[0]), modifier);
  }
  if (final_byte == 'u') {  // the key's code and the modifier, as kitty and foot send them
    if (p.count == 0 || p.count == 3) return kKeyOther;
    return reportedKey(p.values[0], p.count == 2 ? p.values[1] : 1);
  }
  if (const Key st = stKey(p, final_byte); st != kKeyOther) return st;
  if (final_byte == '^') {  // rxvt's Ctrl forms of "CSI n ~"
    if (p.count != 1) return kKeyOther;
    if (p.values[0] == 7) return kKeyCtrlHome;
    if (p.values[0] == 8) return kKeyCtrlEnd;
    return kKeyOther;
  }
  const int modifier = letterModifier(p);
  return modifier == 0 ? kKeyOther : modified(letterKey(final_byte), modifier);
}

Key singleShiftKey(std::string_view parameters, unsigned char final_byte) {
  const Parameters p = parseParameters(parameters);
  if (!p.valid) return kKeyOther;
  if (p.count == 0) {  // rxvt's Ctrl+Right and Ctrl+Left
    if (final_byte == 'c') return kKeyCtrlRight;
    if (final_byte == 'd') return kKeyCtrlLeft;
  }
  if (final_byte == 'M') {  // Enter on the keypad in application mode
    return letterModifier(p) == 1 ? kKeyEnter : kKeyOther;
  }
  const int modifier = letterModifier(p);
  return modifier == 0 ? kKeyOther : modified(letterKey(final_byte), modifier);
}

// Returns whether `b` is a private marker, which begins the parameters of
// the terminal's answers (the device attributes, DECRQM, modifyOtherKeys)
// and of no key.
bool isPrivateMarker(unsigned char b) {
  return inRange(b, 0x3C, 0x3F);
}

// `s` starts with ESC [ or ESC O: parameter and intermediate bytes, then
// the final byte.
Step decodeControlSequence(std::string_view s, std::size_t limit, bool single_shift) {
  if (!single_shift && s.size() >= 3 && at(s, 2) == '[') {  // the Linux console's F1 to F5
    if (s.size() < 4) return kIncomplete;
    const unsigned char b = at(s, 3);
    if (!inRange(b, 0x40, 0x7E)) return complete(kKeyOther, 3);
    return complete(inRange(b, 'A', 'E') ? static_cast<Key>(kKeyF1 + (b - 'A')) : kKeyOther, 4);
  }
  const bool answer = !single_shift && s.size() >= 3 && isPrivateMarker(at(s, 2));
  for (std::size_t i = 2;; ++i) {
    if (i >= limit) return {Status::kTooLong, kKeyOther, 3};
    if (i >= s.size()) return kIncomplete;
    const unsigned char b = at(s, i);
    // rxvt's Shift forms end at '$', which in an answer (DECRQM's) is an
    // intermediate byte.
    if (b == '$' && !answer) return complete(kKeyOther, i + 1);
    if (inRange(b, 0x20, 0x3F)) continue;
    if (!inRange(b, 0x40, 0x7E)) return complete(kKeyOther, i);
    if (answer) return complete(kKeyReport, i + 1);
    const std::string_view parameters = s.substr(2, i - 2);
    return complete(
        single_shift ? singleShiftKey(parameters, b) : controlSequenceKey(parameters, b), i + 1);
  }
}

// Returns whether `b`, after ESC, begins a control string: DCS, OSC, APC,
// PM or SOS.
bool beginsString(unsigned char b) {
  return b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X';
}

// `s` starts with ESC and beginsString(): a control string, up to ST
// (ESC \) or BEL.
Step decodeControlString(std::string_view s, std::size_t limit) {
  for (std::size_t i = 2;; ++i) {
    if (i >= limit) return {Status::kTooLong, kKeyOther, 2};
    if (i >= s.size()) return kIncomplete;
    const unsigned char b = at(s, i);
    if (inRange(b, 0x20, 0x7E) || b >= 0x80) continue;  // UTF-8 text in an OSC string
    if (b == '\a') return complete(kKeyReport, i + 1);
    if (b != kEsc) return complete(kKeyOther, i);
    if (i + 1 >= s.size()) return kIncomplete;
    return at(s, i + 1) == '\\' ? complete(kKeyReport, i + 2) : complete(kKeyOther, i);
  }
}

// `s` starts with ESC and an intermediate byte.
Step decodeEscapeSequence(std::string_view s, std::size_t limit) {
  for (std::size_t i = 2;; ++i) {
    if (i >= limit) return {Status::kTooLong, kKeyOther, 2};
    if (i >= s.size()) return kIncomplete;
    const unsigned char b = at(s, i);
    if (inRange(b, 0x20, 0x2F)) continue;
    return complete(kKeyOther, inRange(b, 0x30, 0x7E) ? i + 1 : i);
  }
}

// `s` starts with a byte from 0x80.
Step decodeCharacter(std::string_view s) {
  const Utf8Character c = decodeUtf8(s);
  switch (c.status) {
    case Utf8Character::Status::kIncomplete:
      return kIncomplete;
    case Utf8Character::Status::kInvalid:
      return complete(kKeyOther, c.length);
    case Utf8Character::Status::kComplete:
      break;
  }
  const int byte = cp437FromUnicode(c.character);
  return complete(byte < 0 ? kKeyOther : static_cast<Key>(byte), c.length);
}

Step decode(std::string_view s, std::size_t limit, bool alt_allowed, bool strings = false);

constexpr std::string_view kPasteEnd = "\x1b[201~";

// Decodes the start of `s` (not empty) inside a paste: text, UTF-8 as typed
// text is, up to the paste's end mark. A control byte, DEL and an ESC that
// does not begin the end mark are dropped (length given, kDropped).
Step decodePasted(std::string_view s) {
  const unsigned char b = at(s, 0);
  if (b == kEsc) {
    if (s.substr(0, kPasteEnd.size()) == kPasteEnd) return complete(kKeyPasteEnd, kPasteEnd.size());
    if (kPasteEnd.substr(0, s.size()) == s) return kIncomplete;
    return {Status::kDropped, kKeyOther, 1};
  }
  if (b < 0x20 || b == 0x7F) return {Status::kDropped, kKeyOther, 1};
  if (b < 0x80) return complete(static_cast<Key>(b), 1);
  return decodeCharacter(s);
}

// `s` starts with ESC. After an ESC that stands for Alt (`alt_allowed`
// false), a further ESC is Esc itself rather than Alt once more. With
// `strings`, ESC P, ESC ], ESC _, ESC ^ and ESC X begin control strings
// instead of Alt with those keys.
Step decodeEscape(std::string_view s, std::size_t limit, bool alt_allowed, bool strings) {
  if (s.size() < 2) return kIncomplete;
  const unsigned char b = at(s, 1);
  if (b == '[') return decodeControlSequence(s, limit, false);
  if (b == 'O') return decodeControlSequence(s, limit, true);
  if (strings && beginsString(b)) return decodeControlString(s, limit);
  if (inRange(b, 0x20, 0x2F)) return decodeEscapeSequence(s, limit);
  if (!alt_allowed) return complete(kKeyEscape, 1);
  const Step key = decode(s.substr(1), limit - 1, false);
  switch (key.status) {
    case Status::kComplete:
      return complete(kKeyOther, key.length + 1);
    case Status::kTooLong:
      return {Status::kTooLong, kKeyOther, key.length + 1};
    case Status::kIncomplete:
    case Status::kDropped:
      break;
  }
  return kIncomplete;
}

// Decodes the key at the start of `s` (not empty); an escape sequence that
// runs to `limit` bytes without ending is kTooLong.
Step decode(std::string_view s, std::size_t limit, bool alt_allowed, bool strings) {
  const unsigned char b = at(s, 0);
  if (b == kEsc) return decodeEscape(s, limit, alt_allowed, strings);
  if (b == 0x7F) return complete(kKeyBackspace, 1);
  if (b < 0x80) return complete(static_cast<Key>(b), 1);
  return decodeCharacter(s);
}

}  // namespace

void KeyDecoder::clear() {
  held_.clear();
  start_ = 0;
  overlong_ = false;
  expired_.clear();
  pasting_ = false;
  reportLength_ = 0;
}

void KeyDecoder::feed(std::string_view bytes) {
  held_.erase(0, start_);
  start_ = 0;
  held_.append(bytes);
}

std::optional<Key> KeyDecoder::next() {
  if (!expired_.empty()) {
    const Key key = expired_.front();
    expired_.pop_front();
    return key;
  }
  return decodeNext(false);
}

bool KeyDecoder::waiting() const {
  if (!expired_.empty() || heldBytes() == 0) return false;
  const std::string_view rest = std::string_view(held_).substr(start_);
  const Status status = pasting_ ? decodePasted(rest).status
                                 : decode(rest, kMaxSequenceBytes, true, answersAwaited_).status;
  return status == Status::kIncomplete || status == Status::kTooLong;
}

void KeyDecoder::expire() {
  while (const std::optional<Key> key = decodeNext(true)) expired_.push_back(*key);
  held_.clear();
  start_ = 0;
}

std::optional<Key> KeyDecoder::decodeNext(bool ended) {
  while (heldBytes() > 0) {
    const std::string_view rest = std::string_view(held_).substr(start_);
    Step step =
        pasting_ ? decodePasted(rest) : decode(rest, kMaxSequenceBytes, true, answersAwaited_);
    if (step.status == Status::kDropped) {
      start_ += step.length;
      continue;
    }
    if (step.status == Status::kTooLong) {
      // Drop the middle: the bytes kept decode the rest the same way, and the
      // sequence, whatever it turns out to be, is kKeyOther, or kKeyReport
      // when its start makes it an answer.
      held_.erase(start_ + step.length, kMaxSequenceBytes - step.length);
      if (!overlong_) overlongHead_ = step.length;
      overlong_ = true;
      continue;
    }
    if (step.status == Status::kIncomplete) {
      if (!ended) return std::nullopt;
      if (pasting_ && at(rest, 0) == kEsc) {
        // The start of an end mark that never came: the ESC is dropped, and
        // the bytes after it are text.
        ++start_;
        continue;
      }
      const bool lone_escape = rest.size() == 1 && at(rest, 0) == kEsc;
      step = complete(lone_escape ? kKeyEscape : kKeyOther, rest.size());
    }
    const Key key = overlong_ && step.key != kKeyReport ? kKeyOther : step.key;
    if (key == kKeyReport) {
      const std::string_view bytes = rest.substr(0, step.length);
      if (overlong_) {
        // Only the answer's kind is known: its introducer, its private
        // marker and its end.
        const std::size_t end = bytes.ends_with("\x1b\\") ? 2 : 1;
        std::copy_n(bytes.begin(), overlongHead_, report_.begin());
        std::copy_n(bytes.end() - static_cast<std::ptrdiff_t>(end), end,
                    report_.begin() + static_cast<std::ptrdiff_t>(overlongHead_));
        reportLength_ = overlongHead_ + end;
      } else {
        reportLength_ = bytes.size();
        std::copy_n(bytes.begin(), reportLength_, report_.begin());
      }
    }
    start_ += step.length;
    overlong_ = false;
    if (key == kKeyPasteBegin) pasting_ = true;
    if (key == kKeyPasteEnd) pasting_ = false;
    return key;
  }
  return std::nullopt;
}

}  // namespace quavrix
