/*
 * Finds a window's control by name, letter case ignored, and runs actions with the current window
 * set around the handler.
 */
#include "shell/window_system.h"

#include "base/text.h"

namespace shell {

const ControlSpec* WindowSpec::control(const std::string& controlName) const {
  for (const auto& c : controls)
    if (text::equalNoCase(c.name, controlName)) return &c;
  return nullptr;
}

void WindowSystem::dispatch(const std::string& window, Action action) {
  std::string outer = current_;
  current_ = window;
  // Puts back the outer window on every exit, a throwing handler included.
  struct Restore {
    std::string& slot;
    std::string value;
    ~Restore() { slot = value; }
  } restore{current_, outer};
  if (handler_) handler_(action);
}

}  // namespace shell
