// Shows the reply line on the screen while it is typed: from the cursor's
// position when the reading began, continuing on the following rows, with
// only the cells that changed written again.
#ifndef QUAVRIX_APP_LINE_ECHO_H_
#define QUAVRIX_APP_LINE_ECHO_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "app/screen_model.h"

namespace quavrix {

class LineEcho {
 public:
  // A cell of the screen. The row is below 1 for a byte of the line whose
  // row has scrolled off the top.
  struct Place {
    int row;
    int column;
  };

  // REQUIRES: `screen` outlives the echo.
  explicit LineEcho(ScreenModel& screen) : screen_(screen) {}

  // Begins the echo of an empty line at the screen's cursor; from the
  // pending wrap, at column 1 of the next row (scrolling on row H - 1).
  void start();

  // Shows `line` with the cursor at `position`: writes the bytes that differ
  // from what is shown, blanks the cells that a shorter line freed, and puts
  // the cursor on the byte at `position`; a position at the end of a full
  // row is column 1 of the next row. When the line runs below row H - 1, the
  // screen scrolls and the start row moves up with it. Bytes whose rows have
  // scrolled off the top are not shown again; a cursor there stands at
  // row 1, column 1.
  // REQUIRES: position <= line.size().
  void show(std::string_view line, std::size_t position);

  // Completes the echo after Enter: shows `line` with the cursor at
  // `position`, where Enter was pressed, and writes a line break from there,
  // so that the next text starts at column 1 of the row below. When the
  // line ends at column W and Enter is pressed at its end, the cursor
  // already stands at column 1 of the next row, and the break leaves that
  // row empty.
  void finish(std::string_view line, std::size_t position);

  // Returns the cell of byte `offset` of the line (offset == size is where
  // the cursor stands after the last byte). Its row may exceed H - 1 for a
  // byte that the screen has not yet scrolled up to show.
  Place placeOf(std::size_t offset) const;

  // Returns the bytes shown, one per cell from the start place.
  const std::string& shown() const { return shown_; }

 private:
  // Scrolls until the row of `offset` is on the screen. Returns its place.
  Place bringIntoView(std::size_t offset);

  ScreenModel& screen_;
  int startRow_ = 1;
  int startColumn_ = 1;
  std::string shown_;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_LINE_ECHO_H_
