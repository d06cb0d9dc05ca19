#pragma once
// The window model over Qt Widgets: each window is a top-level widget built from its
// WindowSpec, run in a nested event loop of its own until it is released.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_open.h"
#include "platform/qt_text.h"
#include "shell/window_system.h"

class QEventLoop;
class QMessageBox;

namespace platform {

class EditorWindow;

class QtWindowSystem : public QObject, public shell::WindowSystem {
  Q_OBJECT

 public:
  // Picture files are looked up through `resolve` (names relative to the working directory,
  // letter case ignored).
  explicit QtWindowSystem(std::function<std::filesystem::path(const std::string&)> resolve,
                          QObject* parent = nullptr);
  ~QtWindowSystem() override;

  bool exists(const std::string& name) const override;
  void run(const shell::WindowSpec& spec) override;
  void hide(const std::string& name) override;
  void show(const std::string& name) override;
  void release(const std::string& name) override;
  void message(const std::string& text) override;
  void errorBox(const std::string& title, const std::string& text) override;
  engine::TypedText textBoxText(const std::string& window, const std::string& control) override;
  std::string selectedRowText(const std::string& window, const std::string& grid) override;
  void editFile(const std::filesystem::path& file) override;
  void openDocument(const std::filesystem::path& file) override;

  // The open window of that name (its controls are children named as in its WindowSpec), or null.
  QWidget* window(const std::string& name) const;

  // Runs the control's action as a handler of the window (what a click or a key does).
  void trigger(const std::string& window, shell::Action action);
  // Whether a handler's failure is on its way out to the failure path.
  bool failurePending() const { return static_cast<bool>(pending_); }
  // A close request: the window's exit button's action.
  void closeRequested(const std::string& window);

  // Replaces the desktop's open action (tests record instead of starting a viewer); an empty
  // one brings the desktop's own back.
  void setDocumentOpener(std::function<void(const std::filesystem::path&)> opener);

  // The picture rule: the size a W x H picture takes in a Wb x Hb box.
  static QSize fittedSize(int boxWidth, int boxHeight, int width, int height);

 Q_SIGNALS:
  // Fired from inside the window's, the box's or the editor's own event loop, once it runs,
  // so a test can play the user there.
  void windowOpened(const QString& name);
  void messageShown(QMessageBox* box, const QString& text);
  void editorShown(EditorWindow* editor, const QString& path);
  // The desktop was asked to open a document.
  void documentOpened(const QString& path);
  // The desktop's own open action has its answer: false where no application opens the
  // document (its box is up by now), true for any other end of the launcher.
  void documentAnswered(const QString& path, bool shown);

 private:
  struct Open {
    std::string name;  // as its WindowSpec spells it
    QPointer<QWidget> widget;
    QEventLoop* loop = nullptr;
    shell::Action exitAction = shell::Action::None;
    // How its grid shows its rows as a whole: the bytes its search word is kept as.
    Encoding typedAs = Encoding::Utf8;
  };

  Open* find(const std::string& name);
  const Open* find(const std::string& name) const;
  QWidget* build(const shell::WindowSpec& spec);
  QWidget* owner() const;
  // A failure thrown by a handler is held while the Qt event loops unwind, then thrown on
  // from our own code, never through Qt's.
  void rethrowPending();
  // What the desktop shows when nothing could be given the document.
  void nothingShows(const std::filesystem::path& file);

  std::function<std::filesystem::path(const std::string&)> resolve_;
  std::map<std::string, Open> open_;     // by upper-case name
  std::vector<QEventLoop*> loops_;  // running window loops, innermost last
  std::function<void(const std::filesystem::path&)> openDocument_;
  DesktopOpen desktop_;
  // The desktop's boxes, which belong to none of our windows.
  std::vector<QPointer<QWidget>> desktopBoxes_;
  std::exception_ptr pending_;
  // Windows a failure unwound, kept until the error box has been dismissed.
  std::vector<std::unique_ptr<QWidget>> failed_;
};

}  // namespace platform
