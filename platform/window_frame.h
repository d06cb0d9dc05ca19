#pragma once
// A window's frame: a title and a border only, moving the only thing the manager offers (no
// close box); a close request goes to `onClose`, and the client area shrinks by the frame the
// platform draws, so the outer size is the window's size.
// Until the frame is known, Qt places the frame's corner; from then on the client area is
// placed inside the known frame, since a window shown again reads as unframed for a moment
// and Qt would place it by that.

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <functional>

namespace platform {

class WindowFrame final : public QWidget {
 public:
  WindowFrame(QSize outer, std::function<void()> onClose);
  // Where the frame's top-left corner goes.
  void placeAt(QPoint topLeft);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Whether the platform reports a frame other than the one known. A window that is being
  // shown again reads as unframed until the manager has framed it anew: that is no news.
  bool learnFrame();
  void fit();

  QSize outer_;
  QPoint topLeft_;
  QMargins frame_;
  std::function<void()> onClose_;
};

}  // namespace platform
