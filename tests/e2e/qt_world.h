#pragma once
// The real program objects as main() wires them, with a fixed clock, a progress screen that
// does not wait, and a user who plays a queued script each time a window opens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/editor_window.h"
#include "app/program.h"
#include "tests/support/world.h"

namespace e2e {

using testsupport::christmas;

// A law table line list that yields headings with "murder" in both acts.
inline const std::vector<std::string> kOldAct = {
    "THE INDIAN PENAL CODE",
    "299. Culpable homicide.--Whoever causes death by doing an act",
    "300. Murder.--Except in the cases hereinafter excepted, culpable homicide is murder",
    "302. Punishment for murder.--Whoever commits murder shall be punished with death",
    "378. Theft.--Whoever, intending to take dishonestly any movable property",
};
inline const std::vector<std::string> kNewAct = {
    "THE BHARATIYA NYAYA SANHITA",
    "100. Culpable homicide.--Whoever causes death by doing an act",
    "101. Murder.--Except in the cases hereinafter excepted, culpable homicide is murder",
    "103. Punishment for murder.--Whoever commits murder shall be punished with death",
    "303. Theft.--Whoever, intending to take dishonestly any movable property",
};

// Waits for nothing and keeps the percentage line of every progress step.
class StepLog final : public shell::KeyWait {
 public:
  bool waitForKey(int) override {
    if (grid) lines.push_back(grid->rowText(16));
    return false;
  }
  const shell::ConsoleGrid* grid = nullptr;
  std::vector<std::string> lines;
};

struct Shown {
  std::string text;
  bool windowVisible = false;  // whether any of our windows was visible meanwhile
};

class QtWorld {
 public:
  using Script = std::function<void(QWidget& window)>;

  testsupport::TempDir dir;
  base::FixedClock clock{christmas()};
  StepLog steps;
  int progressRuns = 0;
  app::Program program{dir.path(), clock, &steps, [this] { ++progressRuns; }};
  tables::TableStore& store = program.store;
  engine::AppState& state = program.state;
  shell::ConsoleGrid& grid = program.grid;
  platform::QtWindowSystem& windows = program.windows;
  shell::Procedures& procedures = program.procedures;
  platform::ConsoleWindow& console = program.console;
  engine::Comparison& engine = program.engine;

  std::vector<std::string> opened;     // windows, in the order they opened
  std::vector<Shown> messages;         // message boxes, accepted at once
  std::vector<std::string> boxTitles;  // their titles
  std::vector<std::string> edited;     // files shown in the editor, by name
  std::vector<std::string> editedBytes;
  std::vector<bool> editedWithWindowVisible;
  std::vector<std::string> documents;  // documents handed to the desktop
  std::function<void(platform::EditorWindow&)> inEditor;  // the user's part in the editor
  std::function<void(QMessageBox&)> inMessage;            // before the box is accepted

  // dirTag: bytes for the working directory's name (testsupport::kNotUtf8).
  explicit QtWorld(const std::string& dirTag = {}) : dir(dirTag) {
    steps.grid = &grid;
    windows.setDocumentOpener([this](const std::filesystem::path& p) { documents.push_back(p.string()); });
    QObject::connect(&windows, &platform::QtWindowSystem::windowOpened, [this](const QString& name) { play(name); });
    QObject::connect(&windows, &platform::QtWindowSystem::messageShown, [this](QMessageBox* box, const QString& text) {
      messages.push_back({text.toStdString(), anyVisible()});
      boxTitles.push_back(box->windowTitle().toStdString());
      if (inMessage) inMessage(*box);
      box->button(QMessageBox::Ok)->click();
    });
    QObject::connect(&windows, &platform::QtWindowSystem::editorShown,
                     [this](platform::EditorWindow* editor, const QString&) {
                       edited.push_back(editor->file().filename().string());
                       editedBytes.push_back(testsupport::readBytes(editor->file()));
                       editedWithWindowVisible.push_back(anyVisible());
                       if (inEditor) inEditor(*editor);
                       editor->closeButton()->click();
                     });
  }

  void laws(const std::vector<std::string>& oldAct = kOldAct, const std::vector<std::string>& newAct = kNewAct) {
    testsupport::writeLawTable(store, "bract3", oldAct);
    testsupport::writeLawTable(store, "dact3249", newAct);
  }

  // The user's part for the next opening of a window; it must leave the window.
  void onOpen(const std::string& window, Script script) { scripts_[window].push_back(std::move(script)); }

  int run() { return program.run(); }

  bool anyVisible() const {
    for (const char* name : {shell::kMainWindow, shell::kSectionListWindow, shell::kResultsWindow})
      if (QWidget* w = windows.window(name); w && w->isVisible()) return true;
    return false;
  }

  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

 private:
  void play(const QString& qname) {
    const std::string name = qname.toStdString();
    opened.push_back(name);
    QWidget* window = windows.window(name);
    ASSERT_NE(window, nullptr);
    auto& queue = scripts_[name];
    if (queue.empty()) {
      ADD_FAILURE() << "no script for " << name;
    } else {
      Script script = std::move(queue.front());
      queue.pop_front();
      script(*window);
    }
    if (windows.exists(name) && !windows.failurePending()) {
      ADD_FAILURE() << name << " was left open";
      windows.release(name);
    }
  }

  std::map<std::string, std::deque<Script>> scripts_;
};

// The user's hands.
template <typename T = QWidget>
T* child(QWidget& window, const char* name) {
  T* w = window.findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  EXPECT_NE(w, nullptr) << "no control " << name;
  return w;
}
inline void click(QWidget& window, const char* button) {
  if (auto* b = child<QPushButton>(window, button)) QTest::mouseClick(b, Qt::LeftButton);
}
inline QTableWidget* gridOf(QWidget& window) { return child<QTableWidget>(window, "GridPL"); }
inline int rowContaining(QTableWidget* grid, const QString& part) {
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)->text().contains(part)) return r;
  return -1;
}
// A real double-click: a click, then the double-click event (QTest's alone sends no press).
inline void doubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}
inline void doubleClickRow(QTableWidget* grid, int row) {
  doubleClick(grid->viewport(), grid->visualRect(grid->model()->index(row, 0)).center());
}
inline void doubleClickBelowRows(QTableWidget* grid) {
  QPoint below(20, grid->viewport()->height() - 5);
  ASSERT_FALSE(grid->indexAt(below).isValid());
  doubleClick(grid->viewport(), below);
}
inline std::string selectedText(QTableWidget* grid) {
  auto rows = grid->selectionModel()->selectedRows();
  return rows.isEmpty() ? std::string("<none>") : grid->item(rows.first().row(), 0)->text().toStdString();
}

}  // namespace e2e
