#include "platform/editor_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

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
bool readFile(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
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
  readFile(file_, original_);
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
    bytes = encodeEditorText(text, style_.crlf, style_.utf8);
  }
  if (!writeFile(file_, bytes)) {
    QMessageBox::warning(this, windowTitle(), tr("The file could not be saved."));
    return false;
  }
  original_ = std::move(bytes);
  editor_->document()->setModified(false);
  return true;
}

bool EditorWindow::confirmClose() {
  if (!editor_->document()->isModified()) return true;
  auto answer = QMessageBox::question(this, windowTitle(), tr("Save the changes?"),
                                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  if (answer == QMessageBox::Save) return save();
  return answer == QMessageBox::Discard;
}

void EditorWindow::reject() {
  if (confirmClose()) QDialog::reject();
}

void EditorWindow::updateTitle() {
  QString name = QString::fromStdString(file_.filename().string());
  setWindowTitle((editor_->document()->isModified() ? QStringLiteral("*") : QString()) + name);
}

}  // namespace platform
