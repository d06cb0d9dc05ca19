/*
 * Checks how the console grid echoes bytes: carriage return, line feed, bell, backspace, wrapping,
 * scrolling, and clamping a cursor set beyond the edges. A table of cases runs each one on a fresh
 * 5x3 grid and compares every row and the cursor it ends at. Further tests cover the colour of
 * written, scrolled and blanked cells, bell and change counters with their listeners, positioned
 * writes and clears cut at the edges, and the blank 120x30 light grey grid a default construction
 * gives.
 */
#include "shell/console_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::ConsoleCursor;
using shell::ConsoleGrid;

// Collects every row, top to bottom, so one expectation compares the whole grid.
std::vector<std::string> allRows(const ConsoleGrid& g) {
  std::vector<std::string> rows;
  for (int r = 0; r < g.rows(); ++r) rows.push_back(g.rowText(r));
  return rows;
}

struct EchoCase {
  const char* name;
  ConsoleCursor start;  // set with setCursor before the echo
  std::string bytes;
  std::vector<std::string> rows;  // 5 columns x 3 rows
  ConsoleCursor end;
};

// Test names carry the case; keep the raw bytes out of the listing.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

// A fixture with no members, present so TEST_P can run the table of cases.
class EchoRules : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoRules, LeavesTextAndCursor) {
  const EchoCase& c = GetParam();
  ConsoleGrid g(5, 3);
  g.setCursor(c.start.row, c.start.col);
  g.echo(c.bytes);
  EXPECT_EQ(allRows(g), c.rows);
  EXPECT_EQ(g.cursor(), c.end);
}

// Writing the last column moves the cursor on at once. So in BackspaceRubsRowAbove, "abcde" leaves
// the cursor at {1,0} and X goes to {1,0}. The first backspace blanks X at {1,0}; the second goes
// up to {0,4} and blanks 'e'. In ScrollsOnWrap, x and y fill {2,3} and {2,4}, and z needs a fourth
// row, so everything moves up one and z lands at {2,0}. A column of 7 is clamped to 4 before X is
// written there.
const EchoCase kEchoCases[] = {
    {"CrLf", {0, 0}, "ab\r\ncd", {"ab   ", "cd   ", "     "}, {1, 2}},
    {"LoneCr", {0, 0}, "abc\rX", {"Xbc  ", "     ", "     "}, {0, 1}},
    {"LoneLf", {0, 0}, "ab\ncd", {"ab   ", "cd   ", "     "}, {1, 2}},
    {"LfCrIsTwoBreaks", {0, 0}, "a\n\rb", {"a    ", "b    ", "     "}, {1, 1}},
    {"CrCrLf", {0, 0}, "ab\r\r\nc", {"ab   ", "c    ", "     "}, {1, 1}},
    {"BellShowsNothing", {0, 0}, "a\ab", {"ab   ", "     ", "     "}, {0, 2}},
    {"Backspace", {0, 0}, "abc\b", {"ab   ", "     ", "     "}, {0, 2}},
    {"BackspaceThenType", {0, 0}, "abc\b\bX", {"aX   ", "     ", "     "}, {0, 2}},
    {"BackspaceAtColumnZero", {1, 0}, "\b", {"     ", "     ", "     "}, {0, 4}},
    {"BackspaceRubsRowAbove", {0, 0}, "abcdeX\b\b", {"abcd ", "     ", "     "}, {0, 4}},
    {"BackspaceAtTopLeftStays", {0, 0}, "\b\bX", {"X    ", "     ", "     "}, {0, 1}},
    {"WrapsAtLastColumn", {0, 0}, "abcdefg", {"abcde", "fg   ", "     "}, {1, 2}},
    {"FullRowMovesCursorOn", {0, 0}, "abcde", {"abcde", "     ", "     "}, {1, 0}},
    {"ScrollsOnLineFeed", {0, 0}, "1\r\n2\r\n3\r\n4", {"2    ", "3    ", "4    "}, {2, 1}},
    {"ScrollsOnWrap", {2, 3}, "xyz", {"     ", "   xy", "z    "}, {2, 1}},
    {"ScrollsSeveralRows", {0, 0}, "a\n\n\n\nb", {"     ", "     ", "b    "}, {2, 1}},
    {"ClampsColumnBeyondEdge", {1, 9}, "\r\nX", {"     ", "     ", "X    "}, {2, 1}},
    {"ClampsColumnThenWrites", {0, 7}, "X", {"    X", "     ", "     "}, {1, 0}},
    {"ClampsRowBeyondEdge", {8, 2}, "X", {"     ", "     ", "  X  "}, {2, 3}},
    {"HighBytesShown", {0, 0}, "\x12\xe9", {"\x12\xe9   ", "     ", "     "}, {0, 2}},
};

// Tests are named after each case's name field, so failures report the case and not its raw bytes.
INSTANTIATE_TEST_SUITE_P(ConsoleGrid, EchoRules, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleGridEcho, WritesInCurrentColourAndScrollsInIt) {
  ConsoleGrid g(4, 2);
  g.setColour(0x1B);
  g.clearAll();
  g.setColour(0x07);
  g.echo("ab\r\ncd\r\n");
  // Row 0 scrolled away; the old row 1 moved up, the new row blank in the current colour.
  EXPECT_EQ(g.rowText(0), "cd  ");
  EXPECT_EQ(g.cell(0, 0).attr, 0x07);
  // Cells never written keep the colour clearAll gave them, and scrolling carries each cell's
  // attribute up with its character.
  EXPECT_EQ(g.cell(0, 2).attr, 0x1B);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(g.cell(1, c), (shell::ConsoleCell{' ', 0x07}));
  EXPECT_EQ(g.cursor(), (ConsoleCursor{1, 0}));
}

TEST(ConsoleGridEcho, BackspaceBlanksInCurrentColour) {
  ConsoleGrid g(4, 2);
  g.echo("ab");
  g.setColour(0x2F);
  g.echo("\b");
  EXPECT_EQ(g.cell(0, 1), (shell::ConsoleCell{' ', 0x2F}));
  EXPECT_EQ(g.cell(0, 0), (shell::ConsoleCell{'a', 0x07}));
}

// A CR ending one echo and an LF starting the next land like one CRLF pair, so the grid keeps that
// CR pending from one call to the next.
TEST(ConsoleGridEcho, SplitCrLfLandsLikeOnePair) {
  ConsoleGrid one(5, 3), split(5, 3);
  one.echo("ab\r\ncd");
  split.echo("ab\r");
  split.echo("\ncd");
  EXPECT_EQ(allRows(one), allRows(split));
  EXPECT_EQ(one.cursor(), split.cursor());
}

TEST(ConsoleGridEcho, CountsBellsAndCallsListener) {
  ConsoleGrid g(5, 3);
  int heard = 0;
  g.setBellListener([&] { ++heard; });
  g.echo("\a\a");
  g.echo("x\a");
  // Bells are counted across calls, including one that follows printable text in the same call.
  EXPECT_EQ(g.bells(), 3u);
  EXPECT_EQ(heard, 3);
}

TEST(ConsoleGridEcho, ReportsChanges) {
  ConsoleGrid g(5, 3);
  int heard = 0;
  g.setChangeListener([&] { ++heard; });
  auto before = g.changes();
  g.echo("x");
  g.writeAt(1, 1, "y");
  g.clearAll();
  // Each of the three calls counts as one change and calls the listener once.
  EXPECT_EQ(g.changes(), before + 3);
  EXPECT_EQ(heard, 3);
}

TEST(ConsoleGridPositioned, WriteAtIsCutAtTheEdgeAndLeavesCursorBeyond) {
  ConsoleGrid g(6, 2);
  g.setColour(0x3F);
  g.writeAt(0, 3, "abcdef");
  EXPECT_EQ(g.rowText(0), "   abc");
  EXPECT_EQ(g.rowText(1), "      ");  // never wraps
  EXPECT_EQ(g.cell(0, 5).attr, 0x3F);
  EXPECT_EQ(g.cell(0, 2).attr, 0x07);
  // The cursor ends at column 3 + 6 = 9, past the 6-column edge, and is not clamped here. The echo
  // cases show a later echo clamping it.
  EXPECT_EQ(g.cursor(), (ConsoleCursor{0, 9}));
}

TEST(ConsoleGridPositioned, WriteOnRowBelowTheGridShowsNothing) {
  ConsoleGrid g(6, 2);
  g.writeAt(5, 0, "abc");
  EXPECT_EQ(g.rowText(0), "      ");
  EXPECT_EQ(g.rowText(1), "      ");
  // Row 5 lies below the 2 rows, so nothing is written, yet the cursor still moves on to {5,3}.
  EXPECT_EQ(g.cursor(), (ConsoleCursor{5, 3}));
}

TEST(ConsoleGridPositioned, ClearIsCutAtTheEdges) {
  ConsoleGrid g(6, 4);
  g.setColour(0x1B);
  // The extents 9 and 84 reach past the 4x6 grid. Only cells from row 2 and column 3 onwards take
  // the colour, and nothing fails.
  g.clear(2, 3, 9, 84);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(g.cell(r, c).attr, (r >= 2 && c >= 3) ? 0x1B : 0x07) << r << "," << c;
}

// A default grid is 120 columns by 30 rows, blank, in attribute 0x07, with the cursor at the top
// left.
TEST(ConsoleGrid, StartsBlankInLightGreyWithDefaultSize) {
  ConsoleGrid g;
  EXPECT_EQ(g.columns(), 120);
  EXPECT_EQ(g.rows(), 30);
  EXPECT_EQ(g.colour(), 0x07);
  EXPECT_EQ(g.cursor(), (ConsoleCursor{0, 0}));
  EXPECT_EQ(g.rowText(29), std::string(120, ' '));
  EXPECT_EQ(g.cell(29, 119), (shell::ConsoleCell{' ', 0x07}));
}

}  // namespace
