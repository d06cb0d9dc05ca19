#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/editor_window.h"
#include "tests/support/file_limit.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::EditorWindow;
using testsupport::kNotUtf8;
using testsupport::readBytes;
using testsupport::writeBytes;
namespace fs = std::filesystem;

// A report as the program writes it: CR LF before every line, the closing 0x1A.
const std::string kReport = "\r\nA\r\n\r\n x \r\n  \x1a";
// The same shape in Latin-1, with a non-breaking space and bytes above 127.
const std::string kLatin1 = "\r\nna\xefve\r\n\xa0x\xe9\r\n\x1a";

void insertAtStart(EditorWindow& editor, const QString& text) {
  QTextCursor cursor = editor.editor()->textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(text);
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// The user at the editor's own boxes: answers questions with `answer`, accepts the rest.
struct Boxes {
  explicit Boxes(EditorWindow& editor, QMessageBox::StandardButton answer = QMessageBox::Save) {
    QObject::connect(&editor, &EditorWindow::boxShown, [this, answer](QMessageBox* box, const QString& text) {
      texts.push_back(text);
      icons.push_back(box->icon());
      box->button(box->icon() == QMessageBox::Question ? answer : QMessageBox::Ok)->click();
    });
  }
  std::vector<QString> texts;
  std::vector<QMessageBox::Icon> icons;
};

TEST(EditorText, DecodesLineEndsAndEncodingAndEncodesBack) {
  struct Case {
    std::string bytes;
    bool crlf, utf8;
    QString text;
  } cases[] = {
      {kReport, true, true, QString::fromLatin1("\nA\n\n x \n  \x1a")},
      {kLatin1, true, false, QString::fromLatin1("\nna\xefve\n\xa0x\xe9\n\x1a")},
      {"a\nb\n", false, true, "a\nb\n"},
      {"caf\xc3\xa9\r\n", true, true, QString::fromUtf8("caf\u00e9\n")},
      {"lone\rcr\r\n", true, true, "lone\rcr\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    platform::EditorText t = platform::decodeEditorText(c.bytes);
    EXPECT_EQ(t.crlf, c.crlf);
    EXPECT_EQ(t.utf8, c.utf8);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(platform::encodeEditorText(t.text, t.crlf, t.utf8), c.bytes);
  }
}

TEST(EditorText, NamesEachCharacterLatin1CannotHoldOnce) {
  struct Case {
    const char* utf8;
    bool fileUtf8;
    const char* unheld;
  } cases[] = {
      {"caf\u00e9 \u00a0\u00ff", false, ""},
      {"\u0927\u093e\u0930\u093e 302 \u20ac", false, "\u0927\u093e\u0930\u20ac"},
      {"x\U0001F600y\U0001F600", false, "\U0001F600"},  // beyond 16 bits: one character
      {"\u0927\u093e\u0930\u093e", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(platform::unheldCharacters(QString::fromUtf8(c.utf8), c.fileUtf8), QString::fromUtf8(c.unheld));
  }
}

TEST(EditorWindow, SavingUnchangedKeepsEveryByte) {
  testsupport::qtApp();
  for (const std::string& bytes : {kReport, kLatin1}) {
    testsupport::TempDir dir(kNotUtf8);
    writeBytes(dir / "Clawsect.prn", bytes);
    EditorWindow editor(dir / "Clawsect.prn");
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(readBytes(dir / "Clawsect.prn"), bytes);
  }
}

TEST(EditorWindow, EditedTextKeepsLineEndsAndEncoding) {
  testsupport::qtApp();
  struct Case {
    std::string before, after;
  } cases[] = {
      {kReport, "Z\r\nA\r\n\r\n x \r\n  \x1a"},
      {kLatin1, "Z\r\nna\xefve\r\n\xa0x\xe9\r\n\x1a"},  // the non-breaking space survives
      {"a\nb", "Za\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    testsupport::TempDir dir(kNotUtf8);
    writeBytes(dir / "templist.txt", c.before);
    EditorWindow editor(dir / "templist.txt");
    insertAtStart(editor, "Z");
    editor.saveButton()->click();
    EXPECT_EQ(readBytes(dir / "templist.txt"), c.after);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"templist.txt"}) << "nothing left beside it";
  }
}

TEST(EditorWindow, TextTheLatin1FileCannotHoldIsRefusedAndStaysInTheOpenWindow) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  writeBytes(dir / "Clawsect.prn", kLatin1);
  EditorWindow editor(dir / "Clawsect.prn");
  Boxes boxes(editor);
  int closed = 0;
  QObject::connect(&editor, &QDialog::finished, [&] { ++closed; });
  editor.show();
  const QString typed = QString::fromUtf8("\u0927\u093e\u0930\u093e 302 ");
  insertAtStart(editor, typed);

  editor.saveButton()->click();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("cannot hold"))) << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8("\u0927 \u093e \u0930"))) << boxes.texts[0].toStdString();
  EXPECT_EQ(readBytes(dir / "Clawsect.prn"), kLatin1);

  // Close, and Save when asked: refused again, and the window stays with the text.
  editor.closeButton()->click();
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.icons[1], QMessageBox::Question);
  EXPECT_EQ(boxes.icons[2], QMessageBox::Warning);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(editor.editor()->toPlainText().startsWith(typed));
  EXPECT_TRUE(editor.editor()->document()->isModified());
  EXPECT_EQ(readBytes(dir / "Clawsect.prn"), kLatin1);
}

TEST(EditorWindow, AFailedSaveSaysSoAndLeavesTheFileAsItWas) {
  testsupport::qtApp();
  struct Case {
    const char* what;
    bool fullDisk;
    bool nameIsDirectory;
  } cases[] = {{"disk full", true, false}, {"a directory of that name", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir(kNotUtf8);
    const fs::path file = dir / "Clawsect.prn";
    if (c.nameIsDirectory)
      fs::create_directory(file);
    else
      writeBytes(file, kReport);
    EditorWindow editor(file);
    Boxes boxes(editor);
    insertAtStart(editor, QString(200, QLatin1Char('x')));
    bool saved = true;
    {
      std::optional<testsupport::FileSizeLimit> full;
      if (c.fullDisk) full.emplace(64);
      saved = editor.save();
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("The file could not be saved: "))) << boxes.texts[0].toStdString();
    EXPECT_TRUE(editor.editor()->document()->isModified());
    if (c.nameIsDirectory)
      EXPECT_TRUE(fs::is_directory(file));
    else
      EXPECT_EQ(readBytes(file), kReport);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Clawsect.prn"}) << "nothing left beside it";
  }
}

TEST(EditorWindow, SavingOverASymbolicLinkReplacesTheLinkNotWhatItPointsTo) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  writeBytes(dir / "elsewhere.txt", kReport);
  fs::create_symlink("elsewhere.txt", dir / "Clawsect.prn");
  EditorWindow editor(dir / "Clawsect.prn");
  insertAtStart(editor, "Z");
  ASSERT_TRUE(editor.save());
  EXPECT_EQ(readBytes(dir / "elsewhere.txt"), kReport);
  EXPECT_FALSE(fs::is_symlink(dir / "Clawsect.prn"));
  EXPECT_EQ(readBytes(dir / "Clawsect.prn"), "Z" + kReport);
}

TEST(EditorWindow, AMissingFileOpensEmptyAndSaveCreatesIt) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  EditorWindow editor(dir / "new.txt");
  EXPECT_TRUE(editor.editor()->toPlainText().isEmpty());
  insertAtStart(editor, "one\ntwo");
  ASSERT_TRUE(editor.save());
  EXPECT_EQ(readBytes(dir / "new.txt"), "one\r\ntwo");
}

}  // namespace
