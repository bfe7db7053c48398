// The console screen as the program keeps it: W by H cells of bytes, the
// cursor with its pending wrap, the scrolling rows 1 to H - 1, and whether
// the terminal is to mark pastes. Every operation changes the model and tells
// its ScreenEncoder, which gathers the bytes that make a real terminal show
// the same; the caller takes them with pendingOutput and sends them in one
// write.
#ifndef QUAVRIX_CONSOLE_SCREEN_MODEL_H_
#define QUAVRIX_CONSOLE_SCREEN_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_encoder.h"

namespace quavrix {

class ScreenModel {
 public:
  // What a cell holds when nothing was written into it.
  static constexpr unsigned char kBlank = 0x20;

  // A blank screen of `width` columns and `height` rows, cursor at row 1,
  // column 1, hidden, underline shape. Nothing is known of the terminal yet,
  // so the first positioning is absolute. `linuxConsole` selects the Linux
  // console's cursor-shape sequences instead of DECSCUSR.
  // REQUIRES: width >= 1, height >= 3 (a scrolling region needs two rows);
  // smaller values are raised to these.
  ScreenModel(int width, int height, bool linuxConsole = false);

  // The bytes for the terminal, gathered as the model changes.
  ScreenEncoder& encoder() { return encoder_; }

  int width() const { return width_; }
  int height() const { return height_; }

  // Returns the byte in the cell at `row`, `column` (0x20 when blank).
  // REQUIRES: 1 <= row <= height(), 1 <= column <= width().
  unsigned char cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }
  // Returns the width() bytes of `row`. REQUIRES: 1 <= row <= height().
  std::string rowTextForTesting(int row) const;

  int cursorRow() const { return row_; }
  // Returns the cursor's column: width() + 1 in the pending wrap.
  int cursorColumn() const { return column_; }
  // Returns whether a byte has just been written into column width() and
  // the cursor waits to move to column 1 of the next row with the next byte.
  bool pendingWrap() const { return column_ > width_; }
  bool cursorVisible() const { return visible_; }
  CursorShape cursorShape() const { return shape_; }

  // Takes the terminal over: resets what an earlier program may have left
  // that would garble the dialogue (terminal_controls::kResetModes), sets the scrolling region
  // to rows 1 to H - 1 (DECSTBM) and forgets where the terminal's cursor is,
  // except that setting the region homes it. The cursor is placed by the
  // next present().
  void enter();

  // Takes the terminal's answer to one of terminal_controls::kStartQuestions
  // (a DECRQSS report, "ESC P 1 $ r" and the setting, or the modifyOtherKeys
  // or DECRQM report): the cursor shape, the scrolling region, the
  // modifyOtherKeys level or the cursor's visibility that the hand-back puts
  // back; or the flags of kitty's keyboard protocol (CSI ? flags u), which
  // the keys of a reading then use. Anything else changes nothing.
  // REQUIRES: the screen has the size the terminal had when it answered.
  void takeTerminalSetting(std::string_view answer) {
    encoder_.takeTerminalSetting(answer, height_);
  }

  // Returns the bytes that hand the terminal back as the screen stands now:
  // the scrolling region as the terminal told it at the start (else reset,
  // CSI r); the cursor at column 1 of its row when it is in column 1, else
  // at column 1 of the next row (also from the pending wrap), where the
  // shell's prompt should start; the cursor shown, or hidden when the
  // terminal told it was; and, if the run set them, the cursor shape the
  // terminal told (else its default), bracketed paste off and the keys of
  // a reading as they were (modifyOtherKeys at the level told). Also what a signal
  // handler sends when the program has to end without another word.
  ScreenEncoder::HandBack handBackBytes() const { return encoder_.handBackBytes(*this); }
  // Returns the row that the shell's prompt should start on.
  int handBackRow() const;

  // Hands the terminal back: sends handBackBytes() and moves the model's
  // cursor to where it puts the terminal's. After it present() sends
  // nothing, and the model is not to be written again unless enter() comes
  // first.
  void handBack();

  // Gives the screen a new size: every cell blank, the cursor at row 1,
  // column 1 (its visibility and shape stay). Sends nothing until
  // repaint(): the dialogue is to be written on the new screen first.
  // Sizes below 1 by 3 are raised to it, as in the constructor. Returns
  // false, the model unchanged, when a larger screen's cells cannot be had;
  // a screen no larger than the largest one before takes no memory.
  [[nodiscard]] bool resize(int width, int height);

  // Paints the whole terminal from the model, for a terminal whose size or
  // contents changed or whose state was lost (a resize, a stop): takes it
  // over again as enter() does, erases it and writes every non-blank cell of
  // rows 1 to H - 1; the next present() sets the cursor's position,
  // visibility and shape and the paste mode again. Ends what resize() began.
  void repaint();

  // Blanks all H rows, row H included, in the normal colours (SGR 0, ED 2)
  // and puts the cursor at row 1, column 1, hidden.
  void clear();

  // Writes `byte` at the cursor as a byte of the dialogue's text: from the
  // pending wrap the cursor first moves to column 1 of the next row (as
  // lineBreak() does); the cursor then moves one column right, into the
  // pending wrap after column W. The terminal shows bytes 32 to 126 as
  // themselves and every other byte as its code page 437 glyph, so no byte
  // ever reaches the terminal raw. Hides the cursor.
  void writeByte(unsigned char byte);
  // writeByte for each byte of `text`.
  void writeText(std::string_view text);

  // Moves the cursor to column 1 of the next row; from the pending wrap down
  // one row only. On row H - 1, rows 1 to H - 1 scroll up instead: their top
  // row is gone, row H - 1 becomes blank and the cursor goes to its column 1.
  // Hides the cursor.
  void lineBreak();

  // Scrolls rows 1 to H - 1 up by one row; row H - 1 becomes blank. The
  // cursor keeps its row and column.
  void scrollUp();

  // Takes a byte that goes to standard output while standard output is this
  // terminal, and moves the model's cursor as it moves the terminal's: 13
  // to column 1 of the same row; 10 down one row, keeping its column (from
  // the pending wrap, column W), scrolling rows 1 to H - 1 on row H - 1;
  // 7 rings the bell (the byte 7 is sent, nothing moves); every other byte
  // is written as writeByte() writes it. The cursor's visibility stays.
  void writeStandardOutputByte(unsigned char byte);

  // Puts the cursor at `row`, `column`, out of any pending wrap. A row
  // outside 1 to H - 1 or a column outside 1 to W is brought to the nearest
  // one: the cursor never stands on row H.
  void moveTo(int row, int column);

  // Shows the cursor in `shape` (while a key is awaited).
  void showCursor(CursorShape shape) {
    visible_ = true;
    shape_ = shape;
  }
  // Hides the cursor.
  void hideCursor() { visible_ = false; }

  // Asks the terminal for the keys of a reading or no longer: marked pastes
  // (bracketed paste, CSI ?2004h) and, except on the Linux console,
  // ScreenEncoder::kKeysOn;
  // present() sends the change.
  void setBracketedPaste(bool on) { paste_ = on; }
  bool bracketedPaste() const { return paste_; }

  // Brings the terminal's paste mode and its cursor's position, visibility
  // and shape to the model's, sending only what differs. In the pending
  // wrap the terminal's cursor stands in column W, out of the terminal's
  // own pending wrap.
  void present() { encoder_.present(*this); }

  // present(), then returns the bytes for the terminal gathered since they
  // were last forgotten (or last went to the encoder's overflow). Valid
  // until the model is next changed.
  std::string_view pendingOutput();
  // pendingOutput(), as a string of its own, and forgets them.
  std::string takeOutputForTesting();

 private:
  unsigned char& cellAt(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }
  void scrollModel();
  // The model's cursor wraps from the pending wrap to the next row.
  void wrapModelCursor();

  int width_;
  int height_;
  std::vector<unsigned char> cells_;
  int row_ = 1;
  int column_ = 1;
  bool visible_ = false;
  CursorShape shape_ = CursorShape::kUnderline;
  bool paste_ = false;
  ScreenEncoder encoder_;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_SCREEN_MODEL_H_
