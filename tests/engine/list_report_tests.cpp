#include <filesystem>

#include <gtest/gtest.h>

#include "tests/engine/report_rig.h"

namespace {

using namespace reporttest;
using testsupport::readBytes;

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
    rig.user.onEdit = [this](const std::string&) { shown = readBytes(rig.store.resolve("templist.txt")); };
  }
};

TEST_F(ListReportTest, WritesShowsAndErasesTheReport) {
  engine::Scoped<std::string> cs(rig.state.CSEARCH, "theft");
  rig.state.dateOrder = engine::DateOrder::MonthFirst;
  rig.engine.SAVECRLAWS();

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
  EXPECT_EQ(rig.console.bytes(), expected.substr(0, expected.size() - 1));
  EXPECT_EQ(rig.user.log, std::vector<std::string>{"edit notepad \"templist.txt\""});
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "templist.txt"));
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
  EXPECT_NE(shown.find("\r\nSearch Rubrics : Criminal Breach\r\n" + dots(32) + "\r\n"), std::string::npos);
}

TEST_F(ListReportTest, PressingAgainRewritesAFileLeftBehind) {
  engine::Scoped<std::string> cs(rig.state.CSEARCH, "theft");
  testsupport::writeBytes(rig.dir / "TEMPLIST.TXT", std::string(5000, 'z'));
  rig.engine.SAVECRLAWS();
  EXPECT_EQ(shown.substr(0, 41), "\r\nComparison of Sections of Criminal Laws");
  EXPECT_EQ(shown.back(), '\x1A');
  EXPECT_EQ(shown.find('z'), std::string::npos);
  EXPECT_FALSE(rig.store.FILEPRESENT("templist.txt"));
}

}  // namespace
