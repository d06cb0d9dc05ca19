#include "platform/window_frame.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QMoveEvent>
#include <QShowEvent>
#include <QWindow>

#include "platform/x11_hints.h"

namespace platform {

WindowFrame::WindowFrame(QSize outer, std::function<void()> onClose)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      outer_(outer),
      onClose_(std::move(onClose)) {
  setFixedSize(outer_);
}

void WindowFrame::placeAt(QPoint topLeft) {
  topLeft_ = topLeft;
  fit();
}

void WindowFrame::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onClose_) onClose_();
}

void WindowFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Before each mapping, so the manager reads them whenever it frames the window anew.
  askForTitleAndBorderOnly(this);
  fit();
}

void WindowFrame::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Once the manager has framed the window for the first time.
  if (learnFrame()) fit();
}

void WindowFrame::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // It shows again where it was, also after the user has moved it.
  if (!event->spontaneous() && !frame_.isNull())
    topLeft_ = geometry().topLeft() - QPoint(frame_.left(), frame_.top());
}

bool WindowFrame::learnFrame() {
  const QWindow* handle = windowHandle();
  const QMargins m = handle ? handle->frameMargins() : QMargins();
  if (m.isNull() || m == frame_) return false;
  frame_ = m;
  return true;
}

void WindowFrame::fit() {
  learnFrame();
  if (frame_.isNull()) {
    // Framing moves the client area by the frame's widths; that move tells us the frame.
    if (pos() != topLeft_) move(topLeft_);
    return;
  }
  const QRect client(topLeft_ + QPoint(frame_.left(), frame_.top()), outer_.shrunkBy(frame_));
  if (size() != client.size()) setFixedSize(client.size());
  if (geometry() != client) setGeometry(client);
}

}  // namespace platform
