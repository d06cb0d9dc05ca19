/*
 * Tests for the editor window and its text helpers: how file bytes decode into shown text with
 * line-end and encoding flags, how that text encodes back, and what a save writes under failures,
 * permissions, foreign changes and bytes the widget cannot show. Each test writes bytes into a
 * temporary directory, opens an EditorWindow on that path, edits through a cursor or key clicks,
 * saves through save() or the save button, and compares the bytes on disk. Boxes answers every
 * message box the editor raises through its boxShown signal and records each box's text and icon.
 * The fsync defined here is shared by the whole binary and reads directorySyncFails, which must be
 * zero except around the one save that needs it.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QtTest/QTest>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/editor_window.h"
#include "tests/support/file_limit.h"
#include "tests/support/file_rights.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {
// Zero lets every sync through; the test sets EIO around a single save and clears it at once, so
// no other test sees a failing sync.
int directorySyncFails = 0;  // the errno syncing a directory fails with, when set
}  // namespace

// Defined with C linkage in the test binary, so fsync calls reach this definition ahead of the C
// library's; only directories are ever failed on purpose, and regular files always go on to the
// next definition.
extern "C" int fsync(int fd) {
  struct stat st {};
  // With directorySyncFails at zero the && stops before fstat is called, and a failed fstat also
  // falls through to the real call.
  if (directorySyncFails != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = directorySyncFails;
    return -1;
  }
  // RTLD_NEXT finds the next fsync after this object in lookup order; it is looked up again on
  // every call, not kept.
  return reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"))(fd);
}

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

// Works on a copy of the widget's cursor, so the visible cursor stays put while the document still
// takes the edit and counts as modified, which later isModified checks rely on.
void insertAtStart(EditorWindow& editor, const QString& text) {
  QTextCursor cursor = editor.editor()->textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(text);
}

// Directory order is unspecified; comparing with a vector works only because every caller expects
// exactly one name.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// The user at the editor's own boxes: answers questions with `answer`, accepts the rest.
struct Boxes {
  // Each box is recorded before its button is clicked, so texts and icons hold all boxes in the
  // order shown, even when a click leads to another box. The slot keeps `this` and Boxes never
  // disconnects it, so tests that build a second Boxes disconnect boxShown before the first goes
  // out of scope.
  explicit Boxes(EditorWindow& editor, QMessageBox::StandardButton answer = QMessageBox::Save) {
    QObject::connect(&editor, &EditorWindow::boxShown, [this, answer](QMessageBox* box, const QString& text) {
      texts.push_back(text);
      icons.push_back(box->icon());
      box->button(box->icon() == QMessageBox::Question ? answer : QMessageBox::Ok)->click();
    });
  }
  // Parallel to icons: entry i of each describes the i-th box shown.
  std::vector<QString> texts;
  std::vector<QMessageBox::Icon> icons;
};

// Decodes each case, checks both flags and the text, then encodes the text back with the decoded
// flags. For "lone\rcr\r\n" the lone CR shows as a line break, and because the file's line end is
// CR LF it is written back as CR LF, giving "lone\r\ncr\r\n". For a file without CR LF, as in the
// last case, every shown break is written as a plain LF.
TEST(EditorText, DecodesLineEndsAndEncodingAndEncodesBack) {
  struct Case {
    std::string bytes;
    bool crlf, utf8;
    QString text;
    std::string encoded;  // when not the bytes: a line break that was not the file's line end
  } cases[] = {
      {kReport, true, true, QString::fromLatin1("\nA\n\n x \n  \x1a"), ""},
      {kLatin1, true, false, QString::fromLatin1("\nna\xefve\n\xa0x\xe9\n\x1a"), ""},
      {"a\nb\n", false, true, "a\nb\n", ""},
      {"caf\xc3\xa9\r\n", true, true, QString::fromUtf8("caf\u00e9\n"), ""},
      {"lone\rcr\r\n", true, true, "lone\ncr\n", "lone\r\ncr\r\n"},
      {"a\r\r\nb\r\n", true, true, "a\n\nb\n", "a\r\n\r\nb\r\n"},
      {"p\xEF\xB7\x90q\xE2\x80\xA8r", false, true, "p\nq\nr", "p\nq\nr"},
  };
  for (const Case& c : cases) {
    // The raw bytes name the failing case in the output.
    SCOPED_TRACE(c.bytes);
    platform::EditorText t = platform::decodeEditorText(c.bytes);
    EXPECT_EQ(t.crlf, c.crlf);
    EXPECT_EQ(t.utf8, c.utf8);
    // Compared through toStdString so a mismatch prints both texts.
    EXPECT_EQ(t.text.toStdString(), c.text.toStdString());
    // An empty `encoded` means the bytes must come back unchanged.
    EXPECT_EQ(platform::encodeEditorText(t.text, t.crlf, t.utf8), c.encoded.empty() ? c.bytes : c.encoded);
  }
}

// unheldCharacters lists, once each and in the order first met, the characters a Latin-1 file
// cannot hold. In the second case U+0927 U+093E U+0930 U+093E gives U+0927 U+093E U+0930 with the
// repeat dropped, then U+20AC, while the digits and spaces are held. A character beyond 16 bits
// counts as one, not as two halves, and a UTF-8 file holds everything, so its list is empty.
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
    // The literals are UTF-8 narrow strings, hence fromUtf8 on both sides.
    EXPECT_EQ(platform::unheldCharacters(QString::fromUtf8(c.utf8), c.fileUtf8), QString::fromUtf8(c.unheld));
  }
}

// With no edit, both the CR LF report with its closing 0x1A and the Latin-1 bytes must be written
// back byte for byte.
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

// "Z" typed at the start goes before the leading CR LF, and the file without a final line end
// gains none.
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
    // The button takes the same path as a user's click.
    editor.saveButton()->click();
    EXPECT_EQ(readBytes(dir / "templist.txt"), c.after);
    // The save may write beside the file on its way, but afterwards the directory must hold the
    // one name.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"templist.txt"}) << "no temporary file left";
  }
}

// Devanagari typed into a Latin-1 file: the save is refused with a warning naming the characters,
// nothing is written, and a later Close that answers Save is refused in the same way, leaving the
// window open.
TEST(EditorWindow, TextTheLatin1FileCannotHoldIsRefusedAndStaysInTheOpenWindow) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  writeBytes(dir / "Clawsect.prn", kLatin1);
  EditorWindow editor(dir / "Clawsect.prn");
  // The default answer is Save, so the question on Close leads to a second save attempt.
  Boxes boxes(editor);
  int closed = 0;
  // Counts finished emissions; zero at the end shows the dialog never closed.
  QObject::connect(&editor, &QDialog::finished, [&] { ++closed; });
  // Shown so isVisible can be checked after the Close attempt.
  editor.show();
  const QString typed = QString::fromUtf8("\u0927\u093e\u0930\u093e 302 ");
  insertAtStart(editor, typed);

  editor.saveButton()->click();
  // One box only: the refusal comes without a question first.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("cannot hold"))) << boxes.texts[0].toStdString();
  // The unheld characters appear separated by single spaces, each only once.
  EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8("\u0927 \u093e \u0930"))) << boxes.texts[0].toStdString();
  EXPECT_EQ(readBytes(dir / "Clawsect.prn"), kLatin1);

  // Close, and Save when asked: refused again, and the window stays with the text.
  editor.closeButton()->click();
  // Close asks a question (box 1); answering Save runs the save, which warns again (box 2).
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.icons[1], QMessageBox::Question);
  EXPECT_EQ(boxes.icons[2], QMessageBox::Warning);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(editor.editor()->toPlainText().startsWith(typed));
  // Still modified, so the text is not lost and a later Close asks again.
  EXPECT_TRUE(editor.editor()->document()->isModified());
  EXPECT_EQ(readBytes(dir / "Clawsect.prn"), kLatin1);
}

// Three ways a write can fail; each must report the errno's text, leave the document modified with
// its text, and leave the file and directory as they were.
TEST(EditorWindow, AFailedSaveSaysSoAndLeavesTheFileAsItWas) {
  testsupport::qtApp();
  struct Case {
    const char* what;
    bool fullDisk;
    bool asNobody;  // a user who is not root, whose file is of mode 0444
    int flags;      // or an attribute that stops even root
    const char* reason;
  } cases[] = {
      {"disk full", true, false, 0, "File too large"},
      {"mode 0444", false, true, 0, "Permission denied"},
      {"immutable", false, false, FS_IMMUTABLE_FL, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir(kNotUtf8);
    testsupport::giveToNobody(dir.path(), 0755);
    const fs::path file = dir / "Clawsect.prn";
    writeBytes(file, kReport);
    // Held in an optional so it can be reset, restoring the file, before the bytes are read back.
    // GTEST_SKIP ends the whole test body, so the cases after it do not run either.
    std::optional<testsupport::Unwritable> unwritable(std::in_place, file, c.asNobody, 0444, c.flags);
    if (!unwritable->ok()) GTEST_SKIP() << "no attribute flags here";
    EditorWindow editor(file);
    Boxes boxes(editor);
    // 200 bytes plus the 15 of kReport go well past the 64-byte limit of the disk-full case.
    insertAtStart(editor, QString(200, QLatin1Char('x')));
    bool saved = true;
    {
      // The limit is held only around save() by this inner scope, so the checks after it are not
      // bound by it.
      std::optional<testsupport::FileSizeLimit> full;
      if (c.fullDisk) full.emplace(64);
      saved = editor.save();
    }
    unwritable->asRoot();
    EXPECT_FALSE(saved);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // %1 is the system's text for the failing errno: EFBIG, EACCES or EPERM in these cases.
    EXPECT_EQ(boxes.texts[0], QStringLiteral("The file could not be saved: %1.\nThe file is as it was before.").arg(c.reason));
    EXPECT_TRUE(editor.editor()->document()->isModified());
    EXPECT_TRUE(editor.editor()->toPlainText().startsWith(QString(200, QLatin1Char('x'))));
    // Restored before reading, so the file can be read back in every case.
    unwritable.reset();
    EXPECT_EQ(readBytes(file), kReport);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Clawsect.prn"}) << "no temporary file left";
  }
}

// Only directory syncs fail here: the file's bytes are in place, so save() returns true, the user
// is warned it may not last, and the document counts as saved.
TEST(EditorWindow, WhereOnlyTheDirectorysSyncFailsTheFileIsSavedAndTheUserToldItMayNotLast) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  const fs::path file = dir / "Clawsect.prn";
  writeBytes(file, kReport);
  EditorWindow editor(file);
  Boxes boxes(editor);
  insertAtStart(editor, "Z");
  // Set just around the one save so later syncs run normally.
  directorySyncFails = EIO;
  const bool saved = editor.save();
  directorySyncFails = 0;
  EXPECT_TRUE(saved);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
  EXPECT_EQ(boxes.texts[0], QStringLiteral("Clawsect.prn was saved, but the system could not confirm that it is safely "
                                           "on disk: Input/output error.\nIt may not survive a power cut."));
  // kReport begins with CR LF, so the typed Z lands before it.
  EXPECT_EQ(readBytes(file), "Z" + kReport);
  EXPECT_FALSE(editor.editor()->document()->isModified());
  // Saved as far as the editor knows: the next save asks nothing and writes from the new text.
  insertAtStart(editor, "A");
  EXPECT_TRUE(editor.save());
  // Still one box: once the failure is gone, the second save warns of nothing and asks nothing.
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(readBytes(file), "AZ" + kReport);
}

// A save must keep the owner, group, permission bits and ACL. In the first case root saves a file
// whose ACL shuts nobody out; in the second nobody, as owner, saves a 0640 file of group 3000, a
// group nobody is not in, and the group must still be 3000 afterwards.
TEST(EditorWindow, ASavedFileKeepsWhoMayReadIt) {
  testsupport::qtApp();
  struct Case {
    const char* what;
    gid_t group;
    mode_t mode;
    std::string acl;
    bool asNobody;  // nobody, the file's owner, saves it; else root
  } cases[] = {
      {"an ACL that keeps nobody out", 0, 0644, testsupport::aclDenyingNobody(), false},
      {"a group the user is not in", 3000, 0640, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::giveToNobody(dir.path(), 0755);
    const fs::path file = dir / "Clawsect.prn";
    writeBytes(file, kReport);
    // Owner is nobody or root as the case says; the group comes from the case.
    ASSERT_EQ(::chown(file.c_str(), c.asNobody ? testsupport::kNobody : 0, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // A skip here ends the remaining cases as well.
    if (!testsupport::setAcl(file, c.acl)) GTEST_SKIP() << "no ACLs on this file system";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
      // Nobody's identity is held over both the opening and the save, and dropped before the stat
      // and ACL checks.
      std::optional<testsupport::AsNobody> nobody;
      if (c.asNobody) nobody.emplace();
      EditorWindow editor(file);
      insertAtStart(editor, "Z");
      EXPECT_TRUE(editor.save());
    }
    EXPECT_EQ(readBytes(file), "Z" + kReport);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(testsupport::aclOf(file), c.acl);
    EXPECT_EQ(testsupport::nobodyReads(file), c.asNobody);
  }
}

// A file that cannot be read opens empty and read-only, with Save disabled, and Close finishes the
// dialog without a question; the path on disk is never touched.
TEST(EditorWindow, AFileThatCannotBeReadIsNotShownSaysWhyAndIsNeverWritten) {
  testsupport::qtApp();
  struct Case {
    const char* what;
    const char* reason;
  } cases[] = {
      {"a directory of that name", "Is a directory"},
      {"not the user's to read", "Permission denied"},
      {"no descriptor left", "Too many open files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "Clawsect.prn";
    // `what` is empty only for the directory case, where a directory takes the file's name.
    const std::string what = c.reason == std::string("Is a directory") ? "" : kReport;
    if (what.empty()) {
      fs::create_directory(file);
    } else {
      writeBytes(file, kReport);
      ::chmod(file.c_str(), 0600);
    }
    // Optional, so the editor is built inside the scope that changes the user and the limit, and
    // lives on after it.
    std::optional<EditorWindow> editor;
    {
      std::optional<testsupport::AsNobody> nobody;
      if (c.reason == std::string("Permission denied")) nobody.emplace();
      // Saved first so the old limit can be put back right after the editor is built.
      rlimit old{};
      ::getrlimit(RLIMIT_NOFILE, &old);
      if (c.reason == std::string("Too many open files")) {
        // Closing the lowest free descriptor and making its number the soft limit leaves no
        // descriptor an open may get: if 0 to 5 are in use, dup returns 6, a limit of 6 allows
        // only 0 to 5, and the editor's open fails with EMFILE.
        const int next = ::dup(0);  // the lowest descriptor free: none above it may be opened
        ::close(next);
        rlimit none = old;
        none.rlim_cur = static_cast<rlim_t>(next);
        ::setrlimit(RLIMIT_NOFILE, &none);
      }
      // The read happens here; the limit is restored straight after, so later opens in the test
      // work again.
      editor.emplace(file);
      ::setrlimit(RLIMIT_NOFILE, &old);
    }
    Boxes boxes(*editor);
    int closed = 0;
    QObject::connect(&*editor, &QDialog::finished, [&] { ++closed; });
    editor->show();
    // The box count is taken after the event loop runs, so a warning posted after show() is
    // counted too.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
    EXPECT_EQ(boxes.texts[0],
              QStringLiteral("Clawsect.prn could not be read: %1.\nIt is not shown here, and it will not be saved.").arg(c.reason));
    EXPECT_TRUE(editor->editor()->toPlainText().isEmpty());
    EXPECT_TRUE(editor->editor()->isReadOnly());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->save());
    editor->closeButton()->click();
    // One finished emission: with nothing that can be saved, Close needs no question.
    EXPECT_EQ(closed, 1) << "Close closes it at once";
    EXPECT_EQ(boxes.texts.size(), 1u);
    if (what.empty()) {
      EXPECT_TRUE(fs::is_directory(file));
    } else {
      EXPECT_EQ(readBytes(file), kReport);
    }
    // The failed read left nothing beside the name.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Clawsect.prn"});
  }
}

// Where the directory forbids putting a new file under the name, the save writes into the existing
// file: same inode, no box, no leftover name.
TEST(EditorWindow, WhereTheDirectoryLetsNoNameBeReplacedTheFileIsSavedInPlace) {
  testsupport::qtApp();
  using By = testsupport::NoReplacingBy;
  struct Case {
    const char* what;
    By way;
  } cases[] = {{"append-only", By::AppendOnly},
               {"not the user's to write in", By::NotWritable},
               {"sticky, another user's file", By::Sticky},
               {"append-only and unlisted", By::Unlisted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "templist.txt";
    writeBytes(file, kReport);
    testsupport::giveToNobody(file, 0644);
    // The inode before the save; an unchanged inode afterwards shows the write went into the same
    // file.
    const ino_t before = testsupport::inodeOf(file);
    // Sets up the directory in the case's way; reset undoes it before the checks.
    std::optional<testsupport::NoReplacing> noReplacing(std::in_place, dir.path(), c.way, file);
    if (!noReplacing->ok()) GTEST_SKIP() << "no attribute flags here";
    EditorWindow editor(file);
    Boxes boxes(editor);
    insertAtStart(editor, "Z");
    EXPECT_TRUE(editor.save());
    noReplacing.reset();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(readBytes(file), "Z" + kReport);
    EXPECT_EQ(testsupport::inodeOf(file), before);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"templist.txt"}) << "no temporary file left";
  }
}

// Two names share one file. In an ordinary directory the save puts a new file under Clawsect.prn,
// so mine.txt keeps the old bytes; where the directory is append-only that is not possible, and
// writing in place would change mine.txt too, so the save fails and both names keep kReport.
TEST(EditorWindow, ASecondNameOfTheFileIsNeverWrittenThrough) {
  testsupport::qtApp();
  for (bool appendOnlyDir : {false, true}) {
    SCOPED_TRACE(appendOnlyDir ? "append-only directory" : "ordinary directory");
    testsupport::TempDir dir;
    writeBytes(dir / "mine.txt", kReport);
    fs::create_hard_link(dir / "mine.txt", dir / "Clawsect.prn");
    std::optional<testsupport::FileFlags> appendOnly;
    if (appendOnlyDir) {
      appendOnly.emplace(dir.path(), FS_APPEND_FL);
      if (!appendOnly->ok()) GTEST_SKIP() << "no attribute flags here";
    }
    EditorWindow editor(dir / "Clawsect.prn");
    Boxes boxes(editor);
    insertAtStart(editor, "Z");
    // The save succeeds only in the ordinary directory.
    EXPECT_EQ(editor.save(), !appendOnlyDir);
    EXPECT_EQ(readBytes(dir / "Clawsect.prn"), appendOnlyDir ? kReport : "Z" + kReport);
    EXPECT_EQ(readBytes(dir / "mine.txt"), kReport);
  }
}

// Another program changed the file after it was opened: the save asks first, Cancel writes
// nothing, and Save writes over their version. The third case keeps the old size and modification
// time, so those alone cannot tell the change apart.
TEST(EditorWindow, AFileChangedByAnotherProgramIsSavedOverOnlyWhenTheUserSaysSo) {
  testsupport::qtApp();
  struct Case {
    const char* what;
    bool edited;
    bool sameSizeAndTime;  // the other program put a new file of the same size and time there
  } cases[] = {
      {"unedited, rewritten", false, false},
      {"edited, rewritten", true, false},
      {"edited, replaced by a look-alike", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "Clawsect.prn";
    writeBytes(file, kReport);
    EditorWindow editor(file);
    if (c.edited) insertAtStart(editor, "Z");
    // The look-alike has kReport's length, filled with 'T'.
    const std::string theirs = c.sameSizeAndTime ? std::string(kReport.size(), 'T') : "their version";
    if (c.sameSizeAndTime) {
      struct stat st {};
      ::stat(file.c_str(), &st);
      writeBytes(dir / "new", theirs);
      // The original's access and modification times are put on the new file before it takes the
      // name.
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, (dir / "new").c_str(), times, 0);
      // The rename puts a different file under the same name.
      fs::rename(dir / "new", file);
    } else {
      writeBytes(file, theirs);
    }
    // What the editor holds: kReport, with Z in front when edited.
    const std::string mine = c.edited ? "Z" + kReport : kReport;

    // Asked, and told not to: nothing is written, the text stays.
    {
      // Cancel as the answer: the save returns false and changes nothing.
      Boxes no(editor, QMessageBox::Cancel);
      EXPECT_FALSE(editor.save());
      ASSERT_EQ(no.texts.size(), 1u);
      EXPECT_EQ(no.icons[0], QMessageBox::Question);
      EXPECT_EQ(no.texts[0], QStringLiteral("Clawsect.prn was changed by another program since it was opened here.\n"
                                            "Save over that program's version?"));
      EXPECT_EQ(readBytes(file), theirs);
      // The modified flag is as before the attempt: even the unedited window asks before writing
      // over their bytes.
      EXPECT_EQ(editor.editor()->document()->isModified(), c.edited);
      // Drops every slot on boxShown, so the next Boxes alone answers and `no` is not called after
      // its scope ends.
      QObject::disconnect(&editor, &EditorWindow::boxShown, nullptr, nullptr);
    }
    // Told to: saved over, and the next save asks nothing.
    Boxes yes(editor, QMessageBox::Save);
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(yes.texts.size(), 1u);
    EXPECT_EQ(readBytes(file), mine);
    // The second save asks nothing: the file now matches what this window last wrote.
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(yes.texts.size(), 1u);
  }
}

// Only the stretch the edit touched is encoded anew; the bytes around it are copied as they were.
TEST(EditorWindow, BytesOutsideTheEditedStretchStayAsTheyWere) {
  testsupport::qtApp();
  // A leading byte-order mark, a CR alone, CR LF line ends, a character of two bytes.
  const std::string file = "\xEF\xBB\xBFon\xC3\xA9\rtwo\r\nthree\r\n\x1a";
  struct Case {
    const char* what;
    // In the shown text, position 13 is the end of "three" and position 4 is just after the lone
    // CR; 2 to 5 covers U+00E9, the break from the lone CR and the "t".
    int from, to;  // the characters replaced, as the editor shows the text "on\u00e9\ntwo\nthree\n\x1a"
    const char* typed;
    std::string after;
  } cases[] = {
      {"typed at the start", 0, 0, "Z", "\xEF\xBB\xBFZon\xC3\xA9\rtwo\r\nthree\r\n\x1a"},
      {"typed at the end of a line", 13, 13, "Z", "\xEF\xBB\xBFon\xC3\xA9\rtwo\r\nthreeZ\r\n\x1a"},
      {"a new line after the lone CR", 4, 4, "new\n", "\xEF\xBB\xBFon\xC3\xA9\rnew\r\ntwo\r\nthree\r\n\x1a"},
      // Inside the edited stretch the lone CR becomes the file's line end.
      {"the lone CR edited over", 2, 5, "E\nT", "\xEF\xBB\xBFonE\r\nTwo\r\nthree\r\n\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    writeBytes(dir / "Clawsect.prn", file);
    EditorWindow editor(dir / "Clawsect.prn");
    // The byte-order mark is not shown, and the lone CR shows as a line break.
    ASSERT_EQ(editor.editor()->toPlainText(), QString::fromUtf8("on\u00e9\ntwo\nthree\n\x1a"));
    QTextCursor cursor = editor.editor()->textCursor();
    cursor.setPosition(c.from);
    cursor.setPosition(c.to, QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromLatin1(c.typed));
    editor.saveButton()->click();
    // In the third case the typed line break is written as CR LF, the file's line end, while the
    // lone CR before it stays.
    EXPECT_EQ(readBytes(dir / "Clawsect.prn"), c.after);
    // A second edit works from what the first saved.
    insertAtStart(editor, "A");
    editor.saveButton()->click();
    // The first three bytes are the byte-order mark, still in front: "A" goes after them.
    EXPECT_EQ(readBytes(dir / "Clawsect.prn"), c.after.substr(0, 3) + "A" + c.after.substr(3));
  }
}

// Line ends converted twice leave CR CR LF; the widget takes U+FDD0 and U+FDD1 for its own
// markers. All of them show as line breaks, and stay as they are when the edit is elsewhere.
TEST(EditorWindow, BytesTheWidgetShowsAsLineBreaksStayWhenTypingElsewhere) {
  testsupport::qtApp();
  struct Case {
    const char* what;
    std::string bytes;
    QString shown;
  } cases[] = {
      {"CR CR LF", "a\r\r\nb\r\n", "a\n\nb\n"},
      {"CR CR CR LF", "x\r\r\r\ny\r\n", "x\n\n\ny\n"},
      {"CR CR LF in Latin-1", "lat\xe9in\r\r\n", QString::fromLatin1("lat\xe9in\n\n")},
      {"U+FDD0 and U+FDD1", "p\xEF\xB7\x90q\xEF\xB7\x91r\r\n", "p\nq\nr\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    writeBytes(dir / "Clawsect.prn", c.bytes);
    EditorWindow editor(dir / "Clawsect.prn");
    // Cancel as the answer turns any question into a failed save; the empty texts checks show none
    // was asked.
    Boxes boxes(editor, QMessageBox::Cancel);
    editor.show();
    EXPECT_EQ(editor.editor()->toPlainText().toStdString(), c.shown.toStdString());
    // Ctrl+End places the cursor at the end of the document, so Z lands after the last byte.
    QTest::keyClick(editor.editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor.editor(), "Z");
    editor.saveButton()->click();
    EXPECT_TRUE(boxes.texts.empty());
    // Everything before the Z is kept, including the CR CR LF runs and the marker bytes.
    EXPECT_EQ(readBytes(dir / "Clawsect.prn"), c.bytes + "Z");
    // And again, from what was saved.
    QTest::keyClick(editor.editor(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(editor.editor(), "A");
    editor.saveButton()->click();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(readBytes(dir / "Clawsect.prn"), "A" + c.bytes + "Z");
  }
}

// Deleting what stood between a lone CR and an LF must not join them into one line end, which
// would take a line away the next time the file is read.
TEST(EditorWindow, ALoneCRAndAnLFBroughtTogetherStayTwoLineBreaks) {
  // Deleting "b" leaves a lone CR right before an LF. In the CR LF file the first break is written
  // as CR LF and the LF stays, so the bytes still read as two breaks; in the LF file both become
  // plain LF.
  testsupport::qtApp();
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"CR LF file", "a\rb\nc\r\n", "a\r\n\nc\r\n"},
      {"LF file", "a\rb\nc\n", "a\n\nc\n"},
      {"LF file, two lone CRs", "a\r\rb\nc\n", "a\n\n\nc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    writeBytes(dir / "templist.txt", c.before);
    EditorWindow editor(dir / "templist.txt");
    Boxes boxes(editor, QMessageBox::Cancel);
    editor.show();
    const QString shown = editor.editor()->toPlainText();
    QTextCursor cursor = editor.editor()->textCursor();
    // The cursor sits on 'b', so Delete removes it through the widget's own key handling.
    cursor.setPosition(static_cast<int>(shown.indexOf(QLatin1Char('b'))));
    editor.editor()->setTextCursor(cursor);
    QTest::keyClick(editor.editor(), Qt::Key_Delete);
    editor.saveButton()->click();
    EXPECT_EQ(readBytes(dir / "templist.txt"), c.after);
    // A fresh window on the saved bytes must show the same lines as the one that saved them.
    EditorWindow reopened(dir / "templist.txt");
    EXPECT_EQ(reopened.editor()->toPlainText().toStdString(), editor.editor()->toPlainText().toStdString());
    // The next save keeps the bytes too, and asks nothing.
    QTest::keyClick(editor.editor(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(editor.editor(), "A");
    editor.saveButton()->click();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(readBytes(dir / "templist.txt"), "A" + c.after);
  }
}

// Deleting the space of a Latin-1 "Caf\xC9 \xA9" makes the bytes C9 A9, valid UTF-8 for U+0269:
// the file would open as other text. The user is told how it would read and asked; Cancel writes
// nothing and keeps the text, Save writes the bytes as they stand.
TEST(EditorWindow, BytesThatWouldReadBackAsOtherTextAreWrittenOnlyWhenTheUserSaysSo) {
  // Both cases delete the space after the 0xC9 byte; the box shows only the line that changes, and
  // a long line only around the change, with "..." where it is cut.
  testsupport::qtApp();
  const std::string x(40, 'x'), y(40, 'y');
  struct Case {
    const char* what;
    std::string bytes;
    std::string saved;    // with the space deleted
    const char* readBack;  // the line as it would read, as the box shows it
  } cases[] = {
      {"one short line", "Caf\xC9 \xA9 2023", "Caf\xC9\xA9 2023", "Caf\u0269 2023"},
      {"a long line among others", "one\r\n" + x + "Caf\xC9 \xA9" + y + "\r\nthree",
       "one\r\n" + x + "Caf\xC9\xA9" + y + "\r\nthree",
       "...xxxxxxxxxxxxxxxxxCaf\u0269yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "templist.txt";
    writeBytes(file, c.bytes);
    EditorWindow editor(file);
    editor.show();
    // The Latin-1 bytes as the editor shows them, with CR LF shown as one break.
    const QString shown = QString::fromLatin1(c.bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_EQ(editor.editor()->toPlainText(), shown);
    QTextCursor cursor = editor.editor()->textCursor();
    // The +1 places the cursor on the space after the 0xC9 character, which deleteChar then
    // removes.
    cursor.setPosition(static_cast<int>(shown.indexOf(QString::fromLatin1("\xC9 ")) + 1));
    cursor.deleteChar();
    const QString edited = editor.editor()->toPlainText();
    {
      Boxes no(editor, QMessageBox::Cancel);
      EXPECT_FALSE(editor.save());
      ASSERT_EQ(no.texts.size(), 1u);
      EXPECT_EQ(no.icons[0], QMessageBox::Question);
      EXPECT_EQ(no.texts[0], QString::fromUtf8("Saved as they now stand, the bytes of templist.txt would read back as "
                                               "other text the next time it is opened:\n") +
                                 QString::fromUtf8(c.readBack) + QStringLiteral("\nSave it all the same?"));
      // Cancel wrote nothing and left the edited text and its modified state in place.
      EXPECT_EQ(readBytes(file), c.bytes);
      EXPECT_EQ(editor.editor()->toPlainText(), edited);
      EXPECT_TRUE(editor.editor()->document()->isModified());
      QObject::disconnect(&editor, &EditorWindow::boxShown, nullptr, nullptr);
    }
    Boxes yes(editor, QMessageBox::Save);
    editor.saveButton()->click();
    EXPECT_EQ(yes.texts.size(), 1u);
    // Save writes the bytes as they stand: C9 A9 side by side.
    EXPECT_EQ(readBytes(file), c.saved);
    EXPECT_FALSE(editor.editor()->document()->isModified());
  }
}

// A U+FEFF typed at the very start is saved when the user says so, though it reads back as a
// byte-order mark, which the editor does not show: the next save cannot keep the bytes, and one
// question says both that the whole file is written anew and that it would read back otherwise.
TEST(EditorWindow, WhereBytesCannotBeKeptTheFileIsWrittenAnewOnlyWhenTheUserSaysSo) {
  // The first save writes U+FEFF as its three UTF-8 bytes in front; on the next edit those bytes
  // no longer match the shown text, so the whole file must be written anew, and the question says
  // so.
  testsupport::qtApp();
  testsupport::TempDir dir;
  const fs::path file = dir / "Clawsect.prn";
  writeBytes(file, "abc\r\n");
  EditorWindow editor(file);
  editor.show();
  insertAtStart(editor, QString(QChar(0xFEFF)));
  {
    Boxes yes(editor, QMessageBox::Save);
    // The question shows "abc": the U+FEFF would be taken for a byte-order mark and not shown.
    EXPECT_TRUE(editor.save());
    ASSERT_EQ(yes.texts.size(), 1u);
    EXPECT_EQ(yes.texts[0], QStringLiteral("Saved as they now stand, the bytes of Clawsect.prn would read back as "
                                           "other text the next time it is opened:\nabc\nSave it all the same?"));
    QObject::disconnect(&editor, &EditorWindow::boxShown, nullptr, nullptr);
  }
  const std::string saved = "\xEF\xBB\xBF" "abc\r\n";
  ASSERT_EQ(readBytes(file), saved);
  // Typed at the end, away from the mark, and still the whole file needs writing anew.
  QTest::keyClick(editor.editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(editor.editor(), "Z");
  {
    Boxes no(editor, QMessageBox::Cancel);
    EXPECT_FALSE(editor.save());
    ASSERT_EQ(no.texts.size(), 1u);
    EXPECT_EQ(no.icons[0], QMessageBox::Question);
    EXPECT_EQ(no.texts[0], QStringLiteral("Some bytes of Clawsect.prn cannot be shown here as they are, so they cannot "
                                          "be kept as they stand.\nSave writes the whole file anew from the text shown, "
                                          "but it would read back as other text the next time it is opened:\nabc\n"
                                          "Save it all the same?"));
    EXPECT_EQ(readBytes(file), saved);
    EXPECT_TRUE(editor.editor()->document()->isModified());
    QObject::disconnect(&editor, &EditorWindow::boxShown, nullptr, nullptr);
  }
  {
    Boxes yes(editor, QMessageBox::Save);
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(yes.texts.size(), 1u);
    // The answer Save writes the text anew; U+FEFF is still at the start of the text, so the same
    // three bytes come first.
    EXPECT_EQ(readBytes(file), saved + "Z");
    QObject::disconnect(&editor, &EditorWindow::boxShown, nullptr, nullptr);
  }
  // Without the U+FEFF the new bytes read back as the text: only the first question is left.
  QTextCursor cursor = editor.editor()->textCursor();
  cursor.movePosition(QTextCursor::Start);
  // Removes the U+FEFF at the start of the text, after which the new bytes read back as they are
  // shown.
  cursor.deleteChar();
  Boxes yes(editor, QMessageBox::Save);
  EXPECT_TRUE(editor.save());
  ASSERT_EQ(yes.texts.size(), 1u);
  EXPECT_EQ(yes.texts[0], QStringLiteral("Some bytes of Clawsect.prn cannot be shown here as they are, so they cannot "
                                         "be kept as they stand.\nSave writes the whole file anew from the text shown. "
                                         "Save it?"));
  // Written anew from the shown text: no mark in front, CR LF kept as the line end.
  EXPECT_EQ(readBytes(file), "abc\r\nZ");
}

// The save puts a regular file under the link's name; the file it pointed to keeps its bytes.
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

// A name with no file opens an empty, editable window; the save writes line breaks as CR LF and
// adds no break at the end.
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
