// For tests and fuzz targets only: a tiny terminal that interprets the
// ECMA-48 bytes a ScreenModel sends (CUP, ED 2, DECSTBM, LF, CR and BS, SGR 0,
// DECTCEM, DECSCUSR, the Linux console's cursor sizes, bracketed paste,
// modifyOtherKeys and Alt's mode 1036, kitty's keyboard protocol (its
// question, push and pop), the questions DECRQSS, XTQMODKEYS, DECRQM and
// DA1, the resets of G0, shift, IRM and DECOM, the bell, UTF-8 glyphs), so
// that what a terminal would show can be compared with the model. It is
// strict where the model promises something: anything else, a raw control
// byte, a glyph on row H or written while a mode that garbles it is on, or
// leaning on the terminal's own pending wrap is an error.
#ifndef QUAVRIX_TESTING_ECMA48_TEST_TERMINAL_H_
#define QUAVRIX_TESTING_ECMA48_TEST_TERMINAL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "platform/cp437.h"

namespace quavrix {

class Ecma48TestTerminal {
 public:
  // The modes an earlier program may have left on.
  struct Garbled {
    bool lineDrawing = false;  // G0 is the DEC line-drawing set
    bool shiftedOut = false;   // G1 is in use (SO)
    bool insert = false;       // IRM
    bool origin = false;       // DECOM
  };

  // The terminal starts blank, cursor visible at row 1, column 1, no
  // scrolling region, with some shape of its own, in the modes `garbled`.
  Ecma48TestTerminal(int width, int height) : Ecma48TestTerminal(width, height, Garbled{}) {}
  Ecma48TestTerminal(int width, int height, Garbled garbled)
      : width_(width),
        height_(height),
        bottom_(height),
        cells_(static_cast<std::size_t>(width * height), kBlank),
        garbled_(garbled) {}

  // Leaves the terminal as a resize may: every cell some glyph, the cursor
  // somewhere, no scrolling region.
  void scribble() {
    for (Packed& cell : cells_) cell = '#';
    row_ = height_;
    column_ = 1;
    top_ = 1;
    bottom_ = height_;
    wrapPending_ = false;
  }

  // Interprets `bytes`, one whole output of the model.
  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && error_.empty()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = controlSequence(bytes, i);
      } else if (b < 0x20 || b == 0x7f) {
        control(b);
        ++i;
      } else {
        std::size_t length = 1;
        if (b >= 0xf0) {
          length = 4;
        } else if (b >= 0xe0) {
          length = 3;
        } else if (b >= 0xc0) {
          length = 2;
        } else if (b >= 0x80) {
          fail("stray UTF-8 continuation byte");
          return;
        }
        if (i + length > bytes.size()) {
          fail("UTF-8 glyph cut off");
          return;
        }
        glyph(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // Returns "" when the terminal shows what `model` holds: every cell's
  // glyph, the cursor (in column W for the pending wrap, and never in the
  // terminal's own pending wrap), its visibility and, while visible, its
  // shape; otherwise the first difference or the first error.
  std::string differenceFrom(const ScreenModel& model, bool linuxConsole) const {
    if (!error_.empty()) return error_;
    for (int row = 1; row <= height_; ++row) {
      for (int column = 1; column <= width_; ++column) {
        const Packed shown = cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
        if (shown != packedGlyphs()[model.cell(row, column)]) {
          return "cell " + std::to_string(row) + "," + std::to_string(column) + ": terminal '" +
                 unpack(shown) + "', model '" + glyphOf(model.cell(row, column)) + "'";
        }
      }
    }
    if (wrapPending_) return "terminal left in its own pending wrap";
    const int modelColumn = model.pendingWrap() ? model.width() : model.cursorColumn();
    if (row_ != model.cursorRow() || column_ != modelColumn) {
      return "cursor: terminal " + std::to_string(row_) + "," + std::to_string(column_) +
             ", model " + std::to_string(model.cursorRow()) + "," + std::to_string(modelColumn);
    }
    if (visible_ != model.cursorVisible()) return "cursor visibility differs";
    if (visible_) {
      const bool underline = model.cursorShape() == CursorShape::kUnderline;
      const std::string_view expected =
          linuxConsole
              ? (underline ? ScreenEncoder::kLinuxUnderlineShape
                           : ScreenEncoder::kLinuxLowerHalfShape)
              : (underline ? ScreenEncoder::kUnderlineShape : ScreenEncoder::kLowerHalfShape);
      if (shape_ != expected) return "cursor shape differs";
    }
    if (top_ != 1 || bottom_ != height_ - 1) return "scrolling region is not rows 1 to H - 1";
    if (paste_ != model.bracketedPaste()) return "bracketed paste differs";
    if (!linuxConsole && modifyOtherKeys_ != model.bracketedPaste()) {
      return "modifyOtherKeys differs from the reading's";
    }
    return "";
  }

  static std::string glyphOf(unsigned char byte) {
    if (byte >= 32 && byte <= 126) return std::string(1, static_cast<char>(byte));
    return std::string(cp437Glyph(byte));
  }

  std::string cellAt(int row, int column) const {
    return unpack(cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))]);
  }
  // Returns the glyphs of `row`, trailing blanks removed.
  std::string rowText(int row) const {
    std::string text;
    for (int column = 1; column <= width_; ++column) text += cellAt(row, column);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool visible() const { return visible_; }
  const std::string& shape() const { return shape_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  int bells() const { return bells_; }
  bool bracketedPaste() const { return paste_; }
  // Whether Ctrl with other keys is told apart (modifyOtherKeys level 1),
  // and whether Alt comes as ESC before the key (mode 1036).
  bool modifyOtherKeys() const { return modifyOtherKeys_; }
  bool metaSendsEscape() const { return metaSendsEscape_; }
  // How many settings of kitty's keyboard protocol are pushed (CSI > f u)
  // and not yet popped (CSI < u); below 0 when more were popped.
  int keyProtocolPushes() const { return keyProtocolPushes_; }
  // The questions asked of the terminal: DECRQSS strings, the
  // modifyOtherKeys level, DECRQM and DA1.
  int questions() const { return questions_; }
  const std::string& error() const { return error_; }

 private:
  // A glyph's UTF-8 bytes packed into a number, so that comparing a whole
  // screen costs a compare a cell.
  using Packed = std::uint32_t;
  static constexpr Packed kBlank = ' ';

  static Packed pack(std::string_view text) {
    Packed packed = 0;
    for (const char c : text) packed = (packed << 8) | static_cast<unsigned char>(c);
    return packed;
  }
  static std::string unpack(Packed packed) {
    std::string text;
    for (; packed != 0; packed >>= 8) text.insert(text.begin(), static_cast<char>(packed & 0xFF));
    return text;
  }
  static const std::array<Packed, 256>& packedGlyphs() {
    static const std::array<Packed, 256> glyphs = [] {
      std::array<Packed, 256> all{};
      for (std::size_t byte = 0; byte < all.size(); ++byte) {
        all[byte] = pack(glyphOf(static_cast<unsigned char>(byte)));
      }
      return all;
    }();
    return glyphs;
  }

  Packed& cellRef(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }

  void fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  void control(unsigned char b) {
    if (b == 0x07) {
      ++bells_;
      return;
    }
    if (b == 0x0f) {
      garbled_.shiftedOut = false;
      return;
    }
    if (b != 0x08 && b != 0x0a && b != 0x0d) {
      fail("raw control byte " + std::to_string(b));
      return;
    }
    if (wrapPending_) {
      fail("control byte " + std::to_string(b) + " in the terminal's pending wrap");
      return;
    }
    if (b == 0x08) {
      if (column_ > 1) --column_;
    } else if (b == 0x0d) {
      column_ = 1;
    } else if (row_ == bottom_) {
      scrollRegion();
    } else if (row_ < height_) {
      ++row_;
    }
  }

  void scrollRegion() {
    for (int row = top_; row < bottom_; ++row) {
      for (int column = 1; column <= width_; ++column) {
        cellRef(row, column) = cellRef(row + 1, column);
      }
    }
    for (int column = 1; column <= width_; ++column) cellRef(bottom_, column) = kBlank;
  }

  void glyph(std::string_view text) {
    if (wrapPending_) {
      fail("glyph written in the terminal's pending wrap (relies on autowrap)");
      return;
    }
    if (row_ == height_) {
      fail("glyph written on row H");
      return;
    }
    if (garbled_.lineDrawing || garbled_.shiftedOut || garbled_.insert || garbled_.origin) {
      fail("glyph written while a mode that garbles it is on");
      return;
    }
    cellRef(row_, column_) = pack(text);
    if (column_ == width_) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  // Interprets the control sequence at bytes[start], ESC. Returns the
  // index after it.
  std::size_t controlSequence(std::string_view bytes, std::size_t start) {
    std::size_t i = start + 1;
    if (i + 1 < bytes.size() && bytes[i] == '(' && bytes[i + 1] == 'B') {
      garbled_.lineDrawing = false;
      return i + 2;
    }
    if (i < bytes.size() && bytes[i] == 'P') {
      // A question to the terminal (DECRQSS), which shows nothing.
      const std::size_t end = bytes.find("\x1b\\", i);
      if (end == std::string_view::npos) {
        fail("device control string cut off");
        return bytes.size();
      }
      ++questions_;
      return end + 2;
    }
    if (i >= bytes.size() || bytes[i] != '[') {
      fail("ESC not followed by [");
      return bytes.size();
    }
    ++i;
    bool privateMarker = false;
    bool greaterMarker = false;
    bool lessMarker = false;
    if (i < bytes.size() && bytes[i] == '<') {
      lessMarker = true;
      ++i;
    } else if (i < bytes.size() && bytes[i] == '?') {
      privateMarker = true;
      ++i;
    } else if (i < bytes.size() && bytes[i] == '>') {
      greaterMarker = true;
      ++i;
    }
    std::vector<int> params;
    std::string current;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else {
        current += bytes[i];
      }
      ++i;
    }
    if (!current.empty() || !params.empty()) {
      params.push_back(current.empty() ? 0 : std::stoi(current));
    }
    bool spaceIntermediate = false;
    bool dollarIntermediate = false;
    if (i < bytes.size() && bytes[i] == ' ') {
      spaceIntermediate = true;
      ++i;
    } else if (i < bytes.size() && bytes[i] == '$') {
      dollarIntermediate = true;
      ++i;
    }
    if (i >= bytes.size()) {
      fail("control sequence cut off");
      return bytes.size();
    }
    const char final = bytes[i];
    const std::string text(bytes.substr(start, i + 1 - start));
    const auto param = [&params](std::size_t n, int fallback) {
      return n < params.size() && params[n] != 0 ? params[n] : fallback;
    };
    if (lessMarker) {
      if (final != 'u' || !params.empty()) fail("unexpected " + text);
      --keyProtocolPushes_;
    } else if (privateMarker && final == 'u' && params.empty()) {
      ++questions_;  // the keyboard protocol's flags asked for
    } else if (greaterMarker) {
      // modifyOtherKeys: level 1 set, or back to the terminal's default.
      if (final == 'u' && params == std::vector<int>{1}) {
        ++keyProtocolPushes_;
      } else if (final == 'm' && params == std::vector<int>{4, 1}) {
        modifyOtherKeys_ = true;
      } else if (final == 'm' && (params == std::vector<int>{4} ||
                                  (params.size() == 2 && params[0] == 4 && params[1] != 1))) {
        modifyOtherKeys_ = false;  // the terminal's default, or the level it told
      } else {
        fail("unexpected " + text);
      }
    } else if (!privateMarker && final == 'c' && params.empty()) {
      ++questions_;  // the device attributes asked for
    } else if (privateMarker &&
               ((final == 'm' && params == std::vector<int>{4}) ||
                (dollarIntermediate && final == 'p' && params == std::vector<int>{25}))) {
      ++questions_;  // the modifyOtherKeys level or the cursor's visibility asked for
    } else if (privateMarker && params == std::vector<int>{1036} &&
               (final == 'h' || final == 's' || final == 'r')) {
      if (final == 's') savedMeta_ = metaSendsEscape_;
      if (final == 'r') metaSendsEscape_ = savedMeta_;
      if (final == 'h') metaSendsEscape_ = true;
    } else if (spaceIntermediate) {
      if (final != 'q' || privateMarker || params.size() != 1) fail("unexpected " + text);
      shape_ = text;
    } else if (privateMarker) {
      if (final == 'h' && params == std::vector<int>{25}) {
        visible_ = true;
      } else if (final == 'l' && params == std::vector<int>{25}) {
        visible_ = false;
      } else if ((final == 'h' || final == 'l') && params == std::vector<int>{2004}) {
        paste_ = final == 'h';
      } else if (final == 'l' && params == std::vector<int>{6}) {
        garbled_.origin = false;
      } else if (final == 'c' && params.size() == 1) {
        shape_ = text;
      } else {
        fail("unexpected " + text);
      }
    } else if (final == 'l' && params == std::vector<int>{4}) {
      garbled_.insert = false;
    } else if (final == 'H') {
      const int row = param(0, 1);
      const int column = param(1, 1);
      if (params.size() > 2 || row > height_ || column > width_) fail("bad CUP " + text);
      row_ = row;
      column_ = column;
      wrapPending_ = false;
    } else if (final == 'J') {
      if (params != std::vector<int>{2}) fail("unexpected " + text);
      for (Packed& cell : cells_) cell = kBlank;
    } else if (final == 'm') {
      if (!(params.empty() || params == std::vector<int>{0})) fail("unexpected " + text);
    } else if (final == 'r') {
      if (params.empty()) {
        top_ = 1;
        bottom_ = height_;
      } else if (params.size() == 2 && params[0] >= 1 && params[0] < params[1] &&
                 params[1] <= height_) {
        top_ = params[0];
        bottom_ = params[1];
      } else {
        fail("bad DECSTBM " + text);
      }
      row_ = 1;
      column_ = 1;
      wrapPending_ = false;
    } else {
      fail("unexpected " + text);
    }
    return i + 1;
  }

  int width_;
  int height_;
  int top_ = 1;
  int bottom_;
  std::vector<Packed> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  bool visible_ = true;
  std::string shape_ = "terminal's own";
  int bells_ = 0;
  bool paste_ = false;
  int questions_ = 0;
  bool modifyOtherKeys_ = false;
  bool metaSendsEscape_ = false;  // as the terminal's own setting has it
  int keyProtocolPushes_ = 0;
  bool savedMeta_ = false;
  Garbled garbled_;
  std::string error_;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_ECMA48_TEST_TERMINAL_H_
