#pragma once
// The objects of one run, wired as the program needs them: the console window first, then the
// table store on the working directory, the windows, the shell procedures and the engine.

#include <filesystem>
#include <functional>

#include "engine/comparison.h"
#include "platform/console_grid.h"
#include "platform/console_window.h"
#include "engine/app_state.h"
#include "shell/console_echo.h"
#include "shell/console_key_wait.h"
#include "shell/procedures.h"
#include "shell/progress_screen.h"
#include "shell/qt_window_system.h"
#include "tables/clock.h"
#include "tables/table_store.h"

namespace shell {

class Program {
 public:
  // wait: the progress screen's wait, or null for keys pressed in the console window.
  // beforeProgress: called as each progress screen starts.
  Program(const std::filesystem::path& workdir, const tables::Clock& clock, KeyWait* wait = nullptr,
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
  int run() { return runProgram(procedures, state, store, windows, clock); }

  const tables::Clock& clock;
  platform::ConsoleGrid grid;
  platform::ConsoleWindow console{grid};
  ConsoleKeyWait consoleWait{console};
  tables::TableStore store;
  engine::AppState state;
  ProgressScreen progress;
  QtWindowSystem windows;
  Procedures procedures;
  ConsoleEcho echo{grid, &console};
  engine::Comparison engine;
};

}  // namespace shell
