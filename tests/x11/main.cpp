// The desktop tests run the real windows on a real X server with a window manager, which the
// offscreen platform has not: frames, stacking and titles are the manager's doing. Each test
// program brings up its own server and manager and ends them when it is done.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "tests/x11/x_session.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  x11test::XSession session;
  if (!session.start(1280, 1024)) {
    std::fprintf(stderr, "Cannot start the test display: %s\n", session.error().c_str());
    return 1;
  }
  qputenv("DISPLAY", session.display().c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  qunsetenv("WAYLAND_DISPLAY");
  // The private desktop has no session bus. Without an address Qt's D-Bus use would have libdbus
  // try to launch one, which leaks an allocation when it fails.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lawcompare"));
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  session.stop();
  return result;
}
