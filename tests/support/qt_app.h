#pragma once
// One QApplication for a test program whose main() is GoogleTest's: made on first use, on the
// offscreen platform unless told otherwise.

#include <QApplication>

namespace testsupport {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

}  // namespace testsupport
