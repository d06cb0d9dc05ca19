/*
 * Tests the Qt console window that draws a ConsoleGrid: its size in cells, the key queue that
 * skips modifier keys, cells painted in palette colours, one signal per bell character, and the
 * whole process exiting with status 0 when the window closes.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QApplication>

#include "platform/console_window.h"
#include "tests/support/qt_app.h"

namespace {

void press(QWidget& w, int key) {
  // A Shift press carries no text; every other key carries "k".
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Shift ? QString() : QStringLiteral("k"));
  QApplication::sendEvent(&w, &down);
}

TEST(ConsoleWindow, HoldsTheGridsCellsAndQueuesKeysButNotModifiers) {
  testsupport::qtApp();
  shell::ConsoleGrid grid;
  platform::ConsoleWindow console(grid);
  // The window is exactly 120 columns by 30 rows of cells.
  EXPECT_EQ(console.size(), QSize(console.cellSize().width() * 120, console.cellSize().height() * 30));
  press(console, Qt::Key_Shift);
  EXPECT_FALSE(console.takeKey());
  press(console, Qt::Key_A);
  press(console, Qt::Key_Return);
  EXPECT_TRUE(console.takeKey());
  EXPECT_TRUE(console.takeKey());
  EXPECT_FALSE(console.takeKey());
}

TEST(ConsoleWindow, PaintsCellsInThePaletteColours) {
  testsupport::qtApp();
  shell::ConsoleGrid grid;
  platform::ConsoleWindow console(grid);
  grid.setColour(0x1B);
  grid.clearAll();
  grid.setColour(0x2F);
  grid.writeAt(15, 33, "    ");
  const QImage shot = console.grab().toImage();
  const QSize cell = console.cellSize();
  // Samples one pixel just inside a cell's top-left corner, offset by 1 to keep clear of the
  // cell's edge.
  auto at = [&](int row, int col) { return QColor(shot.pixel(col * cell.width() + 1, row * cell.height() + 1)); };
  // clearAll under 0x1B makes every cell blue; the four spaces written under 0x2F cover columns 33
  // to 36 only, so column 37 stays blue.
  EXPECT_EQ(at(0, 0), QColor(0, 0, 128));    // blue
  EXPECT_EQ(at(15, 33), QColor(0, 128, 0));  // green
  EXPECT_EQ(at(15, 37), QColor(0, 0, 128));
}

TEST(ConsoleWindow, SoundsEveryBellTheGridIsSent) {
  testsupport::qtApp();
  shell::ConsoleGrid grid;
  platform::ConsoleWindow console(grid);
  int rung = 0;
  QObject::connect(&console, &platform::ConsoleWindow::bellRung, [&] { ++rung; });
  // The text holds two bell characters, so bellRung must fire twice.
  grid.echo("a\a\ab");
  EXPECT_EQ(rung, 2);
}

TEST(ConsoleWindowDeathTest, ClosingItEndsTheProcessAtOnce) {
  testsupport::qtApp();
  // The threadsafe style runs the death statement in a freshly started copy of the test binary
  // rather than a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Reaching std::abort would end the process by a signal, so exit code 0 passes only if close()
  // itself ends the process.
  EXPECT_EXIT(
      {
        shell::ConsoleGrid grid;
        platform::ConsoleWindow console(grid);
        console.show();
        console.close();
        std::abort();  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
