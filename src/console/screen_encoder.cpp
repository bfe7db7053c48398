#include "console/screen_encoder.h"

#include <algorithm>
#include <array>

#include "console/screen_model.h"
#include "platform/cp437.h"
#include "platform/terminal_controls.h"

namespace quavrix {

namespace {

// Returns the decimal digits of `value` (at least 0) in `digits`, without
// allocating.
std::string_view decimal(int value, std::array<char, 12>& digits) {
  std::size_t start = digits.size();
  unsigned magnitude = value > 0 ? static_cast<unsigned>(value) : 0u;
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return {digits.data() + start, digits.size() - start};
}

// Returns the number that `text` is, or -1 when it is none (or too large).
int numberIn(std::string_view text) {
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

constexpr std::string_view kErase = "\x1b[0m\x1b[2J";

}  // namespace

ScreenEncoder::ScreenEncoder(bool linuxConsole) : linuxConsole_(linuxConsole) {
  output_.reserve(kOutputCapacity);
}

void ScreenEncoder::send(std::string_view bytes) {
  if (layingOut_) return;
  if (overflow_ != nullptr && output_.size() + bytes.size() > kOutputCapacity) {
    overflow_->send(output_);
    output_.clear();
    if (bytes.size() > kOutputCapacity) {
      overflow_->send(bytes);
      return;
    }
  }
  output_ += bytes;
}

void ScreenEncoder::sendNumber(int value) {
  std::array<char, 12> digits;
  send(decimal(value, digits));
}

void ScreenEncoder::enter(const ScreenModel& model) {
  handedBack_ = false;
  send(terminal_controls::kResetModes);
  send("\x1b[1;");
  sendNumber(model.height() - 1);
  send('r');
  // DECSTBM homes the cursor and so ends any pending wrap of the terminal.
  terminal_.positionKnown = true;
  terminal_.row = 1;
  terminal_.column = 1;
}

void ScreenEncoder::takeTerminalSetting(std::string_view answer, int height) {
  if (answer.starts_with("\x1b[?") && answer.ends_with('u')) {
    keyProtocol_ = true;
    return;
  }
  constexpr std::string_view kKeyLevel = "\x1b[>4;";
  constexpr std::string_view kCursorMode = "\x1b[?25;";
  if (answer.starts_with(kKeyLevel) && answer.ends_with('m')) {
    const int level =
        numberIn(answer.substr(kKeyLevel.size(), answer.size() - kKeyLevel.size() - 1));
    if (level >= 0 && level <= 3) foundKeyLevel_ = level;
    return;
  }
  if (answer.starts_with(kCursorMode) && answer.ends_with("$y")) {
    // 2 reset, 4 permanently reset; 0 (not recognised) tells nothing.
    const int mode =
        numberIn(answer.substr(kCursorMode.size(), answer.size() - kCursorMode.size() - 2));
    foundHidden_ = mode == 2 || mode == 4;
    return;
  }
  constexpr std::string_view kValid = "\x1bP1$r";
  constexpr std::string_view kEnd = "\x1b\\";
  if (!answer.starts_with(kValid) || !answer.ends_with(kEnd)) return;
  const std::string_view setting =
      answer.substr(kValid.size(), answer.size() - kValid.size() - kEnd.size());
  if (setting.ends_with(" q")) {
    const int shape = numberIn(setting.substr(0, setting.size() - 2));
    if (shape >= 0 && shape <= 6) foundShape_ = shape;
  } else if (setting.ends_with('r')) {
    const std::string_view rows = setting.substr(0, setting.size() - 1);
    const std::size_t semicolon = rows.find(';');
    if (semicolon == std::string_view::npos) return;
    const int top = numberIn(rows.substr(0, semicolon));
    const int bottom = numberIn(rows.substr(semicolon + 1));
    // The whole screen is what CSI r gives back, also after a resize.
    if (top < 1 || bottom <= top || (top == 1 && bottom >= height)) return;
    foundTop_ = top;
    foundBottom_ = bottom;
  }
}

// The longest hand-back: a region and a row of five digits each, the cursor
// shown, a shape, the paste and the keys' modes off at the longest level
// told, kitty's keys popped. It fits whole.
static_assert(std::string_view("\x1b[99999;99999r\x1b[99999H\x1b[?25h").size() +
                      ScreenEncoder::kLinuxDefaultShape.size() + ScreenEncoder::kPasteOff.size() +
                      std::string_view("\x1b[>4;3m\x1b[?1036r").size() +
                      ScreenEncoder::kKeyProtocolOff.size() <=
                  ScreenEncoder::HandBack::kCapacity,
              "the hand-back is never cut");

ScreenEncoder::HandBack ScreenEncoder::handBackBytes(const ScreenModel& model) const {
  HandBack bytes;
  std::array<char, 12> digits;
  if (foundTop_ > 0) {
    bytes.append("\x1b[");
    bytes.append(decimal(foundTop_, digits));
    bytes.append(";");
    bytes.append(decimal(foundBottom_, digits));
    bytes.append("r\x1b[");
  } else {
    bytes.append("\x1b[r\x1b[");
  }
  bytes.append(decimal(model.handBackRow(), digits));
  bytes.append(foundHidden_ ? "H\x1b[?25l" : "H\x1b[?25h");
  if (shapeEverSet_) {
    if (linuxConsole_) {
      bytes.append(kLinuxDefaultShape);
    } else if (foundShape_ >= 0) {
      bytes.append("\x1b[");
      bytes.append(decimal(foundShape_, digits));
      bytes.append(" q");
    } else {
      bytes.append(kDefaultShape);
    }
  }
  if (pasteEverSet_) {
    bytes.append(kPasteOff);
    if (!linuxConsole_) bytes.append(keysOff().bytes());
  }
  // Only a push still in force is popped: a pop more would take the
  // setting of whoever ran before.
  if (keyProtocolPushed_) bytes.append(kKeyProtocolOff);
  return bytes;
}

FixedText<24> ScreenEncoder::keysOff() const {
  FixedText<24> bytes;
  if (foundKeyLevel_ < 0) {
    bytes.append(kKeysOff);
    return bytes;
  }
  std::array<char, 12> digits;
  bytes.append("\x1b[>4;");
  bytes.append(decimal(foundKeyLevel_, digits));
  bytes.append("m\x1b[?1036r");
  return bytes;
}

void ScreenEncoder::handBack(const ScreenModel& model) {
  send(handBackBytes(model).bytes());
  keyProtocolPushed_ = false;
  terminal_ = TerminalState{};
  handedBack_ = true;
}

void ScreenEncoder::repaint(const ScreenModel& model) {
  layingOut_ = false;
  terminal_ = TerminalState{};
  enter(model);
  redraw(model);
}

void ScreenEncoder::redraw(const ScreenModel& model) {
  send(kErase);
  for (int row = 1; row < model.height(); ++row) {
    int last = model.width();
    while (last >= 1 && model.cell(row, last) == ScreenModel::kBlank) --last;
    for (int column = 1; column <= last; ++column) {
      placeTerminalCursor(model, row, column);
      appendGlyph(model.cell(row, column));
      ++terminal_.column;
    }
  }
}

void ScreenEncoder::erased() {
  send(kErase);
}

void ScreenEncoder::wrote(const ScreenModel& model, int row, int column, unsigned char byte) {
  placeTerminalCursor(model, row, column);
  appendGlyph(byte);
  ++terminal_.column;
}

void ScreenEncoder::scrolled(const ScreenModel& model) {
  const TerminalState& t = terminal_;
  const int bottom = model.height() - 1;
  if (!(t.positionKnown && t.column <= model.width() && t.row == bottom)) {
    placeTerminalCursor(model, bottom, 1);
  }
  // With the region set, LF on its bottom row scrolls rows 1 to H - 1 and
  // leaves the column alone (OPOST is off, so no CR is added).
  send('\n');
}

void ScreenEncoder::present(const ScreenModel& model) {
  if (handedBack_ || layingOut_) return;
  const bool paste = model.bracketedPaste();
  if (!terminal_.pasteKnown || terminal_.paste != paste) {
    // A terminal never asked for bracketed paste needs no word of it.
    if (paste || pasteEverSet_) {
      send(paste ? kPasteOn : kPasteOff);
      if (!linuxConsole_) {
        // The terminal's own setting of Alt is saved once, before the run
        // first changes it.
        if (paste && !pasteEverSet_) send(kSaveMetaMode);
        send(paste ? kKeysOn : keysOff().bytes());
      }
    }
    pasteEverSet_ = pasteEverSet_ || paste;
    // Pushed once for a reading, not again when a resize sends the modes
    // once more.
    if (keyProtocol_ && paste != keyProtocolPushed_) {
      send(paste ? kKeyProtocolOn : kKeyProtocolOff);
      keyProtocolPushed_ = paste;
    }
    terminal_.pasteKnown = true;
    terminal_.paste = paste;
  }
  const bool visible = model.cursorVisible();
  if (!visible && (!terminal_.visibilityKnown || terminal_.visible)) {
    send("\x1b[?25l");
    terminal_.visibilityKnown = true;
    terminal_.visible = false;
  }
  placeTerminalCursor(model, model.cursorRow(), std::min(model.cursorColumn(), model.width()));
  if (!visible) return;
  const CursorShape shape = model.cursorShape();
  if (!terminal_.shapeKnown || terminal_.shape != shape) {
    send(shapeSequence(shape));
    terminal_.shapeKnown = true;
    terminal_.shape = shape;
    shapeEverSet_ = true;
  }
  if (!terminal_.visibilityKnown || !terminal_.visible) {
    send("\x1b[?25h");
    terminal_.visibilityKnown = true;
    terminal_.visible = true;
  }
}

void ScreenEncoder::placeTerminalCursor(const ScreenModel& model, int row, int column) {
  TerminalState& t = terminal_;
  const bool settled = t.positionKnown && t.column <= model.width();
  const int bottom = model.height() - 1;
  if (settled && t.row == row && t.column == column) return;
  if (settled && t.row == row && column == 1) {
    send('\r');
  } else if (settled && t.row == row && column == t.column - 1) {
    send('\b');
  } else if (settled && row == t.row + 1 && row <= bottom && column == t.column) {
    send('\n');
  } else if (settled && row == t.row + 1 && row <= bottom && column == 1) {
    send("\r\n");
  } else {
    send("\x1b[");
    if (row != 1 || column != 1) sendNumber(row);
    if (column != 1) {
      send(';');
      sendNumber(column);
    }
    send('H');
  }
  t.positionKnown = true;
  t.row = row;
  t.column = column;
}

void ScreenEncoder::appendGlyph(unsigned char byte) {
  if (byte >= 32 && byte <= 126) {
    send(static_cast<char>(byte));
  } else {
    send(cp437Glyph(byte));
  }
}

std::string_view ScreenEncoder::shapeSequence(CursorShape shape) const {
  if (linuxConsole_) {
    return shape == CursorShape::kUnderline ? kLinuxUnderlineShape : kLinuxLowerHalfShape;
  }
  return shape == CursorShape::kUnderline ? kUnderlineShape : kLowerHalfShape;
}

}  // namespace quavrix
