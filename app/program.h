#pragma once
// The objects of one run, wired as the program needs them: the console window first, then the
// table store on the working directory, the windows, the shell procedures and the engine.

#include <filesystem>
#include <functional>

#include "engine/app_state.h"
#include "engine/comparison.h"
#include "platform/console_key_wait.h"
#include "platform/console_window.h"
#include "platform/qt_window_system.h"
#include "shell/console_echo.h"
#include "shell/console_grid.h"
#include "shell/procedures.h"
#include "shell/progress_screen.h"
#include "base/clock.h"
#include "tables/table_store.h"

namespace app {

class Program {
 public:
  // wait: the progress screen's wait, or null for keys pressed in the console window.
  // beforeProgress: called as each progress screen starts.
  Program(const std::filesystem::path& workdir, const base::Clock& clock, shell::KeyWait* wait = nullptr,
          std::function<void()> beforeProgress = {})
      : clock(clock),
        store(workdir, clock),
        progress(grid, wait ? *wait : consoleWait),
        windows([this](const std::string& name) { return store.resolve(name); }),
        procedures(state, store, windows,
                   [this, hook = std::move(beforeProgress)] {
                     if (hook) hook();
                     progress.run();
                   },
                   clock),
        engine(store, state, procedures, echo, clock) {
    console.show();
    procedures.attach(engine);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // COMPARECLAWS under the failure path; the exit code.
  int run() { return shell::runProgram(procedures, state, store, windows, clock); }

  const base::Clock& clock;
  shell::ConsoleGrid grid;
  platform::ConsoleWindow console{grid};
  platform::ConsoleKeyWait consoleWait{console};
  tables::TableStore store;
  engine::AppState state;
  shell::ProgressScreen progress;
  platform::QtWindowSystem windows;
  shell::Procedures procedures;
  shell::ConsoleEcho echo{grid, [this] { console.showNow(); }};
  engine::Comparison engine;
};

}  // namespace app
