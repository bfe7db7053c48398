/*
 * Lays the reply line out as one run of cells from the starting cell, wrapped at the screen's
 * width, and brings the screen model to match it. start() fixes the origin, and each show() widens
 * the extent, scrolls if needed, redraws and places the cursor. finish() is a last show() followed
 * by a line break.
 */
#include "console/line_echo.h"

#include <algorithm>

namespace quavrix {
namespace {

// Past the end of the line the byte is a blank, which is what clears cells after a deletion.
unsigned char byteOf(std::string_view line, std::size_t offset) {
  return offset < line.size() ? static_cast<unsigned char>(line[offset]) : ' ';
}

}  // namespace

void LineEcho::start(std::size_t extent) {
  if (screen_.pendingWrap()) screen_.lineBreak();
  startRow_ = screen_.cursorRow();
  startColumn_ = screen_.cursorColumn();
  // At least 1, so that extent_ - 1 never wraps below zero.
  extent_ = std::max<std::size_t>(extent, 1);
}

int LineEcho::lineRowOf(std::size_t offset) const {
  const std::size_t cells = static_cast<std::size_t>(startColumn_ - 1) + offset;
  return static_cast<int>(cells / static_cast<std::size_t>(screen_.width()));
}

LineEcho::Place LineEcho::placeOf(std::size_t offset) const {
  const std::size_t width = static_cast<std::size_t>(screen_.width());
  // With width 80 and start column 79, offset 5 is cell 83: one row down, column 4.
  const std::size_t cells = static_cast<std::size_t>(startColumn_ - 1) + offset;
  return Place{startRow_ + static_cast<int>(cells / width), static_cast<int>(cells % width) + 1};
}

bool LineEcho::fits() const {
  return lineRowOf(extent_ - 1) < screen_.height() - 1;
}

int LineEcho::startRowFor(std::size_t position) const {
  const int rows = screen_.height() - 1;
  if (fits()) return std::min(startRow_, rows - lineRowOf(extent_ - 1));
  // With 24 usable rows and the position on line row 30, the result is -6, which puts that row on
  // screen row 24.
  return 1 - std::max(0, lineRowOf(position) - (rows - 1));
}

void LineEcho::put(int row, int column, unsigned char byte) {
  if (screen_.cell(row, column) == byte) return;
  screen_.moveTo(row, column);
  screen_.writeByte(byte);
}

void LineEcho::drawLine(std::string_view line) {
  for (std::size_t offset = 0; offset < extent_; ++offset) {
    const Place place = placeOf(offset);
    if (place.row < 1 || place.row >= screen_.height()) continue;
    put(place.row, place.column, byteOf(line, offset));
  }
}

void LineEcho::drawRows(std::string_view line) {
  const int width = screen_.width();
  for (int row = 1; row < screen_.height(); ++row) {
    for (int column = 1; column <= width; ++column) {
      // Cells before the line's start are blank.
      const long cell = static_cast<long>(row - startRow_) * width + (column - startColumn_);
      put(row, column, byteOf(line, cell < 0 ? line.size() : static_cast<std::size_t>(cell)));
    }
  }
}

void LineEcho::show(std::string_view line, std::size_t position) {
  // The cursor's cell counts too: 80 bytes from column 1 at width 80 need a second row once the
  // position is 80.
  extent_ = std::max({extent_, line.size(), position + 1});
  const int start = startRowFor(position);
  const int up = startRow_ - start;
  // Scrolling by H - 1 rows or more would leave nothing of the echo to keep, so the rows are just
  // drawn anew below.
  if (up > 0 && up < screen_.height() - 1) {
    // Written before the screen scrolls, the bytes move up with it, and the
    // terminal's cursor already stands where the next byte goes: typing at
    // the end of the last row costs a byte and a line feed.
    drawLine(line);
    for (int i = 0; i < up; ++i) screen_.scrollUp();
  }
  startRow_ = start;
  if (fits()) {
    drawLine(line);
  } else {
    drawRows(line);
  }
  const Place cursor = placeOf(position);
  screen_.moveTo(cursor.row, cursor.column);
}

void LineEcho::finish(std::string_view line, std::size_t position) {
  // size() - 1 cannot wrap: a position other than the end means that the line has a byte.
  const std::size_t last = position == line.size() ? position : line.size() - 1;
  show(line, last);
  screen_.lineBreak();
}

}  // namespace quavrix
