#pragma once
// A scripted stand-in for the window toolkit: records every call in order and plays the user
// each time a window opens.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/window_system.h"
#include "base/text.h"

namespace testsupport {

class ScriptedWindows : public shell::WindowSystem {
 public:
  struct Window {
    shell::WindowSpec spec;
    bool visible = false;
    engine::TypedText textBox;  // text1, where the window has one
    int selectedRow = 0;  // 1-based; 0 = none
  };
  // What the user does while one window is open. It must end by releasing the window.
  using Script = std::function<void(ScriptedWindows&)>;
  using EditorHook = std::function<void(const std::filesystem::path&)>;

  // Queue the user's part for the next opening of a window of that name.
  void onOpen(const std::string& window, Script script) { scripts_[window].push_back(std::move(script)); }
  void onEdit(EditorHook hook) { editorHook_ = std::move(hook); }

  std::vector<std::string> log;
  void note(const std::string& entry) { log.push_back(entry); }

  // Log entries equal to the entry, or beginning with it when it ends in '*'.
  int count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log)
      if (entry.back() == '*' ? e.rfind(entry.substr(0, entry.size() - 1), 0) == 0 : e == entry) ++n;
    return n;
  }

  // The user's actions, on the innermost open window.
  Window& top() { return windows_.at(order_.back()); }
  const std::string& topName() const { return order_.back(); }
  // Bytes that read the same in both encodings a row may be shown in; held false: a word
  // neither can write, shown as these bytes.
  void type(const std::string& text, bool held = true) {
    type(held ? engine::TypedText{text, text, text} : engine::TypedText{text, std::nullopt, std::nullopt});
  }
  void type(engine::TypedText typed) { top().textBox = std::move(typed); }
  void press(const std::string& control) {
    const shell::ControlSpec* c = top().spec.control(control);
    if (!c) throw std::runtime_error("no control " + control);
    dispatch(topName(), c->action);
  }
  void select(int row) { top().selectedRow = row; }
  void clickBelowRows() { top().selectedRow = 0; }
  // A double-click or Enter on the grid.
  void activateGrid() { press("GridPL"); }
  const engine::GridRows& gridRows() { return top().spec.control("GridPL")->rows; }

  // WindowSystem
  bool exists(const std::string& name) const override { return windows_.count(key(name)) != 0; }

  void run(const shell::WindowSpec& spec) override {
    std::string name = key(spec.name);
    Window w;
    w.spec = spec;
    w.visible = true;
    if (const auto* box = spec.control("text1")) w.textBox = {box->text, box->text, box->text};
    if (const auto* grid = spec.control("GridPL")) w.selectedRow = grid->rows.empty() ? 0 : 1;
    windows_[name] = w;
    order_.push_back(name);
    note("open " + spec.name);
    auto& queue = scripts_[spec.name];
    if (!queue.empty()) {
      Script s = std::move(queue.front());
      queue.pop_front();
      s(*this);
    }
    if (exists(name)) {
      note("stuck " + spec.name);
      release(name);
    }
  }

  void hide(const std::string& name) override {
    note("hide " + name);
    if (auto it = windows_.find(key(name)); it != windows_.end()) it->second.visible = false;
  }
  void show(const std::string& name) override {
    note("show " + name);
    if (auto it = windows_.find(key(name)); it != windows_.end()) it->second.visible = true;
  }
  void release(const std::string& name) override {
    note("release " + name);
    windows_.erase(key(name));
    std::erase(order_, key(name));
  }
  void message(const std::string& text) override { note("message " + text); }
  // Runs as an error box comes up, before it is noted.
  std::function<void()> atErrorBox;
  void errorBox(const std::string& title, const std::string& text) override {
    if (atErrorBox) atErrorBox();
    note("error " + title + ": " + text);
  }
  engine::TypedText textBoxText(const std::string& window, const std::string&) override {
    return windows_.at(key(window)).textBox;
  }
  std::string selectedRowText(const std::string& window, const std::string&) override {
    const Window& w = windows_.at(key(window));
    const auto& rows = w.spec.control("GridPL")->rows;
    if (w.selectedRow < 1 || w.selectedRow > static_cast<int>(rows.size())) return {};
    return rows[w.selectedRow - 1];
  }
  void editFile(const std::filesystem::path& file) override {
    note("edit " + file.filename().string());
    if (editorHook_) editorHook_(file);
  }
  void openDocument(const std::filesystem::path& file) override { note("document " + file.filename().string()); }

  bool visible(const std::string& name) const {
    auto it = windows_.find(key(name));
    return it != windows_.end() && it->second.visible;
  }

 private:
  // Window names are matched without regard to letter case.
  static std::string key(const std::string& name) { return text::upper(name); }

  std::map<std::string, Window> windows_;
  std::vector<std::string> order_;
  std::map<std::string, std::deque<Script>> scripts_;
  EditorHook editorHook_;
};

}  // namespace testsupport
