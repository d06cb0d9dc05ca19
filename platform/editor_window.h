#pragma once
// The text editor the reports are shown in: a modal window with a plain-text editor, Save and
// Close. A file saved unchanged is written back byte for byte; edited text keeps the file's
// line ends (CR LF or LF) and its encoding (UTF-8 when the file was valid UTF-8, else Latin-1).
// Text the file's encoding cannot hold is not saved: the user is told which characters, and
// the window stays open with the text. A save replaces the file whole or not at all.

#include <QDialog>
#include <QMessageBox>
#include <filesystem>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace platform {

struct EditorText {
  QString text;       // line ends as "\n"
  bool crlf = false;  // the file ends its lines with CR LF
  bool utf8 = true;   // the file was valid UTF-8
};

// "\r\nA\r\n\x1a" => {"\nA\n\x1a", crlf, utf8}. A CR that is not followed by LF stays in the text.
EditorText decodeEditorText(const std::string& bytes);
// The characters of `text` the encoding cannot hold, each once, in the order they first come;
// empty when it holds them all (UTF-8 holds every one).
QString unheldCharacters(const QString& text, bool utf8);
// Back to bytes in the given style; any character unheldCharacters names becomes "?".
std::string encodeEditorText(const QString& text, bool crlf, bool utf8);

class EditorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit EditorWindow(std::filesystem::path file, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* closeButton() const { return close_; }
  const std::filesystem::path& file() const { return file_; }

  // Writes the file; false (with a message) when it cannot be written.
  bool save();
  // Close, Escape and the close box all come here.
  void reject() override;

 Q_SIGNALS:
  // A box of the editor's own is up (fired from inside its event loop), so a test can answer it.
  void boxShown(QMessageBox* box, const QString& text);

 private:
  QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons);
  // Whether the window may close: unsaved changes are saved or dropped as the user says.
  bool confirmClose();
  void updateTitle();

  std::filesystem::path file_;
  std::string original_;  // the bytes as loaded or last saved
  EditorText style_;
  QPlainTextEdit* editor_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace platform
