#pragma once
// The console's character buffer: cells of one byte and one IBM PC text attribute
// (foreground + 16 * background), a cursor and a current colour. The console window paints
// it; the progress screen and the report echo write to it. No toolkit here, so tests read it
// directly.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct ConsoleCell {
  unsigned char ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

struct ConsoleCursor {
  int row = 0;
  int col = 0;
  friend bool operator==(const ConsoleCursor&, const ConsoleCursor&) = default;
};

class ConsoleGrid {
 public:
  static constexpr int kDefaultColumns = 120;
  static constexpr int kDefaultRows = 30;
  static constexpr std::uint8_t kDefaultColour = 0x07;

  explicit ConsoleGrid(int columns = kDefaultColumns, int rows = kDefaultRows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  std::uint8_t colour() const { return colour_; }
  // May lie beyond the last row or column after a positioned write.
  ConsoleCursor cursor() const { return cursor_; }
  // Out-of-range cells read as a default blank.
  ConsoleCell cell(int row, int col) const;
  // The row's bytes, all columns, trailing blanks included; empty for a row outside the grid.
  std::string rowText(int row) const;

  // Positioned operations (the progress screen). Anything past an edge is cut off.
  void setColour(std::uint8_t attr);
  void clear(int top, int left, int bottom, int right);
  void clearAll();
  void setCursor(int row, int col);
  // Puts the text on one row from col, never wrapping; the cursor ends right after the last
  // byte, even where that is beyond the edge.
  void writeAt(int row, int col, std::string_view text);

  // Stream output at the cursor (the report echo): CR, LF and CR LF end lines, 7 rings,
  // 8 rubs out, other bytes are shown and wrap at the last column; moving below the last
  // row scrolls. A CR LF split across two calls ends up in the same place as one pair,
  // since a lone CR only returns to column 0 and a lone LF also lands in column 0.
  void echo(std::string_view bytes);

  // Bells rung by echo so far.
  std::uint64_t bells() const { return bells_; }
  void setBellListener(std::function<void()> listener) { bellListener_ = std::move(listener); }

  // Bumped by every operation that may change what is shown; the listener runs after it.
  std::uint64_t changes() const { return changes_; }
  void setChangeListener(std::function<void()> listener) { changeListener_ = std::move(listener); }

 private:
  ConsoleCell& at(int row, int col) { return cells_[static_cast<std::size_t>(row) * columns_ + col]; }
  void lineFeed();
  void changed();

  int columns_;
  int rows_;
  std::vector<ConsoleCell> cells_;
  std::uint8_t colour_ = kDefaultColour;
  ConsoleCursor cursor_;
  std::uint64_t bells_ = 0;
  std::uint64_t changes_ = 0;
  std::function<void()> bellListener_;
  std::function<void()> changeListener_;
};

}  // namespace shell
