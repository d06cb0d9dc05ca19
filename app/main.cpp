// lawcompare: compares the sections of the old and new Indian criminal statutes, using the law
// tables of the directory it is started in.

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/program.h"
#include "base/clock.h"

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

// The directory the program was started in, which it works in; empty, having said why, when
// there is none (removed after the shell entered it).
std::filesystem::path workingDirectory() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (!ec) return dir;
  const std::string why = ec == std::errc::no_such_file_or_directory
                              ? "the directory it was started in has been removed"
                              : "it cannot tell which directory it was started in (" + ec.message() + ")";
  std::fprintf(stderr, "lawcompare cannot work here: %s.\n", why.c_str());
  std::fflush(stderr);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path workdir = workingDirectory();
  if (workdir.empty()) return 1;
  qtHandler = qInstallMessageHandler(whileStarting);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtHandler);
  // Qt has set the C locale from the environment; no number we write may follow it.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("lawcompare"));
  // Our windows are hidden and shown as the work goes; none of that ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  base::SystemClock clock;
  app::Program program(workdir, clock);
  return program.run();
}
