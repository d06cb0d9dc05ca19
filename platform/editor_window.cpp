#include "platform/editor_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/local_files.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"

namespace platform {

EditorText decodeEditorText(const std::string& bytes) {
  EditorText out;
  out.crlf = bytes.find("\r\n") != std::string::npos;
  out.utf8 = isValidUtf8(bytes);
  out.text = out.utf8 ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                      : QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (out.crlf) out.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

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
  if (utf8) return toBytes(t);
  std::string out;
  out.reserve(static_cast<std::size_t>(t.size()));
  for (QChar c : t) out.push_back(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
  return out;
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

  // A file that cannot be read (it may not exist yet) opens empty; Save creates it.
  readLocalFile(file_, original_);
  style_ = decodeEditorText(original_);
  if (original_.empty()) style_.crlf = true;  // new text gets the reports' line ends
  editor_->setPlainText(style_.text);
  editor_->document()->setModified(false);
  editor_->setFocus();

  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { updateTitle(); });
  updateTitle();
}

bool EditorWindow::save() {
  std::string bytes = original_;
  if (editor_->document()->isModified()) {
    // The raw text keeps non-breaking spaces; paragraph breaks come back as line ends.
    QString text = editor_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    text.replace(QChar::LineSeparator, QChar('\n'));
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
    bytes = encodeEditorText(text, style_.crlf, style_.utf8);
  }
  if (const int error = replaceLocalFile(file_, bytes); error != 0) {
    ask(QMessageBox::Warning,
        tr("The file could not be saved: %1.\nThe file is as it was before.").arg(errorText(error)),
        QMessageBox::Ok);
    return false;
  }
  original_ = std::move(bytes);
  editor_->document()->setModified(false);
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
