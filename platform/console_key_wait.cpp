#include "platform/console_key_wait.h"

#include <QEventLoop>
#include <QTimer>

namespace platform {

bool ConsoleKeyWait::waitForKey(int milliseconds) {
  // A key typed ahead ends this wait at once, one key per wait.
  if (console_.takeKey()) return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&console_, &ConsoleWindow::keyPressed, &loop, &QEventLoop::quit);
  timer.start(milliseconds);
  // Only the console takes input now: every window of ours is hidden while the screen plays.
  loop.exec();
  return console_.takeKey();
}

}  // namespace platform
