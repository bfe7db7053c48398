#include "console/screen_model.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/cp437.h"

namespace quavrix {

namespace {

constexpr unsigned char kBlank = 0x20;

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

}  // namespace

ScreenModel::ScreenModel(int width, int height, bool linuxConsole)
    : width_(std::max(width, 1)),
      height_(std::max(height, 3)),
      linuxConsole_(linuxConsole),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kBlank) {
  output_.reserve(kOutputCapacity);
}

void ScreenModel::send(std::string_view bytes) {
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

std::string ScreenModel::rowText(int row) const {
  const auto begin = cells_.begin() + (row - 1) * width_;
  return std::string(begin, begin + width_);
}

void ScreenModel::sendNumber(int value) {
  std::array<char, 12> digits;
  send(decimal(value, digits));
}

void ScreenModel::enter() {
  handedBack_ = false;
  send(kResetModes);
  send("\x1b[1;");
  sendNumber(height_ - 1);
  send('r');
  // DECSTBM homes the cursor and so ends any pending wrap of the terminal.
  terminal_.positionKnown = true;
  terminal_.row = 1;
  terminal_.column = 1;
}

int ScreenModel::handBackRow() const {
  return column_ != 1 ? std::min(row_ + 1, height_) : row_;
}

namespace {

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

}  // namespace

void ScreenModel::takeTerminalSetting(std::string_view answer) {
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
    if (top < 1 || bottom <= top || (top == 1 && bottom >= height_)) return;
    foundTop_ = top;
    foundBottom_ = bottom;
  }
}

ScreenModel::HandBack ScreenModel::handBack() const {
  HandBack handBack;
  std::array<char, 12> digits;
  if (foundTop_ > 0) {
    handBack.append("\x1b[");
    handBack.append(decimal(foundTop_, digits));
    handBack.append(";");
    handBack.append(decimal(foundBottom_, digits));
    handBack.append("r\x1b[");
  } else {
    handBack.append("\x1b[r\x1b[");
  }
  handBack.append(decimal(handBackRow(), digits));
  handBack.append("H\x1b[?25h");
  if (shapeEverSet_) {
    if (linuxConsole_) {
      handBack.append(kLinuxDefaultShape);
    } else if (foundShape_ >= 0) {
      handBack.append("\x1b[");
      handBack.append(decimal(foundShape_, digits));
      handBack.append(" q");
    } else {
      handBack.append(kDefaultShape);
    }
  }
  if (pasteEverSet_) {
    handBack.append(kPasteOff);
    if (!linuxConsole_) handBack.append(kKeysOff);
  }
  return handBack;
}

void ScreenModel::leave() {
  send(handBack().bytes());
  row_ = handBackRow();
  column_ = 1;
  visible_ = true;
  terminal_ = TerminalState{};
  handedBack_ = true;
}

bool ScreenModel::resize(int width, int height) {
  const int newWidth = std::max(width, 1);
  const int newHeight = std::max(height, 3);
  // A smaller screen keeps the room it had; a larger one leaves the model
  // as it was when its cells cannot be had.
  const std::size_t cells =
      static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
  if (cells > cells_.capacity()) {
    try {
      std::vector<unsigned char> larger(cells, kBlank);
      cells_.swap(larger);
    } catch (const std::bad_alloc&) {
      return false;
    }
  } else {
    cells_.assign(cells, kBlank);
  }
  width_ = newWidth;
  height_ = newHeight;
  row_ = 1;
  column_ = 1;
  layingOut_ = true;
  return true;
}

void ScreenModel::repaint() {
  layingOut_ = false;
  terminal_ = TerminalState{};
  enter();
  redraw();
}

void ScreenModel::redraw() {
  send("\x1b[0m\x1b[2J");
  for (int row = 1; row < height_; ++row) {
    int last = width_;
    while (last >= 1 && cell(row, last) == kBlank) --last;
    for (int column = 1; column <= last; ++column) {
      placeTerminalCursor(row, column);
      appendGlyph(cell(row, column));
      ++terminal_.column;
    }
  }
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  send("\x1b[0m\x1b[2J");
  row_ = 1;
  column_ = 1;
  visible_ = false;
}

void ScreenModel::wrapModelCursor() {
  if (row_ == height_ - 1) {
    scrollUp();
  } else {
    ++row_;
  }
  column_ = 1;
}

void ScreenModel::writeByte(unsigned char byte) {
  if (pendingWrap()) wrapModelCursor();
  cellAt(row_, column_) = byte;
  sendGlyph(byte);
  ++column_;
  visible_ = false;
}

void ScreenModel::writeText(std::string_view text) {
  for (const char c : text) writeByte(static_cast<unsigned char>(c));
}

void ScreenModel::lineBreak() {
  wrapModelCursor();
  visible_ = false;
}

void ScreenModel::scrollModel() {
  const auto rowStart = [this](int row) { return cells_.begin() + (row - 1) * width_; };
  std::copy(rowStart(2), rowStart(height_), rowStart(1));
  std::fill(rowStart(height_ - 1), rowStart(height_), kBlank);
}

void ScreenModel::scrollUp() {
  scrollModel();
  scrollTerminal();
}

void ScreenModel::writeStandardOutputByte(unsigned char byte) {
  switch (byte) {
    case 7:
      send('\a');
      return;
    case 10:
      column_ = std::min(column_, width_);
      if (row_ == height_ - 1) {
        scrollUp();
      } else {
        ++row_;
      }
      return;
    case 13:
      column_ = 1;
      return;
    default: {
      const bool visible = visible_;
      writeByte(byte);
      visible_ = visible;
      return;
    }
  }
}

void ScreenModel::moveTo(int row, int column) {
  row_ = std::clamp(row, 1, height_ - 1);
  column_ = std::clamp(column, 1, width_);
}

void ScreenModel::present() {
  if (handedBack_ || layingOut_) return;
  if (!terminal_.pasteKnown || terminal_.paste != paste_) {
    // A terminal never asked for bracketed paste needs no word of it.
    if (paste_ || pasteEverSet_) {
      send(paste_ ? kPasteOn : kPasteOff);
      if (!linuxConsole_) {
        // The terminal's own setting of Alt is saved once, before the run
        // first changes it.
        if (paste_ && !pasteEverSet_) send(kSaveMetaMode);
        send(paste_ ? kKeysOn : kKeysOff);
      }
    }
    pasteEverSet_ = pasteEverSet_ || paste_;
    terminal_.pasteKnown = true;
    terminal_.paste = paste_;
  }
  if (!visible_ && (!terminal_.visibilityKnown || terminal_.visible)) {
    send("\x1b[?25l");
    terminal_.visibilityKnown = true;
    terminal_.visible = false;
  }
  placeTerminalCursor(row_, std::min(column_, width_));
  if (!visible_) return;
  if (!terminal_.shapeKnown || terminal_.shape != shape_) {
    send(shapeSequence(shape_));
    terminal_.shapeKnown = true;
    terminal_.shape = shape_;
    shapeEverSet_ = true;
  }
  if (!terminal_.visibilityKnown || !terminal_.visible) {
    send("\x1b[?25h");
    terminal_.visibilityKnown = true;
    terminal_.visible = true;
  }
}

std::string_view ScreenModel::pendingOutput() {
  present();
  return output_;
}

std::string ScreenModel::takeOutput() {
  present();
  std::string taken = output_;
  output_.clear();
  return taken;
}

void ScreenModel::placeTerminalCursor(int row, int column) {
  TerminalState& t = terminal_;
  const bool settled = t.positionKnown && t.column <= width_;
  if (settled && t.row == row && t.column == column) return;
  if (settled && t.row == row && column == 1) {
    send('\r');
  } else if (settled && t.row == row && column == t.column - 1) {
    send('\b');
  } else if (settled && row == t.row + 1 && row <= height_ - 1 && column == t.column) {
    send('\n');
  } else if (settled && row == t.row + 1 && row <= height_ - 1 && column == 1) {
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

void ScreenModel::scrollTerminal() {
  TerminalState& t = terminal_;
  if (!(t.positionKnown && t.column <= width_ && t.row == height_ - 1)) {
    placeTerminalCursor(height_ - 1, 1);
  }
  // With the region set, LF on its bottom row scrolls rows 1 to H - 1 and
  // leaves the column alone (OPOST is off, so no CR is added).
  send('\n');
}

void ScreenModel::sendGlyph(unsigned char byte) {
  placeTerminalCursor(row_, column_);
  appendGlyph(byte);
  ++terminal_.column;
}

void ScreenModel::appendGlyph(unsigned char byte) {
  if (byte >= 32 && byte <= 126) {
    send(static_cast<char>(byte));
  } else {
    send(cp437Glyph(byte));
  }
}

std::string_view ScreenModel::shapeSequence(CursorShape shape) const {
  if (linuxConsole_) {
    return shape == CursorShape::kUnderline ? kLinuxUnderlineShape : kLinuxLowerHalfShape;
  }
  return shape == CursorShape::kUnderline ? kUnderlineShape : kLowerHalfShape;
}

}  // namespace quavrix
