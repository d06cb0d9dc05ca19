#pragma once
// The grid control's mouse and keys; the window system gives it its one column and whole-row
// single selection. A press outside the rows clears the selection; a double-click anywhere in
// the list area, or Enter, runs the grid's action.

#include <QTableWidget>
#include <functional>

namespace platform {

class GridWidget final : public QTableWidget {
 public:
  GridWidget(QWidget* parent, std::function<void()> onActivate);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> onActivate_;
};

}  // namespace platform
