#pragma once
// The progress animation played on the console at the start of most operations: 35 steps of
// a moving block and a percentage, each followed by a short wait that a key ends early.

#include "shell/console_grid.h"

namespace shell {

// The wait between two steps. True when a key ended it early (the key is consumed).
class KeyWait {
 public:
  virtual ~KeyWait() = default;
  virtual bool waitForKey(int milliseconds) = 0;
};

// Waits for nothing: for tests and benchmarks.
class NoWait final : public KeyWait {
 public:
  bool waitForKey(int) override { return false; }
};

class ProgressScreen {
 public:
  static constexpr int kSteps = 35;
  static constexpr int kStepMilliseconds = 50;

  ProgressScreen(ConsoleGrid& grid, KeyWait& wait) : grid_(grid), wait_(wait) {}

  // PROGRESSFILESEARCH: leaves the banner and the message standing, the colour at 0x07 and
  // the cursor right after the message.
  void run();

 private:
  void drawBanner();

  ConsoleGrid& grid_;
  KeyWait& wait_;
};

}  // namespace shell
