#pragma once
// The report echo on the console: every byte the report writer emits goes onto the console's
// grid, and whatever shows the grid is told after each write so the echo is seen as it runs.

#include <functional>
#include <utility>

#include "engine/user_side.h"
#include "shell/console_grid.h"

namespace shell {

class ConsoleEcho final : public engine::ConsoleSink {
 public:
  // written: shows the grid's latest state; may be empty.
  ConsoleEcho(ConsoleGrid& grid, std::function<void()> written) : grid_(grid), written_(std::move(written)) {}
  void write(std::string_view bytes) override {
    grid_.echo(bytes);
    if (written_) written_();
  }

 private:
  ConsoleGrid& grid_;
  std::function<void()> written_;
};

}  // namespace shell
