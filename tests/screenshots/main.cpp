// lawcompare_screenshots WORKDIR OUTDIR [WORD]
// Plays the user's road (IPC/BNS, search WORD, choose the first entry) on a copy of WORKDIR
// and saves main-window.png, section-list-window.png, results-window.png, editor.png (the
// extraction report) and console.png.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/editor_window.h"
#include "app/program.h"
#include "base/clock.h"

namespace fs = std::filesystem;

namespace {

// Renders the widget as it stands now and writes it as PNG. The outcome is printed on stdout or
// stderr, and the caller and-s it into ok, so one failed image makes the program return 1.
bool save(QWidget& widget, const fs::path& file) {
  const bool ok = widget.grab().save(QString::fromStdString(file.string()), "PNG");
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", file.c_str());
  return ok;
}

// Finds a child push button by its object name; the scripted steps below press buttons this way.
QPushButton* button(QWidget& window, const char* name) { return window.findChild<QPushButton*>(name); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WORKDIR OUTDIR [WORD]\n", argv[0]);
    return 2;
  }
  // With no display, Qt's offscreen platform still renders the windows for grab(). A platform
  // already set in the environment is left as it is.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The windows are released and opened in turn, and this keeps the application from quitting when
  // one closes before the next opens.
  QApplication::setQuitOnLastWindowClosed(false);
  const fs::path source = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  const QString word = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("murder");
  fs::create_directories(out);

  // A copy, so the sample directory keeps only what it had.
  const fs::path work = fs::temp_directory_path() / ("lawcompare-shots-" + std::to_string(std::random_device{}()));
  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(source))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), work / entry.path().filename());

  // A fixed clock makes the date shown in the windows the same in every image.
  base::FixedClock clock({2025, 12, 25, 10, 11, 12});
  shell::NoWait wait;
  app::Program program(work, clock, &wait);
  auto& windows = program.windows;
  auto& console = program.console;
  // The opener does nothing, so asking for a document starts no outside viewer.
  windows.setDocumentOpener([](const fs::path&) {});

  bool ok = true;
  // Each message box is accepted as soon as it is shown, so the scripted road never stops at a
  // modal box.
  QObject::connect(&windows, &platform::QtWindowSystem::messageShown, [&](QMessageBox* box, const QString& text) {
    std::printf("message: %s\n", text.toUtf8().constData());
    box->accept();
  });
  bool editorSaved = false;
  QObject::connect(&windows, &platform::QtWindowSystem::editorShown,
                   [&](platform::EditorWindow* editor, const QString&) {
                     // Only the first extraction report is saved. Every editor, this one included,
                     // is then rejected so the run goes on.
                     if (!editorSaved && editor->file().filename() == "Clawsect.prn") {
                       ok &= save(*editor, out / "editor.png");
                       editorSaved = true;
                     }
                     editor->reject();
                   });
  QObject::connect(&windows, &platform::QtWindowSystem::windowOpened, [&](const QString& name) {
    QWidget* w = windows.window(name.toStdString());
    if (!w) return;
    if (name == shell::kMainWindow) {
      ok &= save(*w, out / "main-window.png");
      button(*w, "B2")->click();
      button(*w, "B5")->click();
    } else if (name == shell::kSectionListWindow) {
      // The console is captured at the moment the section list opens.
      ok &= save(console, out / "console.png");
      auto* box = w->findChild<QLineEdit*>("text1");
      // Selecting everything first makes the insert replace whatever text the box already held.
      box->selectAll();
      box->insert(word);
      ok &= save(*w, out / "section-list-window.png");
      button(*w, "B1")->click();
      button(*w, "B3")->click();
    } else {
      auto* grid = w->findChild<QTableWidget*>("GridPL");
      for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text().startsWith(QStringLiteral("IPC-"))) {
          grid->selectRow(r);
          break;
        }
      ok &= save(*w, out / "results-window.png");
      grid->setFocus();
      // Return on the focused grid opens the chosen entry's report, which the editorShown handler
      // above saves.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(grid, &enter);  // the extraction report
      button(*w, "B2")->click();
    }
  });

  program.run();
  // The error_code overload keeps a failed removal from throwing, so it cannot change the exit
  // code.
  std::error_code ec;
  fs::remove_all(work, ec);
  return ok ? 0 : 1;
}
