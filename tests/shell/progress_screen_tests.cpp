/*
 * Tests a progress screen by running it against a console grid and checking what it draws.
 * SnapshotWait is handed to the screen as its key wait, and it records the percentage row, the
 * block row and the block attributes at each wait so that every step can be checked. picture
 * flattens a grid into character and attribute pairs so that final states can be compared whole.
 * The tests cover the percentage sequence with its waits, the moving block, the final layout,
 * colour and cursor at 120 and 80 columns, repeated runs, key presses and decimal-comma locales.
 */
#include "shell/progress_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/locales.h"
#include "tests/support/temp_dir.h"

namespace {

using shell::ConsoleGrid;

// Expected text of row 13 in the final picture. It is 47 characters long, starting at column 35,
// so it ends at column 81.
const std::string kMessage = "Pl.Wait..File Search Downloading in Progress...";

// Records what the screen shows at every wait.
class SnapshotWait final : public shell::KeyWait {
 public:
  explicit SnapshotWait(const ConsoleGrid& g) : grid_(g) {}
  // Rows are read before returning: row 16 holds the percentage text and row 15 the block. A cell
  // with attribute 0x2F is marked 'B' and any other cell '.'. Returns true while keys was positive
  // before its decrement, so keys = 100 reports a key at every one of the 35 waits.
  bool waitForKey(int ms) override {
    waits.push_back(ms);
    percentLines.push_back(grid_.rowText(16));
    blockRows.push_back(grid_.rowText(15));
    std::string attrs;
    for (int c = 0; c < grid_.columns(); ++c) attrs += grid_.cell(15, c).attr == 0x2F ? 'B' : '.';
    blockAttrs.push_back(attrs);
    return keys-- > 0;
  }
  int keys = 0;
  std::vector<int> waits;
  std::vector<std::string> percentLines, blockRows, blockAttrs;

 private:
  const ConsoleGrid& grid_;
};

// The final picture as one string per row: character and attribute per cell.
std::vector<std::string> picture(const ConsoleGrid& g) {
  std::vector<std::string> rows;
  for (int r = 0; r < g.rows(); ++r) {
    std::string s;
    for (int c = 0; c < g.columns(); ++c) {
      auto cell = g.cell(r, c);
      s += static_cast<char>(cell.ch);
      s += static_cast<char>(cell.attr);
    }
    rows.push_back(s);
  }
  return rows;
}

// Attribute 0x3F covers the title band and 0x07 the message band, which is clipped to the grid
// width. For example, (13, 50) gives 0x07, (3, 20) gives 0x1B, and on 80 columns (13, 82) falls
// outside the grid.
std::uint8_t expectedFinalAttr(int r, int c, int columns) {
  if (r >= 2 && r <= 4 && c >= 35 && c <= 79) return 0x3F;
  if (r >= 12 && r <= 14 && c >= 30 && c <= 84 && c < columns) return 0x07;
  return 0x1B;
}

TEST(ProgressScreen, ShowsTheThirtyFivePercentagesInOrderWithFiftyMsWaits) {
  ConsoleGrid g;
  SnapshotWait wait(g);
  shell::ProgressScreen(g, wait).run();

  const std::vector<int> expected = {10, 55, 70, 77, 82, 85, 87, 88, 90, 91, 91, 92, 93, 93, 94, 94, 94, 95,
                                     95, 95, 95, 95, 96, 96, 96, 96, 96, 96, 96, 97, 97, 97, 97, 97, 97};
  ASSERT_EQ(wait.waits, std::vector<int>(35, 50));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string line = wait.percentLines[i];
    // The text is 16 characters for a two-digit value, such as "10 % Completed..", placed at
    // columns 50 to 65. Columns 30 to 49 and 66 to 84 must stay blank around it.
    EXPECT_EQ(line.substr(50, 16), std::to_string(expected[i]) + " % Completed..") << "step " << i + 1;
    EXPECT_EQ(line.substr(30, 20), std::string(20, ' '));
    EXPECT_EQ(line.substr(66, 19), std::string(19, ' '));
  }
}

TEST(ProgressScreen, BlockMovesOneColumnPerStepAndOnlyOneShows) {
  ConsoleGrid g;
  SnapshotWait wait(g);
  shell::ProgressScreen(g, wait).run();
  for (int step = 1; step <= 35; ++step) {
    std::string want(120, '.');
    // Step n colours columns 32+n to 35+n, so only four cells are marked at each step.
    want.replace(32 + step, 4, "BBBB");
    EXPECT_EQ(wait.blockAttrs[step - 1], want) << "step " << step;
    EXPECT_EQ(wait.blockRows[step - 1].substr(30, 55), std::string(55, ' '));
  }
  // Step 1 at columns 33 to 36, step 35 at 67 to 70.
  EXPECT_EQ(wait.blockAttrs[0].find('B'), 33u);
  EXPECT_EQ(wait.blockAttrs[34].rfind('B'), 70u);
}

TEST(ProgressScreen, LeavesTheFinalPictureColourAndCursor) {
  ConsoleGrid g;
  // Leftover text proves that the run clears the whole grid.
  g.echo("left over");
  shell::NoWait wait;
  shell::ProgressScreen(g, wait).run();

  for (int r = 0; r < g.rows(); ++r) {
    std::string want(120, ' ');
    if (r == 3) want.replace(35, 31, "      TAVROLIN QUELLMARK SYSTEM");
    if (r == 13) want.replace(35, kMessage.size(), kMessage);
    EXPECT_EQ(g.rowText(r), want) << "row " << r;
    for (int c = 0; c < g.columns(); ++c)
      ASSERT_EQ(g.cell(r, c).attr, expectedFinalAttr(r, c, 120)) << r << "," << c;
  }
  EXPECT_EQ(g.colour(), 0x07);
  // 35 + 47 = 82, so the cursor sits just past the message's last dot.
  EXPECT_EQ(g.cursor(), (shell::ConsoleCursor{13, 82}));
}

TEST(ProgressScreen, FirstReportLineAfterwardsStartsOnRow14InLightGrey) {
  ConsoleGrid g;
  shell::NoWait wait;
  shell::ProgressScreen(g, wait).run();
  g.echo("\r\nX");
  EXPECT_EQ(g.cell(14, 0), (shell::ConsoleCell{'X', 0x07}));
  EXPECT_EQ(g.cursor(), (shell::ConsoleCursor{14, 1}));
}

// At 80 columns, the 0x07 band stops at column 79, and the message, ending at 81, loses its
// columns 80 and 81.
TEST(ProgressScreen, EightyColumnsCutTheBandAndTheMessagesLastTwoDots) {
  ConsoleGrid g(80, 25);
  shell::NoWait wait;
  shell::ProgressScreen(g, wait).run();
  EXPECT_EQ(g.rowText(13).substr(35), kMessage.substr(0, kMessage.size() - 2));
  for (int r = 0; r < g.rows(); ++r)
    for (int c = 0; c < g.columns(); ++c)
      ASSERT_EQ(g.cell(r, c).attr, expectedFinalAttr(r, c, 80)) << r << "," << c;
  // The cursor is past the edge; the next echo starts from the last column.
  EXPECT_EQ(g.cursor(), (shell::ConsoleCursor{13, 82}));
  g.echo("\r\nX");
  EXPECT_EQ(g.cell(14, 0), (shell::ConsoleCell{'X', 0x07}));
}

TEST(ProgressScreen, RunsInARowAndKeysGiveTheSamePicture) {
  ConsoleGrid once, twice, keyed;
  shell::NoWait none;
  shell::ProgressScreen(once, none).run();
  shell::ProgressScreen(twice, none).run();
  twice.echo("\r\nreport line");
  // A third run after extra output must still reproduce the single-run picture and cursor.
  shell::ProgressScreen(twice, none).run();
  SnapshotWait keys(keyed);
  keys.keys = 100;
  shell::ProgressScreen(keyed, keys).run();
  EXPECT_EQ(picture(twice), picture(once));
  EXPECT_EQ(picture(keyed), picture(once));
  EXPECT_EQ(twice.cursor(), once.cursor());
  EXPECT_EQ(keys.waits.size(), 35u);
}

TEST(ProgressScreen, DrawsTheSameUnderLocalesThatWriteDecimalCommas) {
  ConsoleGrid inC;
  SnapshotWait stepsInC(inC);
  shell::ProgressScreen(inC, stepsInC).run();

  testsupport::underEachCommaLocale([&] {
    // Checks that the locale really writes "0,5", so that matching the C-locale percentage lines
    // and picture is meaningful.
    char c[8];
    std::snprintf(c, sizeof c, "%.1f", 0.5);
    ASSERT_STREQ(c, "0,5") << "the locale writes a decimal comma";

    ConsoleGrid g;
    SnapshotWait steps(g);
    shell::ProgressScreen(g, steps).run();
    EXPECT_EQ(steps.percentLines, stepsInC.percentLines);
    EXPECT_EQ(picture(g), picture(inC));
  });
}

}  // namespace
