/*
 * Writes bytes into a grid of cells, moves a cursor over it and tells the encoder of written cells
 * and scrolls, so that its output can follow. Dialogue text goes through writeByte(), which wraps
 * late and hides the cursor; writeStandardOutputByte() reuses it for bytes other than 7, 10 and
 * 13. moveTo() only records the new place: pendingOutput() has the encoder bring the terminal's
 * cursor in line before the bytes are handed out.
 */
#include "console/screen_model.h"

#include <algorithm>
#include <new>

namespace quavrix {

ScreenModel::ScreenModel(int width, int height, bool linuxConsole)
    : width_(std::max(width, 1)),
      height_(std::max(height, 3)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kBlank),
      encoder_(linuxConsole) {}

std::string ScreenModel::rowTextForTesting(int row) const {
  const auto begin = cells_.begin() + (row - 1) * width_;
  return std::string(begin, begin + width_);
}

void ScreenModel::enter() {
  encoder_.enter(*this);
}

int ScreenModel::handBackRow() const {
  return column_ != 1 ? std::min(row_ + 1, height_) : row_;
}

void ScreenModel::handBack() {
  encoder_.handBack(*this);
  // row_ has to be set before column_, which handBackRow() reads: with column_ already 1, a cursor
  // at row 2, column 5 would stay on row 2 instead of going to row 3.
  row_ = handBackRow();
  column_ = 1;
  visible_ = true;
}

bool ScreenModel::resize(int width, int height) {
  const int newWidth = std::max(width, 1);
  const int newHeight = std::max(height, 3);
  // A smaller screen keeps the room it had; a larger one leaves the model
  // as it was when its cells cannot be had.
  const std::size_t cells =
      static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
  // Growing fills a second vector and swaps it in, so a failed allocation leaves cells, size and
  // cursor alone; within the capacity assign() allocates nothing.
  if (cells > cells_.capacity()) {
    try {
      std::vector<unsigned char> larger(cells, kBlank);
      cells_.swap(larger);
    } catch (const std::bad_alloc&) {
      return false;
    }
  } else {
    cells_.assign(cells, kBlank);
  }
  width_ = newWidth;
  height_ = newHeight;
  row_ = 1;
  column_ = 1;
  encoder_.beginLayout();
  return true;
}

void ScreenModel::repaint() {
  encoder_.repaint(*this);
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  encoder_.erased();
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

void ScreenModel::writeByte(unsigned char byte) {
  if (pendingWrap()) wrapModelCursor();
  cellAt(row_, column_) = byte;
  encoder_.wrote(*this, row_, column_, byte);
  ++column_;
  visible_ = false;
}

void ScreenModel::writeText(std::string_view text) {
  for (const char c : text) writeByte(static_cast<unsigned char>(c));
}

void ScreenModel::lineBreak() {
  wrapModelCursor();
  visible_ = false;
}

void ScreenModel::scrollModel() {
  const auto rowStart = [this](int row) { return cells_.begin() + (row - 1) * width_; };
  // On a 10 by 5 screen offsets 10 to 39 move to 0 to 29, then 30 to 39 turn blank; row 5 is left
  // alone.
  std::copy(rowStart(2), rowStart(height_), rowStart(1));
  std::fill(rowStart(height_ - 1), rowStart(height_), kBlank);
}

void ScreenModel::scrollUp() {
  scrollModel();
  encoder_.scrolled(*this);
}

void ScreenModel::writeStandardOutputByte(unsigned char byte) {
  switch (byte) {
    case 7:
      encoder_.bell();
      return;
    case 10:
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
      // writeByte() hides the cursor, so its visibility is saved and put back.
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

std::string_view ScreenModel::pendingOutput() {
  present();
  return encoder_.output();
}

std::string ScreenModel::takeOutputForTesting() {
  std::string taken(pendingOutput());
  encoder_.forgetOutput();
  return taken;
}

}  // namespace quavrix
