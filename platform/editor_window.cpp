#include "platform/editor_window.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/text.h"
#include "platform/local_files.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "tables/file_io.h"

namespace platform {

QString unheldCharacters(const QString& text, bool utf8) {
  QString unheld;
  if (utf8) return unheld;
  QList<char32_t> seen;
  for (const auto u : text.toUcs4()) {
    const auto c = static_cast<char32_t>(u);
    if (c <= 0xFF || seen.contains(c)) continue;
    seen.append(c);
    unheld += QString::fromUcs4(&c, 1);
  }
  return unheld;
}

std::string encodeEditorText(const QString& text, bool crlf, bool utf8) {
  QString t = text;
  if (crlf) t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return toBytes(t, utf8 ? Encoding::Utf8 : Encoding::Latin1).bytes;
}

namespace {

// The pieces of a file as the editor shows them: each piece's bytes and the text shown for them.
struct Piece {
  std::size_t byte;  // where its bytes begin
  qsizetype text;    // where its text begins
};

// UTF-8 is valid here: the lead byte gives the length.
char32_t codePoint(const std::string& b, std::size_t i, std::size_t& len) {
  const auto u = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(b[k])); };
  const char32_t c = u(i);
  len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (len == 1) return c;
  char32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (u(i + k) & 0x3F);
  return cp;
}

// Splits the bytes into pieces and gives the text they show; a piece boundary falls between
// any two characters. The text is the one the widget shows: it makes one line break of each CR,
// LF and CR LF, of the paragraph and line separators, and of the two characters it keeps as its
// frame markers (U+FDD0, U+FDD1).
QString piecesOf(const std::string& bytes, const EditorText& style, std::vector<Piece>* pieces) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  const auto mark = [&](std::size_t byte) {
    if (pieces) pieces->push_back({byte, text.size()});
  };
  std::size_t i = 0;
  if (style.utf8 && bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    mark(0);  // the byte-order mark: shown as nothing
    i = 3;
  }
  while (i < bytes.size()) {
    mark(i);
    if (bytes[i] == '\r') {
      text += QLatin1Char('\n');
      i += style.crlf && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
    } else if (style.utf8) {
      std::size_t len = 1;
      char32_t c = codePoint(bytes, i, len);
      if (c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) c = U'\n';
      if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
      } else {
        text += QChar(static_cast<char16_t>(c));
      }
      i += len;
    } else {
      text += QChar(static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
  mark(bytes.size());
  return text;
}

}  // namespace

EditorText decodeEditorText(const std::string& bytes) {
  EditorText out;
  out.crlf = bytes.find("\r\n") != std::string::npos;
  out.utf8 = text::isValidUtf8(bytes);
  out.text = piecesOf(bytes, out, nullptr);
  return out;
}

std::optional<std::string> editedBytes(const std::string& original, const EditorText& style, const QString& shown,
                                       const QString& text) {
  std::vector<Piece> pieces;
  if (piecesOf(original, style, &pieces) != shown) return std::nullopt;
  const qsizetype n0 = shown.size(), n1 = text.size();
  qsizetype head = 0;
  while (head < n0 && head < n1 && shown[head] == text[head]) ++head;
  qsizetype tail = 0;
  while (tail < n0 - head && tail < n1 - head && shown[n0 - 1 - tail] == text[n1 - 1 - tail]) ++tail;
  // The kept bytes end and begin on piece boundaries: the last one within the common head, the
  // first one within the common tail.
  std::size_t b = 0;
  while (b + 1 < pieces.size() && pieces[b + 1].text <= head) ++b;
  std::size_t e = pieces.size() - 1;
  while (e > b && pieces[e - 1].text >= n0 - tail) --e;
  std::string changed;
  for (;;) {
    const qsizetype from = pieces[b].text;
    changed = encodeEditorText(text.mid(from, n1 - (n0 - pieces[e].text) - from), style.crlf, style.utf8);
    // A lone CR kept just before an LF would make one line end of two the next time the file
    // is read: the CR goes into the changed stretch and becomes the file's line end there.
    const std::size_t cut = pieces[b].byte;
    const char next = !changed.empty() ? changed[0] : pieces[e].byte < original.size() ? original[pieces[e].byte] : 0;
    if (cut == 0 || original[cut - 1] != '\r' || next != '\n') break;
    --b;
  }
  return original.substr(0, pieces[b].byte) + changed + original.substr(pieces[e].byte);
}

namespace {
// "क्ष" => "क ् ष": a few of them, spaced so each can be seen.
QString listed(const QString& characters) {
  constexpr int kShown = 20;
  const auto all = characters.toUcs4();
  QStringList parts;
  for (qsizetype i = 0; i < all.size() && i < kShown; ++i) {
    const auto c = static_cast<char32_t>(all[i]);
    parts << QString::fromUcs4(&c, 1);
  }
  if (all.size() > kShown) parts << QStringLiteral("...");
  return parts.join(QLatin1Char(' '));
}

// "Caf\u0269 2023" read back for "Caf\u00C9\u00A9 2023" => "Caf\u0269 2023": the line of the text
// read back where the two first differ, cut around that place to what a box shows.
QString whereItDiffers(const QString& readBack, const QString& text) {
  constexpr qsizetype kBefore = 20, kWidth = 60;
  qsizetype at = 0;
  while (at < readBack.size() && at < text.size() && readBack[at] == text[at]) ++at;
  const qsizetype begin = at == 0 ? 0 : readBack.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
  qsizetype end = readBack.indexOf(QLatin1Char('\n'), at);
  if (end < 0) end = readBack.size();
  qsizetype from = begin, to = end;
  if (end - begin > kWidth) {
    from = std::max(begin, at - kBefore);
    to = std::min(end, from + kWidth);
    if (from > begin && readBack[from].isLowSurrogate()) ++from;
    if (to < end && readBack[to - 1].isHighSurrogate()) ++to;
  }
  return (from > begin ? QStringLiteral("...") : QString()) + readBack.mid(from, to - from) +
         (to < end ? QStringLiteral("...") : QString());
}
}  // namespace

EditorWindow::EditorWindow(std::filesystem::path file, QWidget* parent) : QDialog(parent), file_(std::move(file)) {
  // Modal to the window that opened it only: the console stays free, so closing it still ends
  // the program while the editor is up. It stays above the console all the same, or a click
  // there would hide it behind. The hint comes after the modality, which may reset the flags.
  setWindowModality(Qt::WindowModal);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setObjectName(QStringLiteral("Editor"));
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName(QStringLiteral("text"));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(11);
  editor_->setFont(mono);
  save_ = new QPushButton(tr("&Save"), this);
  save_->setObjectName(QStringLiteral("Save"));
  close_ = new QPushButton(tr("&Close"), this);
  close_->setObjectName(QStringLiteral("Close"));
  save_->setAutoDefault(false);
  close_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(editor_);
  layout->addLayout(buttons);
  resize(900, 600);

  // Only a file that is not there yet opens empty, for Save to create. One that cannot be read
  // is not shown and never written: saving the empty page would put nothing in its place.
  struct stat loaded {};
  if (const int error = loadLocalFile(file_, original_, &loaded); error == 0) {
    onDisk_ = loaded;
    presentOnDisk_ = true;
  } else if (error != ENOENT) {
    unreadable_ = error == kNotRegularFile ? tr("it is not a regular file") : errorText(error);
    editor_->setReadOnly(true);
    save_->setEnabled(false);
    QTimer::singleShot(0, this, [this] {
      ask(QMessageBox::Warning,
          tr("%1 could not be read: %2.\nIt is not shown here, and it will not be saved.")
              .arg(displayPath(file_.filename()), unreadable_),
          QMessageBox::Ok);
    });
  }
  style_ = decodeEditorText(original_);
  if (original_.empty()) style_.crlf = true;  // new text gets the reports' line ends
  editor_->setPlainText(style_.text);
  editor_->document()->setModified(false);
  shown_ = documentText();
  editor_->setFocus();

  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { updateTitle(); });
  updateTitle();
}

QString EditorWindow::documentText() const {
  // The raw text keeps non-breaking spaces; paragraph breaks come back as line ends.
  QString text = editor_->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  text.replace(QChar::LineSeparator, QChar('\n'));
  return text;
}

bool EditorWindow::unchangedOnDisk() const {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) return errno != ENOENT ? true : !presentOnDisk_;  // unknown: the save tells
  return presentOnDisk_ && st.st_dev == onDisk_.st_dev && st.st_ino == onDisk_.st_ino &&
         st.st_size == onDisk_.st_size && st.st_mtim.tv_sec == onDisk_.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec == onDisk_.st_mtim.tv_nsec;
}

void EditorWindow::noteOnDisk() { presentOnDisk_ = ::stat(file_.c_str(), &onDisk_) == 0; }

bool EditorWindow::save() {
  if (!unreadable_.isEmpty()) return false;
  std::string bytes = original_;
  QString text = shown_;
  if (editor_->document()->isModified()) {
    text = documentText();
    // The file's other bytes are Latin-1 text read back into later reports as they stand:
    // rather than change the encoding under them, text it cannot hold is refused.
    const QString unheld = unheldCharacters(text, style_.utf8);
    if (!unheld.isEmpty()) {
      ask(QMessageBox::Warning,
          tr("Not saved. This file is Latin-1 text, which cannot hold these characters:\n%1\n"
             "Remove or replace them, then save again.")
              .arg(listed(unheld)),
          QMessageBox::Ok);
      return false;
    }
    // Where the text shown does not map back onto the bytes, only the whole text can be written.
    std::optional<std::string> kept = editedBytes(original_, style_, shown_, text);
    const bool anew = !kept;
    bytes = kept ? std::move(*kept) : encodeEditorText(text, style_.crlf, style_.utf8);
    {
      // Read as the editor opens files, the new bytes may show other text: Latin-1 bytes that
      // an edit made valid UTF-8, a U+FEFF at the start taken for a byte-order mark.
      const QString readBack = decodeEditorText(bytes).text;
      const QString name = displayPath(file_.filename());
      const QString cannotKeep =
          tr("Some bytes of %1 cannot be shown here as they are, so they cannot be kept as they stand.\n").arg(name);
      QString question;
      if (readBack == text && anew)
        question = cannotKeep + tr("Save writes the whole file anew from the text shown. Save it?");
      else if (readBack != text && anew)
        question = cannotKeep +
                   tr("Save writes the whole file anew from the text shown, but it would read back as other text "
                      "the next time it is opened:\n%1\nSave it all the same?")
                       .arg(whereItDiffers(readBack, text));
      else if (readBack != text)
        question = tr("Saved as they now stand, the bytes of %1 would read back as other text the next time it "
                      "is opened:\n%2\nSave it all the same?")
                       .arg(name, whereItDiffers(readBack, text));
      if (!question.isEmpty() &&
          ask(QMessageBox::Question, question, QMessageBox::Save | QMessageBox::Cancel) != QMessageBox::Save)
        return false;
    }
  }
  // As desktop editors do: another program's version is not lost without a word.
  if (!unchangedOnDisk() &&
      ask(QMessageBox::Question,
          tr("%1 was changed by another program since it was opened here.\nSave over that program's version?")
              .arg(displayPath(file_.filename())),
          QMessageBox::Save | QMessageBox::Cancel) != QMessageBox::Save)
    return false;
  bool cut = false;
  bool unsynced = false;
  if (const int error = tables::replaceFile(file_, bytes, &cut, &unsynced); error != 0 && unsynced) {
    // The new text stands under the name; only the directory's sync failed. It counts as saved.
    ask(QMessageBox::Warning,
        tr("%1 was saved, but the system could not confirm that it is safely on disk: %2.\nIt may not survive a power cut.")
            .arg(displayPath(file_.filename()), errorText(error)),
        QMessageBox::Ok);
  } else if (error != 0) {
    if (cut) noteOnDisk();  // what stands there now is this editor's doing
    ask(QMessageBox::Warning,
        (cut ? tr("The file could not be saved: %1.\nIt was being written in place; only part of it may be there.")
             : tr("The file could not be saved: %1.\nThe file is as it was before."))
            .arg(errorText(error)),
        QMessageBox::Ok);
    return false;
  }
  original_ = std::move(bytes);
  shown_ = text;
  editor_->document()->setModified(false);
  noteOnDisk();
  return true;
}

bool EditorWindow::confirmClose() {
  if (!editor_->document()->isModified()) return true;
  const auto answer = ask(QMessageBox::Question, tr("Save the changes?"),
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  if (answer == QMessageBox::Save) return save();
  return answer == QMessageBox::Discard;
}

void EditorWindow::reject() {
  if (confirmClose()) QDialog::reject();
}

QMessageBox::StandardButton EditorWindow::ask(QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons) {
  // Modal to the editor only, like every box of ours: the console can still be closed.
  MessageBox box(icon, windowTitle(), text, this);
  box.setStandardButtons(buttons);
  QTimer::singleShot(0, &box, [this, &box, text] { Q_EMIT boxShown(&box, text); });
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  return clicked ? box.standardButton(clicked) : QMessageBox::Cancel;
}

void EditorWindow::updateTitle() {
  QString name = displayPath(file_.filename());
  setWindowTitle((editor_->document()->isModified() ? QStringLiteral("*") : QString()) + name);
}

}  // namespace platform
