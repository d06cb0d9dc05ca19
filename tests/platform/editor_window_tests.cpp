#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "platform/editor_window.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::EditorWindow;
using testsupport::readBytes;
using testsupport::writeBytes;

// A report as the program writes it: CR LF before every line, the closing 0x1A.
const std::string kReport = "\r\nA\r\n\r\n x \r\n  \x1a";
// The same shape in Latin-1, with a non-breaking space and bytes above 127.
const std::string kLatin1 = "\r\nna\xefve\r\n\xa0x\xe9\r\n\x1a";

void insertAtStart(EditorWindow& editor, const QString& text) {
  QTextCursor cursor = editor.editor()->textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(text);
}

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
  EXPECT_EQ(platform::encodeEditorText(QString::fromUtf8("\u20ac\n"), true, false), "?\r\n");
}

TEST(EditorWindow, SavingUnchangedKeepsEveryByte) {
  testsupport::qtApp();
  for (const std::string& bytes : {kReport, kLatin1}) {
    testsupport::TempDir dir;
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
    testsupport::TempDir dir;
    writeBytes(dir / "templist.txt", c.before);
    EditorWindow editor(dir / "templist.txt");
    insertAtStart(editor, "Z");
    editor.saveButton()->click();
    EXPECT_EQ(readBytes(dir / "templist.txt"), c.after);
  }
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
