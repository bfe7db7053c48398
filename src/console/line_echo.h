// Shows the reply line on the screen while it is typed: from the cursor's
// position when the reading began, continuing on the following rows, with
// only the cells that differ from the screen written again. What it shows
// depends only on where it began, how far the line ever reached, the line
// and the editing position, never on the keys that led there, so that the
// echo of the same keys can be laid out again on a screen of another size.
#ifndef QUAVRIX_CONSOLE_LINE_ECHO_H_
#define QUAVRIX_CONSOLE_LINE_ECHO_H_

#include <cstddef>
#include <string_view>

#include "console/screen_model.h"

namespace quavrix {

class LineEcho {
 public:
  // A cell of the screen. The row lies outside 1 to H - 1 for a byte of the
  // line that is not shown.
  struct Place {
    int row;
    int column;
  };

  // REQUIRES: `screen` outlives the echo.
  explicit LineEcho(ScreenModel& screen) : screen_(screen) {}

  // Begins the echo of an empty line at the screen's cursor; from the
  // pending wrap, at column 1 of the next row (scrolling on row H - 1).
  // `extent` is how many cells an earlier echo of the same line took (see
  // extent()), when the echo is laid out again.
  void start(std::size_t extent = 1);

  // Shows `line` with the cursor on the cell of the byte at `position`; a
  // position at the end of a full row is column 1 of the next row. The cells
  // of the line that the line no longer reaches are blank.
  // While the cells the line ever took fit on rows 1 to H - 1, the screen
  // scrolls up as far as they need (never back down) and all of them are
  // shown. Beyond that the echo takes all of rows 1 to H - 1 and shows the
  // rows of the line around the editing position: from the line's first row
  // while the position's row is among the first H - 1, else with the
  // position's row on row H - 1.
  // REQUIRES: position <= line.size().
  void show(std::string_view line, std::size_t position);

  // Completes the echo after Enter, pressed at `position`: shows `line` to
  // its end and writes a line break below the last row that holds a byte of
  // it, so that the next text starts at column 1 of the row below the whole
  // line. When Enter is pressed at the end of a line that ends at column W,
  // the cursor already stands at column 1 of the next row, and the break
  // leaves that row empty.
  void finish(std::string_view line, std::size_t position);

  // Returns how many cells the line has taken from its start: the most over
  // every show() of the line's length or the position plus one.
  std::size_t extent() const { return extent_; }

  // Returns the cell of byte `offset` of the line as the screen stands.
  Place placeOf(std::size_t offset) const;

 private:
  // Returns the row of the line (0 for the first) that holds `offset`.
  int lineRowOf(std::size_t offset) const;
  // Returns whether the cells the line ever took fit on rows 1 to H - 1.
  bool fits() const;
  // Returns the screen row that the line's first row is to stand on for the
  // cursor at `position`; 0 or less when the first rows are not shown.
  int startRowFor(std::size_t position) const;
  // Writes `byte` into the cell at `row`, `column` if it holds another.
  void put(int row, int column, unsigned char byte);
  // Writes the line's cells that are on rows 1 to H - 1.
  void drawLine(std::string_view line);
  // Writes every cell of rows 1 to H - 1 as the line's, for an echo that
  // takes them all.
  void drawRows(std::string_view line);

  ScreenModel& screen_;
  int startRow_ = 1;
  int startColumn_ = 1;
  std::size_t extent_ = 1;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_LINE_ECHO_H_
