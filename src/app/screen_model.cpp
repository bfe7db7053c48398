/*
 * Keeps a grid of character cells with its own cursor, beside a record of what the terminal last
 * received. Edits change the grid and append the matching bytes to output_; present() then brings
 * the real cursor's place, shape and visibility in line with the model, sending only what differs,
 * and takeOutput() hands the bytes over. Rows 1 to height_ - 1 scroll, the last row stays outside
 * the region, and enter() must set that region before scrolling works.
 */
#include "app/screen_model.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace quavrix {

namespace {

constexpr unsigned char kBlank = 0x20;

void appendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

}  // namespace

// The cells are counted from the clamped members, not the parameters. A height of at least 3
// leaves two or more rows to scroll.
ScreenModel::ScreenModel(int width, int height, bool linuxConsole)
    : width_(std::max(width, 1)),
      height_(std::max(height, 3)),
      linuxConsole_(linuxConsole),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kBlank) {}

std::string ScreenModel::rowText(int row) const {
  const auto begin = cells_.begin() + (row - 1) * width_;
  return std::string(begin, begin + width_);
}

void ScreenModel::enter() {
  handedBack_ = false;
  output_ += "\x1b[1;";
  appendNumber(output_, height_ - 1);
  output_ += 'r';
  // DECSTBM homes the cursor and so ends any pending wrap of the terminal.
  terminal_.positionKnown = true;
  terminal_.row = 1;
  terminal_.column = 1;
}

// Works out the bytes of a hand-back without changing the model or its record. A cursor past
// column 1 goes to the next row: row 24 of 25 gives row 25, below the region.
std::string ScreenModel::leaveSequence() const {
  const int row = column_ != 1 ? std::min(row_ + 1, height_) : row_;
  std::string bytes = "\x1b[r\x1b[" + std::to_string(row) + ";1H\x1b[?25h";
  if (shapeEverSet_) bytes += linuxConsole_ ? kLinuxDefaultShape : kDefaultShape;
  return bytes;
}

// Resetting the region homes the cursor, so the record is set to 1, 1 before the cursor is placed.
// handedBack_ then keeps present() silent until enter().
void ScreenModel::leave() {
  output_ += "\x1b[r";
  terminal_.positionKnown = true;
  terminal_.row = 1;
  terminal_.column = 1;
  if (column_ != 1) row_ = std::min(row_ + 1, height_);
  column_ = 1;
  placeTerminalCursor(row_, column_);
  // Shown whatever the record says: the shell must get a visible cursor.
  output_ += "\x1b[?25h";
  visible_ = true;
  if (shapeEverSet_) output_ += linuxConsole_ ? kLinuxDefaultShape : kDefaultShape;
  terminal_.visibilityKnown = true;
  terminal_.visible = true;
  terminal_.shapeKnown = false;
  handedBack_ = true;
}

// Forgetting the record makes the next present() send visibility and shape again.
void ScreenModel::reapply() {
  terminal_ = TerminalState{};
  enter();
}

void ScreenModel::redraw() {
  output_ += "\x1b[0m\x1b[2J";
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
  output_ += "\x1b[0m\x1b[2J";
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

// The wrap waits for the next byte: at width 80 the 80th byte leaves column_ at 81, and a full
// bottom row scrolls only when more follows.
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

// A full row takes one break, not two: column 81 of row 5 goes to row 6, column 1.
void ScreenModel::lineBreak() {
  wrapModelCursor();
  visible_ = false;
}

void ScreenModel::scrollModel() {
  const auto rowStart = [this](int row) { return cells_.begin() + (row - 1) * width_; };
  // Copying forwards is right for this overlap, since each row moves to a lower address.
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
      output_ += '\a';
      return;
    case 10:
      // Drops a pending wrap, so that the line feed moves down one row only.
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
      // writeByte() hides the cursor; standard output must leave its visibility as it was.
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
  if (handedBack_) return;
  // Hiding comes before the move and showing after it, so the cursor does not appear at a place it
  // is leaving.
  if (!visible_ && (!terminal_.visibilityKnown || terminal_.visible)) {
    output_ += "\x1b[?25l";
    terminal_.visibilityKnown = true;
    terminal_.visible = false;
  }
  placeTerminalCursor(row_, std::min(column_, width_));
  if (!visible_) return;
  if (!terminal_.shapeKnown || terminal_.shape != shape_) {
    output_ += shapeSequence(shape_);
    terminal_.shapeKnown = true;
    terminal_.shape = shape_;
    shapeEverSet_ = true;
  }
  if (!terminal_.visibilityKnown || !terminal_.visible) {
    output_ += "\x1b[?25h";
    terminal_.visibilityKnown = true;
    terminal_.visible = true;
  }
}

std::string ScreenModel::takeOutput() {
  present();
  return std::exchange(output_, std::string());
}

void ScreenModel::placeTerminalCursor(int row, int column) {
  TerminalState& t = terminal_;
  // After a glyph in the last column the recorded column is width_ + 1 and the terminal may be
  // holding a wrap, so only an absolute move is used then.
  const bool settled = t.positionKnown && t.column <= width_;
  if (settled && t.row == row && t.column == column) return;
  if (settled && t.row == row && column == 1) {
    output_ += '\r';
  } else if (settled && t.row == row && column == t.column - 1) {
    output_ += '\b';
  } else if (settled && row == t.row + 1 && row <= height_ - 1 && column == t.column) {
    output_ += '\n';
  } else if (settled && row == t.row + 1 && row <= height_ - 1 && column == 1) {
    output_ += "\r\n";
  } else {
    output_ += "\x1b[";
    // Defaults of 1 are left out: 1, 1 gives ESC [ H, 5, 1 gives ESC [ 5 H, and 1, 9 gives ESC [ 1
    // ; 9 H.
    if (row != 1 || column != 1) appendNumber(output_, row);
    if (column != 1) {
      output_ += ';';
      appendNumber(output_, column);
    }
    output_ += 'H';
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
  output_ += '\n';
}

void ScreenModel::sendGlyph(unsigned char byte) {
  placeTerminalCursor(row_, column_);
  appendGlyph(byte);
  ++terminal_.column;
}

// Control bytes and 127 go out as glyphs too, so that none acts on the terminal and each cell
// advances the cursor by one.
void ScreenModel::appendGlyph(unsigned char byte) {
  if (byte >= 32 && byte <= 126) {
    output_ += static_cast<char>(byte);
  } else {
    output_ += cp437Glyph(byte);
  }
}

std::string_view ScreenModel::shapeSequence(CursorShape shape) const {
  if (linuxConsole_) {
    return shape == CursorShape::kUnderline ? kLinuxUnderlineShape : kLinuxLowerHalfShape;
  }
  return shape == CursorShape::kUnderline ? kUnderlineShape : kLowerHalfShape;
}

}  // namespace quavrix
