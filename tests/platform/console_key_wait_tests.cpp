/*
 * Two space keys sent before any wait are each consumed by their own waitForKey(0) call, and a
 * third call with no key queued returns false.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "platform/console_window.h"
#include "platform/console_key_wait.h"
#include "tests/support/qt_app.h"

namespace {

TEST(ConsoleKeyWait, KeysTypedAheadEndOneWaitEach) {
  testsupport::qtApp();
  shell::ConsoleGrid grid;
  platform::ConsoleWindow console(grid);
  platform::ConsoleKeyWait wait(console);
  for (int i = 0; i < 2; ++i) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&console, &key);
  }
  EXPECT_TRUE(wait.waitForKey(0));
  EXPECT_TRUE(wait.waitForKey(0));
  EXPECT_FALSE(wait.waitForKey(0));
}

}  // namespace
