// For tests only: a tiny terminal that interprets what the live player
// sends (CUP, ED 2, EL, SGR 0, 1 and 7, DECSTBM of the whole screen, the
// alternate screen, DECTCEM, the resets of G0, shift, IRM and DECOM, UTF-8
// glyphs) and keeps each cell's glyph and whether it is shown reversed. It is
// strict: any other byte or sequence, a glyph past the last column or in the
// screen's last cell, or written while a mode that garbles it is on, is an
// error.
#ifndef QUAVRIX_TESTING_PLAYER_TEST_TERMINAL_H_
#define QUAVRIX_TESTING_PLAYER_TEST_TERMINAL_H_

#include <string>
#include <string_view>
#include <vector>

namespace quavrix {

class PlayerTestTerminal {
 public:
  // The modes an earlier program may have left on.
  struct Garbled {
    bool lineDrawing = false;  // G0 is the DEC line-drawing set
    bool shiftedOut = false;   // G1 is in use (SO)
    bool insert = false;       // IRM
    bool origin = false;       // DECOM
  };

  PlayerTestTerminal(int width, int height) : PlayerTestTerminal(width, height, Garbled{}) {}
  PlayerTestTerminal(int width, int height, Garbled garbled);

  // Fills every cell with '#', as a terminal may look after a resize.
  void scribble();
  // Interprets `bytes`.
  void feed(std::string_view bytes);

  // Returns the rows as text, trailing blanks removed.
  std::vector<std::string> rows() const;
  // Returns the text of the reversed cells of row `row` (from 0).
  std::string reversed(int row) const;
  bool alternateScreen() const { return alternate_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Returns the cursor's row and column, from 0.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Returns what went wrong, or "" when every byte was understood.
  const std::string& error() const { return error_; }

 private:
  struct Cell {
    std::string glyph = " ";
    bool reversed = false;
  };
  Cell& at(int row, int column) { return cells_[static_cast<std::size_t>(row * width_ + column)]; }
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * width_ + column)];
  }
  std::size_t sequence(std::string_view bytes, std::size_t i);
  void fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  int width_;
  int height_;
  std::vector<Cell> cells_;
  int row_ = 0;
  int column_ = 0;
  bool reversed_ = false;
  bool alternate_ = false;
  bool cursorVisible_ = true;
  Garbled garbled_;
  std::string error_;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_PLAYER_TEST_TERMINAL_H_
