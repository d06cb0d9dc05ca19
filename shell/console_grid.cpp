/*
 * Keeps the console as one row-major vector of cells, where cell (row, col) is at row * columns +
 * col. Positioned writes are clipped at the edges. Echo streams bytes at the cursor, wrapping at
 * the last column and scrolling through lineFeed. Each operation that may change what is shown
 * ends in changed(), which bumps the counter and then calls the change listener.
 */
#include "shell/console_grid.h"

#include <algorithm>

namespace shell {

// A size below 1 becomes 1, so the vector is never empty and rows_ - 1 and columns_ - 1 stay valid
// indices for the clamps in echo.
ConsoleGrid::ConsoleGrid(int columns, int rows)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      cells_(static_cast<std::size_t>(columns_) * rows_) {}

ConsoleCell ConsoleGrid::cell(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= columns_) return {};
  return cells_[static_cast<std::size_t>(row) * columns_ + col];
}

std::string ConsoleGrid::rowText(int row) const {
  if (row < 0 || row >= rows_) return {};
  std::string s(static_cast<std::size_t>(columns_), ' ');
  for (int c = 0; c < columns_; ++c) s[c] = static_cast<char>(cells_[static_cast<std::size_t>(row) * columns_ + c].ch);
  return s;
}

void ConsoleGrid::setColour(std::uint8_t attr) { colour_ = attr; }

void ConsoleGrid::clear(int top, int left, int bottom, int right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  // An area that lies wholly outside the grid skips both loops, but changed() still runs.
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, columns_ - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = {' ', colour_};
  changed();
}

void ConsoleGrid::clearAll() { clear(0, 0, rows_ - 1, columns_ - 1); }

void ConsoleGrid::setCursor(int row, int col) {
  cursor_ = {row, col};
  changed();
}

void ConsoleGrid::writeAt(int row, int col, std::string_view text) {
  if (row >= 0 && row < rows_) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      long c = static_cast<long>(col) + static_cast<long>(i);
      if (c >= columns_) break;
      // Bytes that fall left of column 0 are skipped, and the first byte at or past the last
      // column ends the loop.
      if (c >= 0) at(row, static_cast<int>(c)) = {static_cast<unsigned char>(text[i]), colour_};
    }
  }
  // This cursor may be off the grid; the next echo clamps it back on.
  cursor_ = {row, col + static_cast<int>(text.size())};
  changed();
}

void ConsoleGrid::lineFeed() {
  cursor_.col = 0;
  if (cursor_.row < rows_ - 1) {
    ++cursor_.row;
    return;
  }
  // At the last row everything moves up one row: the top row is lost, the bottom row is blanked in
  // the current colour, and the cursor stays on the last row.
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), ConsoleCell{' ', colour_});
}

void ConsoleGrid::echo(std::string_view bytes) {
  // A positioned write may have left the cursor off the grid; stream output starts on it.
  cursor_.row = std::clamp(cursor_.row, 0, rows_ - 1);
  cursor_.col = std::clamp(cursor_.col, 0, columns_ - 1);
  int bellsRung = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    switch (b) {
      case '\r':
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
          ++i;
          lineFeed();
        } else {
          cursor_.col = 0;
        }
        break;
      case '\n':
        lineFeed();
        break;
      case 7:
        ++bells_;
        ++bellsRung;
        break;
      case 8:
        if (cursor_.col > 0) {
          --cursor_.col;
        } else if (cursor_.row > 0) {
          --cursor_.row;
          cursor_.col = columns_ - 1;
        } else {
          break;  // top left corner: nowhere to go back to
        }
        at(cursor_.row, cursor_.col) = {' ', colour_};
        break;
      default:
        at(cursor_.row, cursor_.col) = {b, colour_};
        // With 120 columns, a byte written in column 119 moves the cursor to column 0 of the next
        // row, scrolling if this is the last row.
        if (++cursor_.col >= columns_) lineFeed();
        break;
    }
  }
  changed();
  // Bells are reported only after the change listener has run, once for each bell in this call.
  if (bellListener_)
    for (int k = 0; k < bellsRung; ++k) bellListener_();
}

void ConsoleGrid::changed() {
  ++changes_;
  if (changeListener_) changeListener_();
}

}  // namespace shell
