// lawcompare: compares the sections of the old and new Indian criminal statutes, using the law
// tables of the directory it is started in.

#include <QApplication>
#include <filesystem>

#include "shell/program.h"
#include "tables/clock.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lawcompare"));
  // Our windows are hidden and shown as the work goes; none of that ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  tables::SystemClock clock;
  shell::Program program(std::filesystem::current_path(), clock);
  return program.run();
}
