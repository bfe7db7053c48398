/*
 * Plays terminal output onto a grid of cells, so that a test can look at the screen it would
 * leave. feed() walks the bytes, stores one glyph per cell and hands each escape to sequence(),
 * which changes the cursor, the attributes or the modes and returns the index to go on from.
 * Trouble goes through fail(), which keeps the first message; from then on feed() takes no more
 * bytes, in later calls too.
 */
#include "testing/player_test_terminal.h"

#include <cstdlib>

namespace quavrix {

PlayerTestTerminal::PlayerTestTerminal(int width, int height, Garbled garbled)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width * height)),
      garbled_(garbled) {}

void PlayerTestTerminal::scribble() {
  for (Cell& cell : cells_) cell = Cell{"#", false};
}

// Nothing partial is kept between calls: a chunk that ends inside a glyph or an escape sequence is
// an error, so callers must pass whole ones.
void PlayerTestTerminal::feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && error_.empty()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      i = sequence(bytes, i);
      continue;
    }
    if (b == 0x0f) {
      garbled_.shiftedOut = false;
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      fail("raw control byte " + std::to_string(b));
      return;
    }
    if (garbled_.lineDrawing || garbled_.shiftedOut || garbled_.insert) {
      fail("glyph written in a mode left on by an earlier program");
      return;
    }
    // The lead byte gives the length: 0xe2 starts a glyph of 3 bytes. Whatever its length, a glyph
    // takes one cell.
    const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if ((b & 0xc0) == 0x80 || i + length > bytes.size()) {
      fail("broken UTF-8");
      return;
    }
    // After a row's last glyph column_ rests at width_, since nothing wraps; only a further glyph
    // there is an error.
    if (column_ >= width_) {
      fail("glyph past the last column of row " + std::to_string(row_ + 1));
      return;
    }
    if (row_ == height_ - 1 && column_ == width_ - 1) {
      fail("glyph in the screen's last cell");
      return;
    }
    at(row_, column_) = Cell{std::string(bytes.substr(i, length)), reversed_};
    ++column_;
    i += length;
  }
}

std::size_t PlayerTestTerminal::sequence(std::string_view bytes, std::size_t i) {
  if (bytes.substr(i, 3) == "\x1b(B") {
    garbled_.lineDrawing = false;
    return i + 3;
  }
  if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
    fail("escape without [");
    return bytes.size();
  }
  std::size_t end = i + 2;
  while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x30 &&
         static_cast<unsigned char>(bytes[end]) <= 0x3f) {
    ++end;
  }
  if (end >= bytes.size()) {
    fail("control sequence cut off");
    return bytes.size();
  }
  const std::string parameters(bytes.substr(i + 2, end - i - 2));
  const char final = bytes[end];
  // atoi stops at the semicolon, so "5;10" puts the cursor at row 4, column 9, counted from 0.
  // Without parameters it goes to 0, 0.
  const auto number = [&](std::size_t at) { return std::atoi(parameters.c_str() + at); };
  if (final == 'H') {
    if (garbled_.origin) fail("cursor placed in origin mode");
    const std::size_t semicolon = parameters.find(';');
    row_ = parameters.empty() ? 0 : number(0) - 1;
    column_ = semicolon == std::string::npos ? 0 : number(semicolon + 1) - 1;
    // The bad position stays in row_ and column_, but the recorded error keeps feed() from
    // indexing the grid with it.
    if (row_ < 0 || row_ >= height_ || column_ < 0 || column_ >= width_) {
      fail("cursor moved off the screen: " + parameters);
    }
  } else if (final == 'J' && parameters == "2") {
    for (Cell& cell : cells_) cell = Cell{};
  } else if (final == 'K' && parameters.empty()) {
    // Erased cells lose their reversal too, even while reversed_ is on; the cursor stays put.
    for (int c = column_; c < width_; ++c) at(row_, c) = Cell{};
  } else if (final == 'm') {
    if (parameters.empty() || parameters == "0") {
      reversed_ = false;
    } else if (parameters == "7") {
      reversed_ = true;
    } else if (parameters != "1") {
      fail("attribute " + parameters);
    }
  } else if ((final == 'h' || final == 'l') && parameters == "?1049") {
    alternate_ = final == 'h';
  } else if ((final == 'h' || final == 'l') && parameters == "?25") {
    cursorVisible_ = final == 'h';
  } else if (final == 'l' && parameters == "4") {
    garbled_.insert = false;
  } else if (final == 'l' && parameters == "?6") {
    garbled_.origin = false;
    row_ = column_ = 0;
  } else if (final == 'r' && parameters.empty()) {
    row_ = column_ = 0;
  } else {
    fail("sequence " + parameters + final);
  }
  return end + 1;
}

std::vector<std::string> PlayerTestTerminal::rows() const {
  std::vector<std::string> result;
  for (int r = 0; r < height_; ++r) {
    std::string text;
    for (int c = 0; c < width_; ++c) text += at(r, c).glyph;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    result.push_back(text);
  }
  return result;
}

// Reversed cells are joined without gaps, so two separate runs read as one text.
std::string PlayerTestTerminal::reversed(int row) const {
  std::string text;
  for (int c = 0; c < width_; ++c) {
    if (at(row, c).reversed) text += at(row, c).glyph;
  }
  return text;
}

}  // namespace quavrix
