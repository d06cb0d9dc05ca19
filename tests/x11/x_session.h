#pragma once
// A private X display for the tests that need a real window manager: an Xvfb server on a
// display number it picks itself, with openbox managing it. Both are started by pid and ended
// by pid; should the test process die first, the kernel ends them (parent-death signal).

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QRect>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace x11test {

class XSession {
 public:
  XSession() = default;
  ~XSession() { stop(); }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Starts the server and the window manager and waits until the manager answers. On failure
  // the reason is in error() and whatever was started has been ended.
  bool start(int width, int height);
  void stop();

  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  bool startServer(int width, int height);
  bool startWindowManager();
  std::string logs() const;

  testsupport::TempDir dir_;
  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string display_;
  std::string error_;
};

// A client connection of its own on the display, to see what the window manager did: frames,
// stacking, names; and to act as the user's mouse or as a pager would.
class XProbe {
 public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool connected() const { return conn_ != nullptr; }
  xcb_window_t root() const { return root_; }

  // A round trip through the window manager: it has handled every event sent to it before
  // this call once it answers. False when it does not answer in time.
  bool pingWindowManager(int timeoutMs);

  // Managed windows from the bottom of the stack to the top.
  std::vector<xcb_window_t> stacking();
  xcb_window_t activeWindow();
  // The window's outer rectangle (frame included) in root coordinates; none while unmapped.
  std::optional<QRect> frame(xcb_window_t window);
  // The frame's widths: left, right, top, bottom.
  std::vector<quint32> frameExtents(xcb_window_t window);
  // What the title bar shows: the window's UTF-8 name, else its legacy name.
  std::string title(xcb_window_t window);
  bool hasState(xcb_window_t window, const char* state);
  // The window's _MOTIF_WM_HINTS as it asks for them: flags, functions, decorations, input
  // mode, status; empty when it has none.
  std::vector<quint32> motifHints(xcb_window_t window);
  // What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS), by name.
  std::vector<std::string> allowedActions(xcb_window_t window);

  // A real click of the first mouse button at a point of the screen.
  void click(int x, int y);
  // A real drag with the first mouse button, from one point of the screen to another.
  void drag(int fromX, int fromY, int toX, int toY);
  // Real key presses of the text's characters, to the window that has the focus. A character no
  // key of the keyboard gives on its first level is put on a spare key for the rest of the
  // session (a reader of the keyboard map that is slow to catch up still finds it there).
  void type(const QString& text);
  // Asks the window manager to activate (raise and focus) the window, as a pager does.
  void requestActivate(xcb_window_t window);
  // Asks the window manager to close the window, as its close box would.
  void requestClose(xcb_window_t window);
  // Asks the window itself to close (WM_DELETE_WINDOW), as a manager that offers a close box
  // whatever the window asks for would.
  void sendDelete(xcb_window_t window);

 private:
  xcb_atom_t atom(const char* name);
  std::vector<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  void sendToRoot(xcb_window_t window, xcb_atom_t type, std::initializer_list<quint32> data);
  int keysymsPerKeycode();

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t pinger_ = 0;
  std::vector<xcb_keycode_t> borrowed_;  // spare keys given a character, emptied again at the end
};

}  // namespace x11test
