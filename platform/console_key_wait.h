#pragma once
// The progress screen's wait on the real console: up to the given time, ended early by a key
// pressed in the console window; the console keeps painting meanwhile.

#include "platform/console_window.h"
#include "shell/progress_screen.h"

namespace platform {

class ConsoleKeyWait final : public shell::KeyWait {
 public:
  explicit ConsoleKeyWait(ConsoleWindow& console) : console_(console) {}
  bool waitForKey(int milliseconds) override;

 private:
  ConsoleWindow& console_;
};

}  // namespace platform
