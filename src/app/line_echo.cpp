/*
 * Compares the wanted line with shown_, the copy of what was last written, and rewrites the cells
 * that differ. Offsets become cells by arithmetic from the start place, which start() must set
 * first. Scrolling moves that place up, so a Place computed earlier goes stale.
 */
#include "app/line_echo.h"

#include <algorithm>

namespace quavrix {

void LineEcho::start() {
  if (screen_.pendingWrap()) screen_.lineBreak();
  startRow_ = screen_.cursorRow();
  startColumn_ = screen_.cursorColumn();
  shown_.clear();
}

LineEcho::Place LineEcho::placeOf(std::size_t offset) const {
  const std::size_t width = static_cast<std::size_t>(screen_.width());
  // At width 80 and start column 79, offset 3 gives 81 cells: one row down, column 2.
  const std::size_t cells = static_cast<std::size_t>(startColumn_ - 1) + offset;
  return Place{startRow_ + static_cast<int>(cells / width), static_cast<int>(cells % width) + 1};
}

LineEcho::Place LineEcho::bringIntoView(std::size_t offset) {
  Place place = placeOf(offset);
  while (place.row > screen_.height() - 1) {
    screen_.scrollUp();
    --startRow_;
    --place.row;
  }
  return place;
}

void LineEcho::show(std::string_view line, std::size_t position) {
  const std::size_t cells = std::max(line.size(), shown_.size());
  for (std::size_t i = 0; i < cells; ++i) {
    const char wanted = i < line.size() ? line[i] : ' ';
    if (i < shown_.size() && shown_[i] == wanted) continue;
    const Place place = bringIntoView(i);
    if (place.row < 1) continue;
    screen_.moveTo(place.row, place.column);
    screen_.writeByte(static_cast<unsigned char>(wanted));
  }
  shown_.assign(line);
  // A position just past a full bottom row scrolls here, though no byte was written there.
  const Place cursor = bringIntoView(position);
  if (cursor.row < 1) {
    screen_.moveTo(1, 1);
  } else {
    screen_.moveTo(cursor.row, cursor.column);
  }
}

void LineEcho::finish(std::string_view line, std::size_t position) {
  show(line, position);
  screen_.lineBreak();
}

}  // namespace quavrix
