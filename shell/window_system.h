#pragma once
// The window model every window follows: windows by name, defined anew at each opening from a
// description, a nested event loop per window, and the current-window stack around every
// handler. The Qt adapter and the tests' scripted double both implement it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/user_side.h"

namespace shell {

inline constexpr const char* kMainWindow = "WDOCLAW";
inline constexpr const char* kSectionListWindow = "WDOCLAWSYMLIS";
inline constexpr const char* kResultsWindow = "WDOHELPEDVIEWHD";

// What a control's event runs.
enum class Action {
  None,
  PDFSHOW,
  IPCBNS,
  CRPCBNSS,
  IEABSA,
  RELEASETHISWINDOW,
  SEARCHCLAWVIEWHEADHS,
  PLQUIT,
  CLAWSYMLISTSHOWHS,
  SAVECRLAWS,
  HELPEDLISTSHOWHEADHSCLAWS,
};

enum class ControlKind { Label, Picture, Button, TextBox, Grid };

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct FontSpec {
  std::string family;
  int points = 0;
  bool bold = false;
};

struct ControlSpec {
  std::string name;
  ControlKind kind = ControlKind::Label;
  int left = 0, top = 0, width = 0, height = 0;  // pictures: the box the picture is fitted into
  std::string text;                              // caption, initial text, or a grid's header
  FontSpec font;                                 // empty family: the window's default font
  std::optional<Rgb> back, fore;                 // none: the system's colours
  bool centred = false;
  std::string tooltip;
  std::string pictureFile;  // relative to the working directory
  engine::GridRows rows;    // grids only
  Action action = Action::None;
};

struct WindowSpec {
  std::string name;
  std::string caption;
  int width = 0, height = 0;  // outer size, frame included
  Rgb background{100, 149, 237};
  FontSpec defaultFont;
  std::vector<ControlSpec> controls;  // creation order = focus order

  const ControlSpec* control(const std::string& controlName) const;
};

class WindowSystem {
 public:
  using Handler = std::function<void(Action)>;
  virtual ~WindowSystem() = default;

  void setHandler(Handler handler) { handler_ = std::move(handler); }

  // The window whose handler is running; empty outside every handler.
  const std::string& current() const { return current_; }

  // Runs a control's action as a handler of `window`: the current window is that window while
  // it runs and the previous one again afterwards.
  void dispatch(const std::string& window, Action action);

  // Whether a window of that name (letter case ignored) is open.
  virtual bool exists(const std::string& name) const = 0;
  // Defines the window, centres it, shows it, focuses its first focusable control and runs its
  // event loop until it is released; the window is then destroyed.
  virtual void run(const WindowSpec& spec) = 0;
  virtual void hide(const std::string& name) = 0;
  // Shows the window again as it was left and handles the events already waiting.
  virtual void show(const std::string& name) = 0;
  // Destroys the window; its loop ends once the running handler returns.
  virtual void release(const std::string& name) = 0;
  // Information box with an empty title; returns when dismissed.
  virtual void message(const std::string& text) = 0;
  // The failure path's box, with the error icon.
  virtual void errorBox(const std::string& title, const std::string& text) = 0;
  // The text box's text as bytes in each encoding the rows of the window's grid are shown in.
  virtual engine::TypedText textBoxText(const std::string& window, const std::string& control) = 0;
  // The text of the grid's selected row; empty when no row is selected.
  virtual std::string selectedRowText(const std::string& window, const std::string& grid) = 0;
  // Shows the file in the text editor; returns when the editor has been closed.
  virtual void editFile(const std::filesystem::path& file) = 0;
  // The desktop's open action; not waited for.
  virtual void openDocument(const std::filesystem::path& file) = 0;

 private:
  Handler handler_;
  std::string current_;
};

}  // namespace shell
