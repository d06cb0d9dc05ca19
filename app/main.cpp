// lawcompare: compares the sections of the old and new Indian criminal statutes, using the law
// tables of the directory it is started in.

#include <QApplication>
#include <filesystem>

#include "engine/comparison.h"
#include "platform/console_grid.h"
#include "platform/console_window.h"
#include "shell/app_state.h"
#include "shell/console_echo.h"
#include "shell/console_key_wait.h"
#include "shell/procedures.h"
#include "shell/progress_screen.h"
#include "shell/qt_window_system.h"
#include "tables/clock.h"
#include "tables/table_store.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lawcompare"));
  // Our windows are hidden and shown as the work goes; none of that ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // The console comes first and stays for the whole run.
  platform::ConsoleGrid grid;
  platform::ConsoleWindow console(grid);
  console.show();

  tables::SystemClock clock;
  tables::TableStore store(std::filesystem::current_path(), clock);
  shell::AppState state;
  shell::ConsoleKeyWait wait(console);
  shell::ProgressScreen progress(grid, wait);
  shell::QtWindowSystem windows([&store](const std::string& name) { return store.resolve(name); });
  shell::Procedures procedures(state, store, windows, [&progress] { progress.run(); }, clock);
  shell::ConsoleEcho echo(grid, &console);
  engine::Comparison engine(store, state, procedures, echo, clock);
  procedures.attach(engine);
  return shell::runProgram(procedures, state, store, windows, clock);
}
