/*
 * Runs the IPC/BNS listing report end to end through SAVECRLAWS and checks the bytes the editor is
 * shown. The fixture fills temp4 with layout-B rows and hooks the recording user side so that,
 * when the editor would open templist.txt, the file's bytes are copied into shown. Each test then
 * compares that copy with the console, the user-side log and what is left on disk once the report
 * has been erased.
 */
#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "tables/file_io.h"
#include "tests/engine/report_rig.h"
#include "tests/support/file_rights.h"

namespace {

using namespace reporttest;
using testsupport::readBytes;

// The expected report underlines this subtitle with 74 dots, one for each of its characters.
const char* kIpcBns = "Indian Penal Code 1860 (IPC)   Vs   The Bharatiya Nyaya Sanhita 2023 (BNS)";

class ListReportTest : public ::testing::Test {
 protected:
  Rig rig;
  std::string shown;  // templist.txt as the editor saw it

  ListReportTest() {
    rig.state.NAMEDB = kIpcBns;
    writeLayoutB(rig.store, "temp4",
                 {"", "Rubrics from :Indian Penal Code 1860", dots(36), "", "IPC-378:theft", "", "",
                  "Rubrics from :The Bharatiya Nyaya Sanhita 2023", dots(46), "", "BNS-303:theft", ""});
    // The copy is taken inside the editor call because SAVECRLAWS erases templist.txt once the
    // editor returns.
    rig.user.onEdit = [this](const std::string&) { shown = readBytes(rig.store.resolve("templist.txt")); };
  }
};

TEST_F(ListReportTest, WritesShowsAndErasesTheReport) {
  engine::Scoped<std::string> cs(rig.state.CSEARCH, "theft");
  rig.state.dateOrder = engine::DateOrder::MonthFirst;
  rig.engine.SAVECRLAWS();

  // Each underline is as long as the line above it: 39 dots for the title and 22 for "Search
  // Rubrics : theft". The day is printed day first even though MonthFirst was set, and every table
  // row passes through listed, which puts a space on either side.
  const std::string expected = reportFile({
      "Comparison of Sections of Criminal Laws",
      dots(39),
      "Date : 25/12/2025",
      "",
      "Search Rubrics : theft",
      dots(22),
      kIpcBns,
      dots(74),
      "",
      listed(""),
      listed("Rubrics from :Indian Penal Code 1860"),
      listed(dots(36)),
      listed(""),
      listed("IPC-378:theft"),
      listed(""),
      listed(""),
      listed("Rubrics from :The Bharatiya Nyaya Sanhita 2023"),
      listed(dots(46)),
      listed(""),
      listed("BNS-303:theft"),
      listed(""),
      "",
      "",
      std::string(29, ' ') + "...End..." + std::string(9, ' '),
  });
  EXPECT_EQ(shown, expected);
  // The console gets the same bytes without the trailing end mark.
  EXPECT_EQ(rig.console.bytes(), expected.substr(0, expected.size() - 1));
  EXPECT_EQ(rig.user.log, std::vector<std::string>{"edit notepad \"templist.txt\""});
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "templist.txt"));
  // SAVECRLAWS leaves the date order at DayFirst.
  EXPECT_EQ(rig.state.dateOrder, engine::DateOrder::DayFirst);
  // temp4 stays in the slot at its end, so the button can be pressed again.
  EXPECT_TRUE(rig.store.isOpen());
  EXPECT_TRUE(rig.store.ATTABLEEND());
  EXPECT_TRUE(rig.engine.writer().outputOn());
  EXPECT_FALSE(rig.engine.writer().fileOpen());
}

TEST_F(ListReportTest, SearchWordIsPrintedAsTypedWithItsRule) {
  engine::Scoped<std::string> cs(rig.state.CSEARCH, "Criminal Breach");
  rig.engine.SAVECRLAWS();
  // The rule follows the length of the search line as typed: "Search Rubrics : Criminal Breach"
  // has 32 characters, so it gets 32 dots.
  EXPECT_NE(shown.find("\r\nSearch Rubrics : Criminal Breach\r\n" + dots(32) + "\r\n"), std::string::npos);
}

TEST_F(ListReportTest, PressingAgainRewritesAFileLeftBehind) {
  engine::Scoped<std::string> cs(rig.state.CSEARCH, "theft");
  // This is a 5000-byte leftover in upper case, longer than the new report; none of its bytes may
  // survive past the end mark.
  testsupport::writeBytes(rig.dir / "TEMPLIST.TXT", std::string(5000, 'z'));
  rig.engine.SAVECRLAWS();
  // The 41 bytes are CR LF plus the 39-character title.
  EXPECT_EQ(shown.substr(0, 41), "\r\nComparison of Sections of Criminal Laws");
  EXPECT_EQ(shown.back(), '\x1A');
  EXPECT_EQ(shown.find('z'), std::string::npos);
  EXPECT_FALSE(rig.store.FILEPRESENT("templist.txt"));
}

TEST_F(ListReportTest, WhereNoNameMayBeReplacedTheReportIsTheSameAndNoTemporaryFileIsLeft) {
  engine::Scoped<std::string> cs(rig.state.CSEARCH, "theft");
  rig.engine.SAVECRLAWS();
  const std::string ordinary = shown;

  using By = testsupport::NoReplacingBy;
  for (const By way : {By::Sticky, By::Unlisted}) {
    SCOPED_TRACE(way == By::Sticky ? "sticky, another user's report" : "append-only and unlisted");
    shown.clear();
    Rig run;  // a user who is not root runs it, in a directory of its own
    run.state.NAMEDB = kIpcBns;
    writeLayoutB(run.store, "temp4",
                 {"", "Rubrics from :Indian Penal Code 1860", dots(36), "", "IPC-378:theft", "", "",
                  "Rubrics from :The Bharatiya Nyaya Sanhita 2023", dots(46), "", "BNS-303:theft", ""});
    // Every file the run wrote, the temp4 table among them, is handed to the unprivileged user
    // with mode 0644 before the directory is restricted.
    for (const auto& e : std::filesystem::directory_iterator(run.dir.path())) testsupport::giveToNobody(e.path(), 0644);
    testsupport::writeBytes(run.dir / "templist.txt", "an earlier, longer report");
    testsupport::giveToNobody(run.dir / "templist.txt", 0644);
    run.user.onEdit = [&](const std::string&) { shown = readBytes(run.dir / "templist.txt"); };
    engine::Scoped<std::string> word(run.state.CSEARCH, "theft");
    {
      testsupport::NoReplacing noReplacing(run.dir.path(), way, run.dir / "templist.txt");
      if (!noReplacing.ok()) GTEST_SKIP() << "no attribute flags here";
      run.engine.SAVECRLAWS();
    }
    // Whichever way the report is written, the editor sees it byte for byte as in the ordinary
    // run.
    EXPECT_EQ(shown, ordinary);
    for (const auto& e : std::filesystem::directory_iterator(run.dir.path()))
      EXPECT_FALSE(tables::isTemporaryFileOf(e.path().filename().string(), "templist.txt")) << e.path().filename();
  }
}

}  // namespace
