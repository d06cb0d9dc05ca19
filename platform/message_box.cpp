#include "platform/message_box.h"

#include "platform/x11_hints.h"

namespace platform {

MessageBox::MessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner,
                       Qt::WindowModality modality)
    : QMessageBox(icon, title, text, QMessageBox::Ok, owner) {
  // Setting the modality resets a message box's window flags, so the hint comes after it.
  setWindowModality(modality);
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

void MessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  // Sent before the window is mapped, once its native window exists.
  if (windowTitle().isEmpty()) clearTitleBar(this);
}

}  // namespace platform
