/*
 * Routes the grid's presses, double-clicks and Enter keys to deselection or the stored action, and
 * passes every other event to QTableWidget.
 */
#include "platform/grid_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace platform {

GridWidget::GridWidget(QWidget* parent, std::function<void()> onActivate)
    : QTableWidget(parent), onActivate_(std::move(onActivate)) {}

void GridWidget::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  if (!indexAt(event->position().toPoint()).isValid()) {
    selectionModel()->clearSelection();
    selectionModel()->clearCurrentIndex();
  }
}

void GridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler is skipped, so a left double-click only runs the action and other buttons do
  // nothing.
  if (event->button() == Qt::LeftButton && onActivate_) onActivate_();
}

void GridWidget::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onActivate_) {
    onActivate_();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace platform
