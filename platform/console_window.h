#pragma once
// The console window: paints the console grid in a monospace font with the 16-colour text
// palette, sounds its bells, queues the keys pressed in it for the progress screen's wait, and
// ends the process at once when it is closed.

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QWidget>
#include <deque>

#include "shell/console_grid.h"

namespace platform {

// The standard text palette, by attribute nibble (blue 1, green 2, red 4, intensity 8).
QColor consoleColour(int index);

class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ConsoleWindow(shell::ConsoleGrid& grid, QWidget* parent = nullptr);
  ~ConsoleWindow() override;

  // Takes the oldest key pressed and not yet taken; false when there is none.
  bool takeKey();
  std::size_t pendingKeys() const { return keys_.size(); }

  // Shows the grid's latest state: painted at once unless it was painted a moment ago, so a
  // long echo does not spend its time repainting.
  void showNow();

  QSize cellSize() const { return {cellWidth_, cellHeight_}; }

 Q_SIGNALS:
  void keyPressed();
  // A bell byte reached the console; it has sounded.
  void bellRung();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  shell::ConsoleGrid& grid_;
  QFont font_;
  int cellWidth_ = 8;
  int cellHeight_ = 16;
  int ascent_ = 12;
  std::deque<int> keys_;
  QElapsedTimer sincePaint_;
};

}  // namespace platform
