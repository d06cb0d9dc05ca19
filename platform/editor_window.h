#pragma once
// The text editor the reports are shown in: a modal window with a plain-text editor, Save and
// Close. A file saved unchanged is written back byte for byte. An edited save writes anew only
// the stretch from the first to the last character that changed, in the file's line ends (CR LF
// or LF) and its encoding (UTF-8 when the file was valid UTF-8, else Latin-1); every byte before
// and after it stays as it was, among them whatever the widget shows as a line break though it
// is not the file's line end (a CR alone, the CR of CR CR LF, U+2028, U+2029, U+FDD0, U+FDD1)
// and a leading UTF-8 byte-order mark (not shown). Inside the changed stretch such a character
// becomes the file's line end; so does a lone CR that the edit would put just before an LF.
// Should the text shown not map back onto the bytes, the user is asked before the whole file is
// written anew from the text; should the new bytes read back as other text the next time the
// file is opened (Latin-1 bytes an edit made valid UTF-8), the user is asked before they are
// written, and told how they would read.
// Text the file's encoding cannot hold is not saved: the user is told which characters, and
// the window stays open with the text. The file is replaced by the file level's one rule
// (tables::FileReplacement); a file that may not be written is not saved, and the text stays.
// Where only the directory's sync fails, the new version is under the name: it counts as saved,
// and the user is told it may not survive a power cut.
// Only a missing file opens empty. A file that cannot be read is not shown: the editor says why
// and never writes it. A file another program changed since it was loaded is saved over only
// when the user says so.

#include <sys/stat.h>

#include <QDialog>
#include <QMessageBox>
#include <filesystem>
#include <optional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace platform {

struct EditorText {
  QString text;       // as the widget shows it: every line break as "\n"
  bool crlf = false;  // the file ends its lines with CR LF
  bool utf8 = true;   // the file was valid UTF-8
};

// "\r\nA\r\r\n\x1a" => {"\nA\n\n\x1a", crlf, utf8}. One rule gives this text and the pieces
// editedBytes maps it back by: each CR LF (in a CR LF file), CR, LF, U+2028, U+2029, U+FDD0 and
// U+FDD1 is one "\n"; a leading byte-order mark is dropped.
EditorText decodeEditorText(const std::string& bytes);
// The characters of `text` the encoding cannot hold, each once, in the order they first come;
// empty when it holds them all (UTF-8 holds every one).
QString unheldCharacters(const QString& text, bool utf8);
// Back to bytes in the given style; any character unheldCharacters names becomes "?".
std::string encodeEditorText(const QString& text, bool crlf, bool utf8);
// The bytes for `text`, edited from `shown` (the text as the editor showed `original`): the bytes
// of `original` before and after the changed stretch, and that stretch encoded in the style.
// "\xEF\xBB\xBFa\rb" shown as "a\nb", edited to "a\nbc" => "\xEF\xBB\xBFa\rbc". None when
// `shown` is not the text decodeEditorText gives for `original`.
std::optional<std::string> editedBytes(const std::string& original, const EditorText& style, const QString& shown,
                                       const QString& text);

class EditorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit EditorWindow(std::filesystem::path file, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* closeButton() const { return close_; }
  const std::filesystem::path& file() const { return file_; }

  // Writes the file; false (with a message) when it is not written.
  bool save();
  // Why the file could not be read, in words; empty when it was read or is missing.
  const QString& unreadable() const { return unreadable_; }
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
  // The editor's text as it is saved: paragraph and line separators as "\n".
  QString documentText() const;
  // Whether the file under the name is still the one loaded or last saved.
  bool unchangedOnDisk() const;
  void noteOnDisk();

  std::filesystem::path file_;
  std::string original_;  // the bytes as loaded or last saved
  QString shown_;         // the text the editor showed for them
  EditorText style_;
  QString unreadable_;
  struct stat onDisk_ {};  // the file as loaded or last saved
  bool presentOnDisk_ = false;
  QPlainTextEdit* editor_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace platform
