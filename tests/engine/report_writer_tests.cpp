/*
 * Tests the report writer. WRITEREPORTLINE sends every line to the console, but a line reaches the
 * file only when the REPORTOUTPUTON switch is set and a file is open. Each line is CR LF followed
 * by its text, LISTTABLEROWS writes the current table's rows the same way, and CLOSEREPORTFILE
 * adds one 0x1A end mark. In an ordinary directory the report is built in an unnamed temporary
 * file and takes its name only at close, so the name keeps the last whole version and its owner,
 * mode and ACL; where the directory lets no name be replaced, the report is written in place.
 * Failures are thrown as base::FatalError "Create error" or "Write error", naming the file.
 */
#include "engine/report_writer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/engine/report_rig.h"
#include "tests/support/file_limit.h"
#include "tests/support/file_rights.h"
#include "tests/tables/store_fixture.h"

namespace {

using reporttest::Rig;
using testsupport::readBytes;
using testsupport::writeBytes;
using tabletest::Hold;

class ReportWriterTest : public ::testing::Test {
 protected:
  Rig rig;
  // This is the engine's own writer, bound to the rig's store and console.
  engine::ReportWriter& w = rig.engine.writer();

  // The names in the working directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(rig.dir.path())) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
  }

  // This leaves "rows" open as the current table, which LISTTABLEROWS then lists. Numbers in
  // deleted count from 1 and are marked only after every row has been appended.
  void makeRows(const std::vector<std::string>& rows, const std::vector<int>& deleted = {}) {
    rig.store.MAKETABLE("rows", {{"SYMPTOMS", 'C', 10, 0}});
    rig.store.USETABLE("rows");
    for (const auto& r : rows) {
      rig.store.APPENDROW();
      rig.store.WRITEFIELD("SYMPTOMS", r);
    }
    for (int n : deleted) {
      rig.store.GOTOROW(n);
      rig.store.DELETEROW();
    }
  }
};

TEST_F(ReportWriterTest, WorkedExampleGivesTheFifteenBytes) {
  makeRows({"x", ""});
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("r.txt");
  w.WRITEREPORTLINE("A");
  w.WRITEREPORTLINE();
  w.LISTTABLEROWS();
  w.CLOSEREPORTFILE();
  const std::string expected("\x0D\x0A\x41\x0D\x0A\x0D\x0A\x20\x78\x20\x0D\x0A\x20\x20\x1A", 15);
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), expected);
  // The console gets every byte but the end mark.
  EXPECT_EQ(rig.console.bytes(), expected.substr(0, 14));
  // LISTTABLEROWS leaves the table at its end.
  EXPECT_TRUE(rig.store.ATTABLEEND());
}

TEST_F(ReportWriterTest, DeletedRowIsListedWithStarAndPaddingIsTrimmed) {
  makeRows({"  lead", "gone", "\tx"}, {2});
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("r.txt");
  w.LISTTABLEROWS();
  w.CLOSEREPORTFILE();
  // Row 2 is deleted, so its first column is '*' instead of a space. The leading spaces, the tab
  // and the padding of the 10-wide field are all trimmed.
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "\r\n lead \r\n*gone \r\n x \x1A");
}

TEST_F(ReportWriterTest, CloseTwiceWritesOneEndMarkAndReopenTruncates) {
  writeBytes(rig.dir / "r.txt", "old contents");
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("r.txt");
  w.CLOSEREPORTFILE();
  w.CLOSEREPORTFILE();
  // Opening cut "old contents" to nothing, and the second close added no second end mark.
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "\x1A");
  EXPECT_FALSE(w.fileOpen());
}

TEST_F(ReportWriterTest, OpeningAnotherFileClosesTheFirst) {
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("a.txt");
  w.WRITEREPORTLINE("one");
  w.OPENREPORTFILE("b.txt");
  w.WRITEREPORTLINE("two");
  w.CLOSEREPORTFILE();
  // Opening b.txt first closed a.txt with its end mark.
  EXPECT_EQ(readBytes(rig.dir / "a.txt"), "\r\none\x1A");
  EXPECT_EQ(readBytes(rig.dir / "b.txt"), "\r\ntwo\x1A");
}

TEST_F(ReportWriterTest, LinesReachTheFileOnlyWithSwitchOnAndFileOpen) {
  // The switch starts off, so this line and "switch off" reach only the console; the file gets
  // just "on".
  w.WRITEREPORTLINE("\x12");  // nothing open
  w.OPENREPORTFILE("r.txt");
  w.WRITEREPORTLINE("switch off");
  w.REPORTOUTPUTON();
  w.WRITEREPORTLINE("on");
  w.CLOSEREPORTFILE();
  w.WRITEREPORTLINE("\x12");  // closed again
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "\r\non\x1A");
  EXPECT_EQ(rig.console.bytes(), "\r\n\x12\r\nswitch off\r\non\r\n\x12");
}

TEST_F(ReportWriterTest, NameWithoutExtensionGetsTxtAndExistingFileIsFoundIgnoringCase) {
  w.REPORTOUTPUTON();
  // A name without an extension gets .txt.
  w.OPENREPORTFILE("templist");
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / "templist.txt"), "\x1A");

  writeBytes(rig.dir / "CLAWSECT.PRN", "old");
  // CLAWSECT.PRN already exists, so this name is matched to it ignoring case. The report is
  // written under the existing spelling, and no second file appears.
  w.OPENREPORTFILE("Clawsect.prn");
  w.WRITEREPORTLINE("new");
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / "CLAWSECT.PRN"), "\r\nnew\x1A");
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "Clawsect.prn"));

  // A leading dot is an extension too, as it is for the tables.
  w.OPENREPORTFILE(".x");
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / ".x"), "\x1A");
}

TEST_F(ReportWriterTest, FileThatCannotBeCreatedIsACreateError) {
  // A directory under the name makes creation fail.
  std::filesystem::create_directory(rig.dir / "r.txt");
  try {
    w.OPENREPORTFILE("r.txt");
    FAIL() << "no failure";
  } catch (const base::FatalError& e) {
    EXPECT_EQ(e.description(), "Create error");
    EXPECT_EQ(e.subject(), "r.txt");
  }
  EXPECT_FALSE(w.fileOpen());
}

TEST_F(ReportWriterTest, AReportHeldByAnotherProgramInAnyWayIsACreateErrorAndKeepsItsContents) {
  writeBytes(rig.dir / "r.txt", "theirs");
  // Each way another program can hold the file, as listed in tabletest::kAllHolds, is tried in
  // turn.
  for (Hold how : tabletest::kAllHolds) {
    SCOPED_TRACE(tabletest::holdName(how));
    {
      tabletest::HeldElsewhere held(rig.dir / "r.txt", how);
      const base::FatalError e = tabletest::failureOf([&] { w.OPENREPORTFILE("r.txt"); });
      EXPECT_EQ(e.description(), "Create error");
      EXPECT_EQ(e.subject(), "r.txt");
    }
    EXPECT_FALSE(w.fileOpen());
    EXPECT_EQ(readBytes(rig.dir / "r.txt"), "theirs");
    // No temporary file is left beside the report.
    EXPECT_EQ(entries(), std::vector<std::string>{"r.txt"});
  }
}

TEST_F(ReportWriterTest, TheNameHoldsTheLastWholeVersionUntilTheNewOneIsClosed) {
  writeBytes(rig.dir / "r.txt", "last whole version");
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("r.txt");
  w.WRITEREPORTLINE("new");
  // Until close, the old bytes are still under the name.
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "last whole version");
  // The report being written is a temporary file with no name yet, kept from other writers.
  EXPECT_EQ(entries(), std::vector<std::string>{"r.txt"});
  std::optional<std::filesystem::path> temporary;
  // The temporary file is found among this process's open descriptors: an entry in the working
  // directory whose link target ends in " (deleted)" has no name.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::filesystem::path open = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec && open.parent_path() == rig.dir.path() && open.filename().string().ends_with(" (deleted)")) temporary = fd.path();
  }
  ASSERT_TRUE(temporary);
  // No other program can take any kind of hold on the report being written.
  for (Hold how : tabletest::kAllHolds) EXPECT_FALSE(tabletest::lockableElsewhere(*temporary, how)) << tabletest::holdName(how);
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "\r\nnew\x1A");
  EXPECT_EQ(entries(), std::vector<std::string>{"r.txt"});
}

TEST_F(ReportWriterTest, AFailedWriteIsAWriteErrorAndLeavesTheLastWholeVersion) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the report under the name before, if any
    bool failAtClose;                   // the end mark fails, not a line
  } cases[] = {
      {"line, earlier report", "\r\nearlier\x1A", false},
      {"line, no report yet", std::nullopt, false},
      {"end mark, earlier report", "\r\nearlier\x1A", true},
  };
  // One writer serves all three cases, so each case also shows that it can open a file again after
  // a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the earlier report it names, or from none.
    std::filesystem::remove(rig.dir / "Clawsect.prn");
    if (c.before) writeBytes(rig.dir / "Clawsect.prn", *c.before);
    w.REPORTOUTPUTON();
    w.OPENREPORTFILE("Clawsect.prn");
    w.WRITEREPORTLINE("first line");
    // The failure is caught while the limit is in force. The limit ends with the lambda, so the
    // checks that follow run without it.
    base::FatalError e = [&] {
      // A one-byte file size limit makes the next write past it fail with EFBIG.
      testsupport::FileSizeLimit full(1);  // the disk is full from here on
      return tabletest::failureOf([&] {
        if (c.failAtClose) {
          w.CLOSEREPORTFILE();
        } else {
          w.WRITEREPORTLINE("second line");
        }
      });
    }();
    EXPECT_EQ(e.description(), "Write error");
    EXPECT_EQ(e.subject(), "Clawsect.prn");
    // The OS error from the failed write is kept on the FatalError.
    EXPECT_EQ(e.osError(), EFBIG);
    EXPECT_FALSE(w.fileOpen());
    // The earlier report is untouched and no temporary file remains; with no earlier report, the
    // directory is left empty.
    if (c.before) {
      EXPECT_EQ(readBytes(rig.dir / "Clawsect.prn"), *c.before);
      EXPECT_EQ(entries(), std::vector<std::string>{"Clawsect.prn"});
    } else {
      EXPECT_EQ(entries(), std::vector<std::string>{});
    }
    // After a failure the writer is already closed, so this close does nothing and must not throw.
    w.CLOSEREPORTFILE();  // nothing left to close
  }
}

TEST_F(ReportWriterTest, AnUnfinishedReportIsDroppedWithItsWriter) {
  writeBytes(rig.dir / "r.txt", "kept");
  {
    // A second writer on the same store and console, destroyed at the end of this block with its
    // report still open; the name keeps "kept" and no temporary file is left.
    engine::ReportWriter other(rig.store, rig.console);
    other.REPORTOUTPUTON();
    other.OPENREPORTFILE("r.txt");
    other.WRITEREPORTLINE("half");
  }
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "kept");
  EXPECT_EQ(entries(), std::vector<std::string>{"r.txt"});
}

TEST_F(ReportWriterTest, ALinkUnderAReportNameIsReplacedAndItsTargetLeftAlone) {
  testsupport::TempDir outside;
  for (const char* name : {"Clawsect.prn", "templist.txt"}) {
    SCOPED_TRACE(name);
    writeBytes(outside / name, "theirs");
    // The report name is a symbolic link to a file in another directory.
    std::filesystem::create_symlink(outside / name, rig.dir / name);
    w.REPORTOUTPUTON();
    w.OPENREPORTFILE(name);
    w.WRITEREPORTLINE("ours");
    w.CLOSEREPORTFILE();
    EXPECT_EQ(readBytes(outside / name), "theirs");
    // The link itself is replaced by a regular file that holds the new report.
    EXPECT_FALSE(std::filesystem::is_symlink(rig.dir / name));
    EXPECT_EQ(readBytes(rig.dir / name), "\r\nours\x1A");
  }
}

// A whole small report: what every case below writes.
void writeOneLine(engine::ReportWriter& w, const char* name) {
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE(name);
  w.WRITEREPORTLINE("ours");
  w.CLOSEREPORTFILE();
}

TEST_F(ReportWriterTest, AReportThisProcessMayNotWriteIsACreateErrorAndKeepsItsBytes) {
  struct Case {
    const char* name;
    bool asNobody;  // a user who is not root, whose report is of mode 0400
    int flags;      // or an attribute that stops even root
  } cases[] = {
      {"mode 0400", true, 0},
      {"immutable", false, FS_IMMUTABLE_FL},
      {"append-only file", false, FS_APPEND_FL},
  };
  // The working directory is handed to the unprivileged user, so in the mode-0400 case that user
  // owns the directory; the report is refused anyway because the file itself cannot be written.
  testsupport::giveToNobody(rig.dir.path(), 0755);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = rig.dir / "Clawsect.prn";
    writeBytes(file, "theirs");
    // The report is made unwritable for the length of the case: either mode 0400 as seen by the
    // unprivileged user, or an attribute flag that stops root too.
    std::optional<testsupport::Unwritable> unwritable(std::in_place, file, c.asNobody, 0400, c.flags);
    if (!unwritable->ok()) GTEST_SKIP() << "no attribute flags here";
    const base::FatalError e = tabletest::failureOf([&] { writeOneLine(w, "Clawsect.prn"); });
    // asRoot is called before the checks, which read the file and list the directory.
    unwritable->asRoot();
    EXPECT_EQ(e.description(), "Create error");
    EXPECT_EQ(e.subject(), "Clawsect.prn");
    EXPECT_FALSE(w.fileOpen());
    EXPECT_EQ(readBytes(file), "theirs");
    EXPECT_EQ(entries(), std::vector<std::string>{"Clawsect.prn"});
    // The helper is released before the file is removed, since an immutable or append-only file
    // cannot be unlinked.
    unwritable.reset();
    std::filesystem::remove(file);
  }
}

TEST_F(ReportWriterTest, AReplacedReportKeepsWhoMayReadIt) {
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;
    bool asNobody;  // the report's owner writes it, not root
  } cases[] = {
      {"another user's, 0640", testsupport::kNobody, testsupport::kNobody, 0640, "", false},
      {"an ACL that keeps nobody out", 0, 0, 0644, testsupport::aclDenyingNobody(), false},
      {"its owner's, of a group the owner is not in", testsupport::kNobody, 3000, 0640, "", true},
  };
  const auto file = rig.dir / "Clawsect.prn";
  testsupport::giveToNobody(rig.dir.path(), 0755);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file, "earlier");
    // Owner, group, mode and ACL are set on the earlier report, and after the replacement each one
    // must match.
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (!testsupport::setAcl(file, c.acl)) GTEST_SKIP() << "no ACLs on this file system";
    {
      std::optional<testsupport::AsNobody> nobody;
      // In the third case the owner, not root, writes the report, and the group, which the owner
      // is not in, must still be kept.
      if (c.asNobody) nobody.emplace();
      writeOneLine(w, "Clawsect.prn");
    }
    EXPECT_EQ(readBytes(file), "\r\nours\x1A");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(testsupport::aclOf(file), c.acl);
    EXPECT_EQ(entries(), std::vector<std::string>{"Clawsect.prn"});
  }
}

TEST_F(ReportWriterTest, WhereTheDirectoryLetsNoNameBeReplacedTheReportIsWrittenInPlace) {
  using By = testsupport::NoReplacingBy;
  struct Case {
    const char* name;
    By way;
    bool existing;  // a report is there already
  } cases[] = {
      {"append-only, report there", By::AppendOnly, true},
      {"append-only, no report yet", By::AppendOnly, false},
      {"not the user's to write in", By::NotWritable, true},
      {"sticky, another user's report", By::Sticky, true},
      {"append-only and unlisted, report there", By::Unlisted, true},
      {"append-only and unlisted, no report yet", By::Unlisted, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh directory with its own store, console and writer, so restrictions on
    // one directory never reach another.
    testsupport::TempDir dir;
    tables::TableStore store(dir.path(), rig.clock);
    testsupport::CapturedConsole console;
    engine::ReportWriter writer(store, console);
    const auto file = dir / "templist.txt";
    if (c.existing) {
      writeBytes(file, "an earlier, longer report");
      testsupport::giveToNobody(file, 0644);
    }
    // This inode is compared only where a report already exists; an equal inode afterwards shows
    // the file was written in place, not replaced.
    const ino_t before = testsupport::inodeOf(file);
    std::optional<testsupport::NoReplacing> noReplacing(std::in_place, dir.path(), c.way, file);
    if (!noReplacing->ok()) GTEST_SKIP() << "no attribute flags here";
    // "templist" gains .txt here just as it does in an ordinary directory.
    writeOneLine(writer, "templist");
    EXPECT_EQ(readBytes(file), "\r\nours\x1A");
    // A failed write in place is still the fatal "Write error".
    const base::FatalError e = [&] {
      // Reopening in place empties the file; the switch is still on from writeOneLine.
      writer.OPENREPORTFILE("templist");
      // With files limited to 4 bytes, only CR LF and the first two letters of the line land
      // before the write fails.
      testsupport::FileSizeLimit full(4);
      return tabletest::failureOf([&] { writer.WRITEREPORTLINE("longer than the disk"); });
    }();
    noReplacing.reset();
    EXPECT_EQ(e.description(), "Write error");
    EXPECT_EQ(e.subject(), "templist.txt");
    EXPECT_EQ(readBytes(file), "\r\nlo") << "in place, a failed write leaves the report cut";
    if (c.existing) {
      // The same inode means the existing file was reused, not swapped for a new one.
      EXPECT_EQ(testsupport::inodeOf(file), before);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"templist.txt"}) << "no temporary file left";
  }
}

TEST_F(ReportWriterTest, InPlaceTheReportIsWrittenWholeByteForByte) {
  const auto file = rig.dir / "Clawsect.prn";
  writeBytes(file, "an earlier, longer report");
  // An append-only working directory lets no name be replaced, so this report is written in place.
  testsupport::FileFlags appendOnly(rig.dir.path(), FS_APPEND_FL);
  if (!appendOnly.ok()) GTEST_SKIP() << "no attribute flags here";
  makeRows({"x", ""});
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("Clawsect.prn");
  w.WRITEREPORTLINE("A");
  w.WRITEREPORTLINE();
  w.LISTTABLEROWS();
  w.CLOSEREPORTFILE();
  // These are the same 15 bytes as the worked example; nothing of the 25-byte earlier report
  // remains after the end mark.
  EXPECT_EQ(readBytes(file), std::string("\x0D\x0A\x41\x0D\x0A\x0D\x0A\x20\x78\x20\x0D\x0A\x20\x20\x1A", 15));
}

TEST_F(ReportWriterTest, ASecondNameOfTheReportIsNeverWrittenThrough) {
  for (bool appendOnlyDir : {false, true}) {
    SCOPED_TRACE(appendOnlyDir ? "append-only directory" : "ordinary directory");
    testsupport::TempDir dir;
    tables::TableStore store(dir.path(), rig.clock);
    testsupport::CapturedConsole console;
    engine::ReportWriter writer(store, console);
    writeBytes(dir / "mine.txt", "theirs");
    // Clawsect.prn is a second hard link to mine.txt: one file under two names.
    std::filesystem::create_hard_link(dir / "mine.txt", dir / "Clawsect.prn");
    std::optional<testsupport::FileFlags> appendOnly;
    if (appendOnlyDir) {
      appendOnly.emplace(dir.path(), FS_APPEND_FL);
      if (!appendOnly->ok()) GTEST_SKIP() << "no attribute flags here";
      // Where the name cannot be replaced, the report is refused rather than written through.
      const base::FatalError e = tabletest::failureOf([&] { writeOneLine(writer, "Clawsect.prn"); });
      EXPECT_EQ(e.description(), "Create error");
      EXPECT_EQ(readBytes(dir / "Clawsect.prn"), "theirs");
    } else {
      // In an ordinary directory the name is replaced, so the new report gets a file of its own.
      writeOneLine(writer, "Clawsect.prn");
      EXPECT_EQ(readBytes(dir / "Clawsect.prn"), "\r\nours\x1A");
    }
    // Either way, the file under the other name keeps "theirs".
    EXPECT_EQ(readBytes(dir / "mine.txt"), "theirs");
  }
}

}  // namespace
