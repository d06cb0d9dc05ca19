#include "platform/console_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <cstdlib>

namespace platform {

QColor consoleColour(int index) {
  static const QColor palette[16] = {
      {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
      {128, 128, 0},   {192, 192, 192}, {128, 128, 128}, {0, 0, 255},  {0, 255, 0},   {0, 255, 255},
      {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
  };
  return palette[index & 0x0F];
}

namespace {
// A cell's byte as a character: control bytes show blank, the rest as Latin-1.
QChar cellChar(unsigned char ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return QChar(' ');
  return QChar(static_cast<char16_t>(ch));
}
}  // namespace

ConsoleWindow::ConsoleWindow(shell::ConsoleGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  setWindowTitle(QStringLiteral("lawcompare"));
  font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font_.setStyleHint(QFont::Monospace);
  font_.setPointSize(11);
  QFontMetrics metrics(font_);
  cellWidth_ = std::max(1, metrics.horizontalAdvance(QChar('M')));
  cellHeight_ = std::max(1, metrics.height());
  ascent_ = metrics.ascent();
  setFixedSize(cellWidth_ * grid_.columns(), cellHeight_ * grid_.rows());
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  sincePaint_.start();
  grid_.setChangeListener([this] { update(); });
  grid_.setBellListener([this] {
    QApplication::beep();
    Q_EMIT bellRung();
  });
}

ConsoleWindow::~ConsoleWindow() {
  grid_.setChangeListener({});
  grid_.setBellListener({});
}

bool ConsoleWindow::takeKey() {
  if (keys_.empty()) return false;
  keys_.pop_front();
  return true;
}

void ConsoleWindow::showNow() {
  if (sincePaint_.elapsed() >= 20 && isVisible())
    repaint();
  else
    update();
}

void ConsoleWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font_);
  const int rows = grid_.rows(), cols = grid_.columns();
  for (int r = 0; r < rows; ++r) {
    // A run of one attribute gets its background in one fill; its characters are drawn one
    // per cell, so each stays in its column whatever the font's own spacing.
    int c = 0;
    while (c < cols) {
      const std::uint8_t attr = grid_.cell(r, c).attr;
      QString run;
      int start = c;
      while (c < cols && grid_.cell(r, c).attr == attr) run += cellChar(grid_.cell(r, c++).ch);
      QRect area(start * cellWidth_, r * cellHeight_, (c - start) * cellWidth_, cellHeight_);
      painter.fillRect(area, consoleColour(attr >> 4));
      painter.setPen(consoleColour(attr & 0x0F));
      for (int i = 0; i < run.size(); ++i)
        if (run[i] != QChar(' '))
          painter.drawText(QPoint((start + i) * cellWidth_, r * cellHeight_ + ascent_), QString(run[i]));
    }
  }
  const shell::ConsoleCursor cur = grid_.cursor();
  if (cur.row >= 0 && cur.row < rows && cur.col >= 0 && cur.col < cols) {
    const std::uint8_t attr = grid_.cell(cur.row, cur.col).attr;
    painter.fillRect(cur.col * cellWidth_, (cur.row + 1) * cellHeight_ - 2, cellWidth_, 2,
                     consoleColour(attr & 0x0F));
  }
  sincePaint_.restart();
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return;  // modifiers alone are no key
    default:
      keys_.push_back(event->key());
      Q_EMIT keyPressed();
  }
}

void ConsoleWindow::closeEvent(QCloseEvent*) {
  // Closing the console ends the process on the spot, as a console's close box does: no
  // shut-down, whatever is running.
  std::_Exit(0);
}

}  // namespace platform
