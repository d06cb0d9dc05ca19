/*
 * Starts a private Xvfb display and an openbox window manager for the desktop tests, and provides
 * XProbe, which reads what the manager shows and drives it. XSession::start brings up the server
 * first and learns its display number through a pipe. It then starts the manager, which counts as
 * ready once it answers a frame-extents request; if either step fails, both are stopped and their
 * logs are appended to the error. XProbe holds its own xcb connection, reads EWMH and Motif
 * properties with blocking round trips, fakes pointer and key input through XTEST, and sends
 * client messages. Keycodes that type() remaps are kept in borrowed_ and blanked again by the
 * destructor.
 */
#include "tests/x11/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

namespace x11test {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, floored at 0, in the int that poll() takes. A deadline
// already past gives 0, which the callers treat as a timeout.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Starts a program from an argument vector with the given environment additions, its output
// going to `log`. `keepFd` stays open in the child. The child is ended when we die.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::filesystem::path& log, int keepFd = -1) {
  // Every vector and string is built before the fork, so the child only has to call exec and
  // simple syscalls.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // An addition replaces an inherited entry only when the whole name and its '=' match. So
    // "DISPLAY=:1" drops an inherited "DISPLAY=:0" but keeps "DISPLAYX=…".
    for (const auto& x : extraEnv)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) envStrings.push_back(entry);
  }
  for (const auto& x : extraEnv) envStrings.push_back(x);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string logPath = log.string();
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here on.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may die before prctl takes effect, and then the death signal would never come. A
  // changed parent id shows this, and the child quits instead of running unowned.
  if (getppid() != parent) _exit(127);
  // The caller's pipe was made with O_CLOEXEC. Clearing the flag in the child only lets that one
  // descriptor survive exec, so the server can write its display number to it.
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  int in = open("/dev/null", O_RDONLY);
  // The log is opened in append mode, so a server and a manager started from the same directory do
  // not overwrite each other's files.
  int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  // execvpe searches PATH for the program name. If it returns, the program could not be run, and
  // exit status 127 reports that.
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Ends a child: asked first, then forced.
void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A pidfd polls readable once the process has exited, which gives a bounded wait for SIGTERM to
  // work. If pidfd_open fails, gone stays false and the child is killed at once.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool gone = false;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    gone = poll(&p, 1, 3000) > 0;
    close(pidfd);
  }
  if (!gone) kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child so no zombie is left. Setting pid to -1 makes a second call to end() return
  // without signalling a pid the system may have reused.
  waitpid(pid, &status, 0);
  pid = -1;
}

bool exited(pid_t pid) {
  int status = 0;
  // WNOHANG reaps the child only if it has already exited. A pid that this returns true for must
  // not be waited for or killed again.
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

bool XSession::start(int width, int height) {
  if (startServer(width, height) && startWindowManager()) return true;
  // The server and manager logs usually explain a failure to start, so they are appended to the
  // error. stop() ends whichever process is running and ignores one that never started.
  error_ += logs();
  stop();
  return false;
}

bool XSession::startServer(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "no pipe for Xvfb";
    return false;
  }
  // The server picks a free display itself and writes its number to the pipe once it accepts
  // connections.
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                  {}, dir_ / "xvfb.log", fds[1]);
  // The parent closes its copy of the write end, so the Xvfb child holds the only one. If Xvfb
  // dies, read() then returns 0 instead of waiting for the deadline.
  close(fds[1]);
  if (server_ < 0) {
    close(fds[0]);
    error_ = "cannot fork for Xvfb";
    return false;
  }
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // Reads the reply one byte at a time until a newline. For example, "12\n" gives display ":12".
  // All reads share the same 15-second deadline.
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) <= 0) {
      error_ = "Xvfb did not report a display in time";
      break;
    }
    char c = 0;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) {
      error_ = "Xvfb ended without a display (is the xvfb package installed?)";
      break;
    }
    if (c == '\n') {
      display_ = ":" + number;
      break;
    }
    number += c;
  }
  close(fds[0]);
  return !display_.empty();
}

bool XSession::startWindowManager() {
  const std::string home = dir_.path().string();
  // Pointing the XDG directories at the session's own directory means openbox reads its
  // configuration and keeps its cache and data there.
  manager_ = spawn({"openbox", "--sm-disable"},
                   {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                    "XDG_DATA_HOME=" + home},
                   dir_ / "openbox.log");
  if (manager_ < 0) {
    error_ = "cannot fork for openbox";
    return false;
  }
  // The server already accepts connections at this point, because it reported its display number
  // only once it did.
  XProbe probe(display_);
  if (!probe.connected()) {
    error_ = "cannot connect to " + display_;
    return false;
  }
  // Until the manager runs its event loop nobody answers; ask again now and then.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // Each ping waits at most 100 ms, so a manager that exited is noticed within about a tenth of a
  // second.
  while (Clock::now() < deadline) {
    if (probe.pingWindowManager(100)) return true;
    if (exited(manager_)) {
      // exited() has already reaped the manager, so its pid is cleared to keep stop() from
      // signalling it.
      manager_ = -1;
      error_ = "openbox ended at start (is the openbox package installed?)";
      return false;
    }
  }
  error_ = "openbox did not answer in time";
  return false;
}

void XSession::stop() {
  end(manager_);
  end(server_);
}

std::string XSession::logs() const {
  std::string out;
  for (const char* name : {"xvfb.log", "openbox.log"}) {
    std::string text = testsupport::readBytes(dir_ / name);
    if (!text.empty()) out += std::string("\n--- ") + name + "\n" + text;
  }
  return out;
}

XProbe::XProbe(const std::string& display) {
  int screen = 0;
  conn_ = xcb_connect(display.c_str(), &screen);
  if (xcb_connection_has_error(conn_)) {
    xcb_disconnect(conn_);
    conn_ = nullptr;
    return;
  }
  // xcb_connect reports which screen the display string names. The loop steps the roots iterator
  // to that screen to get its root window.
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  // An unmapped window of our own whose frame extents we ask the manager for.
  pinger_ = xcb_generate_id(conn_);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The window stays unmapped, so the manager never frames it. Selecting PropertyChange is what
  // lets pingWindowManager see the manager write _NET_FRAME_EXTENTS on it.
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, pinger_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(conn_);
}

XProbe::~XProbe() {
  if (!conn_) return;
  // Puts each borrowed keycode back to mapping no keysym at all. The input-focus round trip makes
  // sure the server has applied this before the disconnect.
  if (!borrowed_.empty()) {
    const auto per = static_cast<uint8_t>(keysymsPerKeycode());
    const std::vector<xcb_keysym_t> none(per, 0);
    for (xcb_keycode_t code : borrowed_) xcb_change_keyboard_mapping(conn_, 1, code, per, none.data());
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }
  xcb_disconnect(conn_);
}

xcb_atom_t XProbe::atom(const char* name) {
  // only_if_exists is 0, so an unknown name is interned rather than refused. XCB_ATOM_NONE comes
  // back only when the request itself fails.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void XProbe::sendToRoot(xcb_window_t window, xcb_atom_t type, std::initializer_list<quint32> data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  int i = 0;
  for (quint32 d : data) event.data.data32[i++] = d;
  // EWMH asks clients to send messages for the manager to the root window with these two masks.
  // The manager selects substructure redirect there, so it receives them.
  xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(conn_);
}

bool XProbe::pingWindowManager(int timeoutMs) {
  if (!conn_) return false;
  const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
  // The manager answers the request by writing the property. Because the server handles requests
  // in order, seeing that answer means the manager has dealt with everything sent before it.
  sendToRoot(pinger_, atom("_NET_REQUEST_FRAME_EXTENTS"), {});
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      bool answer = false;
      // The 0x7F mask clears the bit the server sets on events that came from SendEvent. All other
      // events read in this loop are freed and dropped.
      if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        answer = p->window == pinger_ && p->atom == extents;
      }
      std::free(e);
      if (answer) return true;
    }
    if (xcb_connection_has_error(conn_)) return false;
    pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
    const int wait = remainingMs(deadline);
    if (wait == 0 || poll(&p, 1, wait) <= 0) return false;
  }
}

std::vector<quint32> XProbe::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  // The length is counted in 32-bit units. A property that is missing or not format 32 gives an
  // empty vector.
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, window, property, type, 0, 4096), nullptr), &std::free);
  std::vector<quint32> out;
  if (!reply || reply->format != 32) return out;
  const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
  // xcb_get_property_value_length gives a length in bytes, so it is divided by 4 to get the number
  // of 32-bit values.
  out.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  return out;
}

std::vector<xcb_window_t> XProbe::stacking() {
  // EWMH keeps this list ordered from bottom to top. This is why above() counts a later position
  // as higher.
  std::vector<quint32> ids = cardinals(root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
  return {ids.begin(), ids.end()};
}

xcb_window_t XProbe::activeWindow() {
  std::vector<quint32> ids = cardinals(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  // Returns 0 when no window is active or the property is not set.
  return ids.empty() ? 0 : ids.front();
}

std::vector<quint32> XProbe::frameExtents(xcb_window_t window) {
  std::vector<quint32> e = cardinals(window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  // A window with no extents, or with malformed ones, counts as unframed, so its frame is just its
  // client area.
  if (e.size() != 4) e.assign(4, 0);
  return e;
}

std::optional<QRect> XProbe::frame(xcb_window_t window) {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attrs(
      xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr), &std::free);
  // A window that is not viewable has no frame, including one that is hidden or has been unmapped
  // during a reparent.
  if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr), &std::free);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
      xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, window, root_, 0, 0), nullptr),
      &std::free);
  if (!geometry || !at) return std::nullopt;
  const std::vector<quint32> e = frameExtents(window);  // left, right, top, bottom
  // Adds the border sizes around the client area. For example, with extents 1,1,20,1, a client at
  // 241,262 of size 798x519 gives a frame of 800x540 at 240,242.
  return QRect(at->dst_x - static_cast<int>(e[0]), at->dst_y - static_cast<int>(e[2]),
               geometry->width + static_cast<int>(e[0] + e[1]), geometry->height + static_cast<int>(e[2] + e[3]));
}

std::string XProbe::title(xcb_window_t window) {
  auto text = [&](const char* name) -> std::string {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr),
        &std::free);
    // Only 8-bit text is read. The bytes are returned as stored, UTF-8 for the _NET names and
    // possibly Latin-1 for WM_NAME.
    if (!reply || reply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
  };
  // What the manager shows, else what the window asks for.
  for (const char* name : {"_NET_WM_VISIBLE_NAME", "_NET_WM_NAME", "WM_NAME"})
    if (std::string t = text(name); !t.empty()) return t;
  return {};
}

bool XProbe::hasState(xcb_window_t window, const char* state) {
  const xcb_atom_t wanted = atom(state);
  for (quint32 a : cardinals(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM))
    if (a == wanted) return true;
  return false;
}

std::vector<quint32> XProbe::motifHints(xcb_window_t window) {
  const xcb_atom_t hints = atom("_MOTIF_WM_HINTS");
  // The Motif hints property is typed with its own atom, so the same atom is passed as both name
  // and type.
  return cardinals(window, hints, hints);
}

std::vector<std::string> XProbe::allowedActions(xcb_window_t window) {
  std::vector<std::string> names;
  for (quint32 a : cardinals(window, atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM)) {
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr), &std::free);
    // An atom whose name cannot be fetched is left out of the list rather than shown as an empty
    // string.
    if (reply)
      names.emplace_back(xcb_get_atom_name_name(reply.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }
  return names;
}

void XProbe::click(int x, int y) {
  // The motion uses coordinates on the root window. The button events that follow carry none, so
  // the press lands wherever the pointer now is.
  xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 0);
  xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  // The round trip returns only after the server has processed the fake events.
  std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

void XProbe::drag(int fromX, int fromY, int toX, int toY) {
  auto moveTo = [&](int x, int y) {
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
  };
  moveTo(fromX, fromY);
  xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  pingWindowManager(2000);
  // In steps, as a hand moves, each seen by the manager before the next.
  for (int step = 1; step <= 10; ++step) {
    // Integer steps toward the target. For example, going from 440,260 to 380,300, step 5 is at
    // 410,280, and step 10 reaches the target exactly.
    moveTo(fromX + (toX - fromX) * step / 10, fromY + (toY - fromY) * step / 10);
    pingWindowManager(2000);
  }
  xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  pingWindowManager(2000);
}

int XProbe::keysymsPerKeycode() {
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
      xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, 1), nullptr),
      &std::free);
  return map ? map->keysyms_per_keycode : 0;
}

void XProbe::type(const QString& text) {
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  const xcb_keycode_t first = setup->min_keycode;
  // The whole keycode range is fetched in one request, so syms holds per keysyms for each keycode
  // in order.
  const int count = setup->max_keycode - first + 1;
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
      xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, first, static_cast<uint8_t>(count)), nullptr),
      &std::free);
  if (!map) return;
  const int per = map->keysyms_per_keycode;
  std::vector<xcb_keysym_t> syms(xcb_get_keyboard_mapping_keysyms(map.get()),
                                 xcb_get_keyboard_mapping_keysyms(map.get()) + count * per);
  auto keyFor = [&](xcb_keysym_t sym) -> int {
    for (int k = 0; k < count; ++k)
      if (syms[static_cast<std::size_t>(k * per)] == sym) return first + k;
    return -1;
  };
  auto spare = [&]() -> int {
    for (int k = count - 1; k >= 0; --k) {
      const auto from = syms.begin() + k * per;
      // A spare is a keycode that maps no keysym at all, searched from the top of the range down.
      if (std::all_of(from, from + per, [](xcb_keysym_t s) { return s == 0; })) return first + k;
    }
    return -1;
  };
  for (const uint c : text.toUcs4()) {
    // Latin-1 characters are their own keysyms; the others are Unicode keysyms.
    const xcb_keysym_t sym = c < 0x100 ? c : 0x01000000 | c;
    int code = keyFor(sym);
    if (code < 0) {
      code = spare();
      // When no spare keycode is left, typing stops here. The rest of the text is silently
      // dropped.
      if (code < 0) return;
      // Every column gets the same keysym, so the key types the character whatever modifiers are
      // held.
      const std::vector<xcb_keysym_t> row(static_cast<std::size_t>(per), sym);
      xcb_change_keyboard_mapping(conn_, 1, static_cast<xcb_keycode_t>(code), static_cast<uint8_t>(per), row.data());
      // The local copy is updated too, so a character that repeats reuses the same keycode and
      // spare() does not hand it out again.
      std::copy(row.begin(), row.end(), syms.begin() + (code - first) * per);
      borrowed_.push_back(static_cast<xcb_keycode_t>(code));
    }
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, static_cast<uint8_t>(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, static_cast<uint8_t>(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

void XProbe::requestActivate(xcb_window_t window) {
  // In EWMH the first value is the source indication, and 2 marks the request as coming from a
  // pager rather than an application.
  sendToRoot(window, atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0});
}

// EWMH puts the timestamp first here, then the source indication 2, meaning a pager.
void XProbe::requestClose(xcb_window_t window) { sendToRoot(window, atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, 2}); }

void XProbe::sendDelete(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // The message goes straight to the window, not through the root, so the manager never sees it.
  // An empty event mask delivers it to the client that created the window.
  xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(conn_);
}

}  // namespace x11test
