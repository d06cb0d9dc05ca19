#include "platform/x11_hints.h"

#include <xcb/xcb.h>

#include <time.h>

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

xcb_connection_t* connection() {
  // The offscreen platform answers to the X11 interface too, without a connection.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

// _MOTIF_WM_HINTS: which of the fields below are given, then functions, decorations, input
// mode and status.
constexpr uint32_t kFunctionsGiven = 1, kDecorationsGiven = 2;
constexpr uint32_t kFunctionMove = 4;
constexpr uint32_t kDecorBorder = 2, kDecorTitle = 8;

}  // namespace

void clearTitleBar(QWidget* window) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, 0, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c);
}

void askForTitleAndBorderOnly(QWidget* window) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const uint32_t hints[5] = {kFunctionsGiven | kDecorationsGiven, kFunctionMove, kDecorBorder | kDecorTitle, 0, 0};
  const xcb_atom_t type = atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), type, type, 32, 5, hints);
  xcb_flush(c);
}

void waitUntilWithdrawn(QWidget* window) {
  xcb_connection_t* c = connection();
  if (!c || !window->testAttribute(Qt::WA_WState_Created)) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t wmState = atom(c, "WM_STATE");
  if (wmState == XCB_ATOM_NONE) return;
  // The manager is done once WM_STATE is gone or WithdrawnState (0) and the window is back under
  // the root: openbox drops WM_STATE before it takes the window out of its frame, and a map
  // request made from inside the frame is lost. Without a manager, or for a window never shown,
  // there is nothing to wait for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  for (;;) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, wmState, wmState, 0, 1), nullptr);
    bool held = reply && xcb_get_property_value_length(reply) >= 4 &&
                *static_cast<const uint32_t*>(xcb_get_property_value(reply)) != 0;
    std::free(reply);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    if (tree && tree->parent != tree->root) held = true;
    std::free(tree);
    if (!held || std::chrono::steady_clock::now() >= deadline) return;
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace platform
