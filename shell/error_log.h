#pragma once
// The failure path's record: an HTML entry appended to "ErrorLog.Htm" in the working
// directory, and the text of the "Program Error" box.

#include <filesystem>
#include <string>

#include "engine/app_state.h"
#include "base/clock.h"
#include "base/failure.h"

namespace shell {

inline constexpr const char* kErrorLogName = "ErrorLog.Htm";

// Appends one entry, creating the file with its header first when there is none (an existing
// file is found whatever its letter case, and under its own spelling also where the directory
// cannot be listed; an empty one gets the header too). A file that can be neither opened nor
// created loses the entry without a word, and an entry that cannot be written in full (a full
// disk) is taken back: the failure path must go on to its message box.
void appendErrorLog(const std::filesystem::path& workdir, const base::FatalError& e, const engine::AppState& state,
                    const base::DateTime& now);

// The failure message, an empty line, then one "Called from NAME(LINE)" line per frame,
// innermost first; lines separated by "\n".
std::string programErrorText(const base::FatalError& e);

}  // namespace shell
