#pragma once
// The message box the program shows: one OK button, modal to the window it belongs to (so the
// console stays free and can still be closed), above every other window of the desktop until
// it is dismissed, and with its title exactly as given: none when it is empty.

#include <QMessageBox>

namespace platform {

class MessageBox : public QMessageBox {
  Q_OBJECT

 public:
  MessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner = nullptr,
             Qt::WindowModality modality = Qt::WindowModal);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace platform
