// lawcompare: compares the sections of the old and new Indian criminal statutes, using the law
// tables of the directory it is started in.

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/program.h"
#include "tables/clock.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// Without a display Qt gives up with advice to reinstall; the user should hear what is missing.
void whileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (qtHandler) qtHandler(type, context, message);
    return;
  }
  std::fputs(
      "lawcompare needs a graphical display (X11 or Wayland) and could not open one.\n"
      "Start it in a desktop session, or set DISPLAY (X11) or WAYLAND_DISPLAY to a running display.\n",
      stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  qtHandler = qInstallMessageHandler(whileStarting);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtHandler);
  // Qt has set the C locale from the environment; no number we write may follow it.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("lawcompare"));
  // Our windows are hidden and shown as the work goes; none of that ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  tables::SystemClock clock;
  app::Program program(std::filesystem::current_path(), clock);
  return program.run();
}
