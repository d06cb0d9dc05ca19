#pragma once
// Everything one run of the program needs, built in a fresh temporary directory with a fixed
// clock, the scripted windows and a progress screen that only logs.

#include <string>
#include <string_view>
#include <vector>

#include "engine/comparison.h"
#include "shell/procedures.h"
#include "tests/support/scripted_windows.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// 25 December 2025, 10:11:12.
inline base::DateTime christmas() { return {2025, 12, 25, 10, 11, 12}; }

class CapturedConsole : public engine::ConsoleSink {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Writes a law table: SYMPTOMS C254, ORGAN C100 (when organ is given), one row per line.
inline void writeLawTable(tables::TableStore& store, const std::string& name, const std::vector<std::string>& lines,
                          const std::string* organ = nullptr) {
  std::vector<tables::FieldDef> fields{{"SYMPTOMS", 'C', 254, 0}};
  if (organ) fields.push_back({"ORGAN", 'C', 100, 0});
  store.MAKETABLE(name, fields);
  store.USETABLE(name);
  for (const auto& line : lines) {
    store.APPENDROW();
    store.WRITEFIELD("SYMPTOMS", line);
    if (organ) store.WRITEFIELD("ORGAN", *organ);
  }
  store.CLOSEALLTABLES();
}

struct World {
  TempDir dir;
  base::FixedClock clock{christmas()};
  tables::TableStore store{dir.path(), clock};
  engine::AppState state;
  ScriptedWindows windows;
  CapturedConsole console;
  shell::Procedures procedures{state, store, windows, [this] { windows.note("progress"); }, clock};
  engine::Comparison engine{store, state, procedures, console, clock};

  World() {
    procedures.attach(engine);
    windows.setHandler([this](shell::Action a) { procedures.handle(a); });
    state.fourDigitYears = true;
  }

  // Runs a handler of the window as the event loop would.
  void fromWindow(const std::string& window, shell::Action action) { windows.dispatch(window, action); }
};

}  // namespace testsupport
