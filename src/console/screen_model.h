// The console screen as the program keeps it: W by H cells of bytes, the
// cursor with its pending wrap, and the scrolling rows 1 to H - 1. Every
// operation changes the model first and appends the ECMA-48 bytes that make a
// real terminal (xterm, VTE, tmux, the Linux console; raw mode, OPOST off)
// show the same; the caller takes them with pendingOutput and sends them in
// one write.
#ifndef QUAVRIX_CONSOLE_SCREEN_MODEL_H_
#define QUAVRIX_CONSOLE_SCREEN_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.h"

namespace quavrix {

// The cursor shapes of the dialogue: underline while overwriting, a block
// over the lower half of the cell while inserting.
enum class CursorShape { kUnderline, kLowerHalf };

class ScreenModel {
 public:
  // The bytes the model holds for the terminal at most once it has an
  // overflow: a whole 80 by 25 screen of glyphs fits.
  static constexpr std::size_t kOutputCapacity = 8 * 1024;

  // Where the bytes go that do not fit in the model's buffer.
  class Overflow {
   public:
    virtual void send(std::string_view bytes) = 0;

   protected:
    virtual ~Overflow() = default;
  };

  // The control sequences chosen for the cursor shapes. The PC's hardware
  // cursor blinks, so the blinking DECSCUSR shapes are used: 3 (blinking
  // underline) and 1 (blinking block; xterm-like terminals have no
  // lower-half block). The Linux console has its own sizes, which do include
  // the lower half.
  static constexpr std::string_view kUnderlineShape = "\x1b[3 q";
  static constexpr std::string_view kLowerHalfShape = "\x1b[1 q";
  static constexpr std::string_view kDefaultShape = "\x1b[0 q";
  static constexpr std::string_view kLinuxUnderlineShape = "\x1b[?2c";
  static constexpr std::string_view kLinuxLowerHalfShape = "\x1b[?4c";
  static constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";
  // What enter() resets before it sets the region: G0 to ASCII (ESC ( B),
  // shift in (SI), insert mode off (IRM), origin mode off (DECOM), normal
  // attributes (SGR 0).
  static constexpr std::string_view kResetModes = "\x1b(B\x0f\x1b[4l\x1b[?6l\x1b[0m";
  static constexpr std::string_view kPasteOn = "\x1b[?2004h";
  static constexpr std::string_view kPasteOff = "\x1b[?2004l";
  // The keys of a reading besides pastes, on xterm-like terminals: Ctrl
  // with Enter and other keys told apart (modifyOtherKeys level 1), and
  // Alt as an ESC before the key rather than the eighth bit (mode 1036).
  // The terminal's own setting of 1036 is saved the first time (XTSAVE)
  // and put back (XTRESTORE) each time the reading ends; modifyOtherKeys
  // goes back to the terminal's default.
  static constexpr std::string_view kSaveMetaMode = "\x1b[?1036s";
  static constexpr std::string_view kKeysOn = "\x1b[>4;1m\x1b[?1036h";
  static constexpr std::string_view kKeysOff = "\x1b[>4m\x1b[?1036r";
  // What the console asks the terminal at the start: its cursor shape and
  // scrolling region (DECRQSS), then its device attributes (DA1), which
  // every terminal answers, so that the answers' end is known.
  static constexpr std::string_view kQuestions = "\x1bP$q q\x1b\\\x1bP$qr\x1b\\\x1b[c";

  // A blank screen of `width` columns and `height` rows, cursor at row 1,
  // column 1, hidden, underline shape. Nothing is known of the terminal yet,
  // so the first positioning is absolute. `linuxConsole` selects the Linux
  // console's cursor-shape sequences instead of DECSCUSR.
  // REQUIRES: width >= 1, height >= 3 (a scrolling region needs two rows);
  // smaller values are raised to these.
  ScreenModel(int width, int height, bool linuxConsole = false);

  int width() const { return width_; }
  int height() const { return height_; }

  // Returns the byte in the cell at `row`, `column` (0x20 when blank).
  // REQUIRES: 1 <= row <= height(), 1 <= column <= width().
  unsigned char cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }
  // Returns the width() bytes of `row`. REQUIRES: 1 <= row <= height().
  std::string rowText(int row) const;

  int cursorRow() const { return row_; }
  // Returns the cursor's column: width() + 1 in the pending wrap.
  int cursorColumn() const { return column_; }
  // Returns whether a byte has just been written into column width() and
  // the cursor waits to move to column 1 of the next row with the next byte.
  bool pendingWrap() const { return column_ > width_; }
  bool cursorVisible() const { return visible_; }
  CursorShape cursorShape() const { return shape_; }

  // Takes the terminal over: resets what an earlier program may have left
  // that would garble the dialogue (kResetModes), sets the scrolling region
  // to rows 1 to H - 1 (DECSTBM) and forgets where the terminal's cursor is,
  // except that setting the region homes it. The cursor is placed by the
  // next present().
  void enter();

  // The bytes that hand the terminal back, held in the object itself so
  // that building them never allocates.
  using HandBack = FixedText<96>;

  // Takes the terminal's answer to one of kQuestions (a DECRQSS report,
  // "ESC P 1 $ r" and the setting): the cursor shape or the scrolling
  // region that the hand-back puts back. Anything else changes nothing.
  // REQUIRES: the screen has the size the terminal had when it answered.
  void takeTerminalSetting(std::string_view answer);

  // Returns the bytes that hand the terminal back as the screen stands now:
  // the scrolling region as the terminal told it at the start (else reset,
  // CSI r); the cursor at column 1 of its row when it is in column 1, else
  // at column 1 of the next row (also from the pending wrap), where the
  // shell's prompt should start; the cursor shown; and, if the run set
  // them, the cursor shape the terminal told (else its default) and
  // bracketed paste and the keys of a reading off. Also what a signal
  // handler sends when the program has to end without another word.
  HandBack handBack() const;

  // Hands the terminal back: sends handBack() and moves the model's cursor
  // to where it puts the terminal's. After it present() sends nothing, and
  // the model is not to be written again unless enter() comes first.
  void leave();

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
  // (bracketed paste, CSI ?2004h) and, except on the Linux console, kKeysOn;
  // present() sends the change.
  void setBracketedPaste(bool on) { paste_ = on; }
  bool bracketedPaste() const { return paste_; }

  // Brings the terminal's paste mode and its cursor's position, visibility
  // and shape to the model's, sending only what differs. In the pending
  // wrap the terminal's cursor stands in column W, out of the terminal's
  // own pending wrap.
  void present();

  // From now on the model holds at most kOutputCapacity bytes for the
  // terminal: the bytes it holds go to `overflow` first when more would not
  // fit, so that painting a screen of any size takes no more memory than
  // the buffer taken when the model was made. Without an overflow the bytes
  // gather until they are forgotten. REQUIRES: `overflow` outlives the
  // model.
  void setOverflow(Overflow& overflow) { overflow_ = &overflow; }

  // present(), then returns the bytes for the terminal gathered since they
  // were last forgotten (or last went to the overflow). Valid until the
  // model is next changed.
  std::string_view pendingOutput();
  // Forgets the bytes gathered, keeping the room they took.
  void forgetOutput() { output_.clear(); }
  // pendingOutput(), as a string of its own, and forgets them.
  std::string takeOutput();

 private:
  // What the terminal is known to show. A column of width_ + 1 is the
  // terminal's own pending wrap, which must never remain between writes.
  struct TerminalState {
    bool positionKnown = false;
    int row = 1;
    int column = 1;
    bool visibilityKnown = false;
    bool visible = false;
    bool shapeKnown = false;
    CursorShape shape = CursorShape::kUnderline;
    bool pasteKnown = false;
    bool paste = false;
  };

  unsigned char& cellAt(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }
  // Appends bytes for the terminal; none while a resize is laid out.
  void send(std::string_view bytes);
  void send(char byte) { send(std::string_view(&byte, 1)); }
  void sendNumber(int value);
  // Erases the terminal and writes every non-blank cell of rows 1 to H - 1.
  void redraw();
  void scrollModel();
  // Appends what brings the terminal's cursor to `row`, `column`, out of
  // its pending wrap: nothing, CR, LF, CR LF, BS or CUP, the shortest.
  void placeTerminalCursor(int row, int column);
  // Sends LF on row H - 1 so that the terminal scrolls its region.
  void scrollTerminal();
  // Sends the glyph of `byte` into the cell at the model's cursor.
  void sendGlyph(unsigned char byte);
  // Appends the glyph of `byte`: bytes 32 to 126 as themselves, every other
  // byte as its code page 437 glyph in UTF-8.
  void appendGlyph(unsigned char byte);
  // The model's cursor wraps from the pending wrap to the next row.
  void wrapModelCursor();
  std::string_view shapeSequence(CursorShape shape) const;
  // Returns the row that the shell's prompt should start on.
  int handBackRow() const;

  int width_;
  int height_;
  bool linuxConsole_;
  std::vector<unsigned char> cells_;
  int row_ = 1;
  int column_ = 1;
  bool visible_ = false;
  CursorShape shape_ = CursorShape::kUnderline;
  bool shapeEverSet_ = false;
  bool paste_ = false;
  bool pasteEverSet_ = false;
  int foundShape_ = -1;  // DECSCUSR's parameter as the terminal told it
  int foundTop_ = 0;     // the scrolling region as told, when not the whole screen
  int foundBottom_ = 0;
  bool handedBack_ = false;
  bool layingOut_ = false;
  TerminalState terminal_;
  std::string output_;  // kOutputCapacity reserved
  Overflow* overflow_ = nullptr;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_SCREEN_MODEL_H_
