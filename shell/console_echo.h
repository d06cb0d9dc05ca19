#pragma once
// The report echo on the console window: every byte the report writer emits.

#include "engine/shell.h"
#include "platform/console_grid.h"
#include "platform/console_window.h"

namespace shell {

class ConsoleEcho final : public engine::ConsoleSink {
 public:
  ConsoleEcho(platform::ConsoleGrid& grid, platform::ConsoleWindow* window) : grid_(grid), window_(window) {}
  void write(std::string_view bytes) override {
    grid_.echo(bytes);
    if (window_) window_->showNow();
  }

 private:
  platform::ConsoleGrid& grid_;
  platform::ConsoleWindow* window_;
};

}  // namespace shell
