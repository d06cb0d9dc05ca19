#include "engine/report_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/engine/report_rig.h"

namespace {

using reporttest::Rig;
using testsupport::readBytes;
using testsupport::writeBytes;

class ReportWriterTest : public ::testing::Test {
 protected:
  Rig rig;
  engine::ReportWriter& w = rig.engine.writer();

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
  EXPECT_TRUE(rig.store.ATTABLEEND());
}

TEST_F(ReportWriterTest, DeletedRowIsListedWithStarAndPaddingIsTrimmed) {
  makeRows({"  lead", "gone", "\tx"}, {2});
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("r.txt");
  w.LISTTABLEROWS();
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "\r\n lead \r\n*gone \r\n x \x1A");
}

TEST_F(ReportWriterTest, CloseTwiceWritesOneEndMarkAndReopenTruncates) {
  writeBytes(rig.dir / "r.txt", "old contents");
  w.REPORTOUTPUTON();
  w.OPENREPORTFILE("r.txt");
  w.CLOSEREPORTFILE();
  w.CLOSEREPORTFILE();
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
  EXPECT_EQ(readBytes(rig.dir / "a.txt"), "\r\none\x1A");
  EXPECT_EQ(readBytes(rig.dir / "b.txt"), "\r\ntwo\x1A");
}

TEST_F(ReportWriterTest, LinesReachTheFileOnlyWithSwitchOnAndFileOpen) {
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
  w.OPENREPORTFILE("templist");
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / "templist.txt"), "\x1A");

  writeBytes(rig.dir / "CLAWSECT.PRN", "old");
  w.OPENREPORTFILE("Clawsect.prn");
  w.WRITEREPORTLINE("new");
  w.CLOSEREPORTFILE();
  EXPECT_EQ(readBytes(rig.dir / "CLAWSECT.PRN"), "\r\nnew\x1A");
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "Clawsect.prn"));
}

TEST_F(ReportWriterTest, FileThatCannotBeCreatedIsACreateError) {
  std::filesystem::create_directory(rig.dir / "r.txt");
  try {
    w.OPENREPORTFILE("r.txt");
    FAIL() << "no failure";
  } catch (const tables::FatalError& e) {
    EXPECT_EQ(e.description(), "Create error");
    EXPECT_EQ(e.subject(), "r.txt");
  }
  EXPECT_FALSE(w.fileOpen());
}

TEST_F(ReportWriterTest, FileHeldByAnotherWriterIsACreateErrorAndKeepsItsContents) {
  writeBytes(rig.dir / "r.txt", "theirs");
  int other = ::open((rig.dir / "r.txt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_THROW(w.OPENREPORTFILE("r.txt"), tables::FatalError);
  ::close(other);
  EXPECT_EQ(readBytes(rig.dir / "r.txt"), "theirs");
}

TEST_F(ReportWriterTest, OpenFileKeepsOtherWritersOut) {
  w.OPENREPORTFILE("r.txt");
  int other = ::open((rig.dir / "r.txt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  w.CLOSEREPORTFILE();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

}  // namespace
