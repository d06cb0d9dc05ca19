#pragma once
// The program's three windows as data: their controls, places, fonts and colours.

#include "engine/app_state.h"
#include "shell/window_system.h"
#include "base/clock.h"

namespace shell {

// The three windows, defined with the values of the moment.
WindowSpec mainWindowSpec(const engine::AppState& state, const base::DateTime& now);
WindowSpec sectionListWindowSpec(const engine::AppState& state, const base::DateTime& now);
WindowSpec resultsWindowSpec(const engine::AppState& state, const base::DateTime& now);

}  // namespace shell
