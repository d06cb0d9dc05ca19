#include "platform/message_box.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Qt never leaves a title empty on X11: it puts the application's name there instead. So the
// names are written to the window as empty ones before the window manager reads them.
void clearTitleBar(QWidget* window) {
  // The offscreen platform answers to the X11 interface too, without a connection.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
  };
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, 0, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c);
}

}  // namespace

MessageBox::MessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner)
    : QMessageBox(icon, title, text, QMessageBox::Ok, owner) {
  // Setting the modality resets a message box's window flags, so the hint comes after it.
  setWindowModality(Qt::WindowModal);
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

void MessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  // Sent before the window is mapped, once its native window exists.
  if (windowTitle().isEmpty()) clearTitleBar(this);
}

}  // namespace platform
