// The end-to-end tests run the real windows on Qt's offscreen platform, so they need a
// QApplication for the whole test program.

#include <gtest/gtest.h>

#include <QApplication>

namespace {
// The offscreen platform says so each time a window is raised; nothing to see.
QtMessageHandler standardHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (standardHandler) standardHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
  standardHandler = qInstallMessageHandler(quietOffscreen);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
