/*
 * Tests how choosePair builds the section list from a pair of law tables and opens the
 * section-list window. The list, barsymdb, is written as the old act's title block and entries
 * followed by the new act's block. leaveList scripts that window to close at once, keeping its
 * grid. The tests check the list rows and bytes, the window log, the side tables printemp, qztemp
 * and indxtemp, and the noise filter. They also check the title blocks of each pair and what stays
 * unchanged when an act is missing, is all noise, comes through links or cannot be erased.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/list_fixture.h"

namespace {

using shell::Action;
using testsupport::choosePair;
using testsupport::column;
using testsupport::readBytes;
using testsupport::World;
using testsupport::writeLawTable;
using testsupport::writePair;
using testsupport::writeWideLawTable;
using Texts = std::vector<std::string>;

// "CHAPTER I" and the sentence have no designation and are dropped, and "12. see madras act" is
// noise. The ". " forms are lowered, while "378-Theft" and "Section 5: Definitions" keep their
// case; the latter is listed as "IPC-section 5:Definitions".
const Texts kOldAct{
    ". Preliminary 1",  // empty designation: stored first, then cleaned away
    "CHAPTER I",
    "1. Title and extent of operation",
    "This Act shall be called 1 the Code.",
    "2. Punishment of offences",
    "378-Theft",
    "12. see madras act",
    "Section 5: Definitions",
};
const Texts kNewAct{"2. Definitions", "303-Theft"};

// Each rule is as long as its title, 22 characters for the old act and 32 for the new. It ends in
// a mark: "*" under the old title, "&" above the new title and "#" below it.
const std::string kOldRule = std::string(22, '-') + "*";
const std::string kNewOpen = std::string(32, '.') + "&";
const std::string kNewClose = std::string(32, '.') + "#";

// Title, rule and one blank row, followed by the entries in table order.
const Texts kOldBlock{"Indian Penal Code 1860",       kOldRule,
                      "",                             "IPC-1:title and extent of operation",
                      "IPC-2:punishment of offences", "IPC-378:Theft",
                      "IPC-section 5:Definitions"};

// Takes its first argument by value, so the shared block constants are left as they are.
Texts plus(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Texts kList = plus(kOldBlock, {kNewOpen, "The Bharatiya Nyaya Sanhita 2023", kNewClose, "BNS-2:definitions",
                                     "BNS-303:Theft"});

// The user leaves the section list at once; its grid rows are kept for the test.
void leaveList(World& w, Texts* rows = nullptr) {
  // The pointer is captured by value, so the caller's vector must outlive the choosePair call that
  // runs this handler.
  w.windows.onOpen(shell::kSectionListWindow, [rows](testsupport::ScriptedWindows& s) {
    if (rows) *rows = s.gridRows();
    s.press("B3");
  });
}

TEST(SectionList, PairButtonBuildsTheListAndOpensTheWindow) {
  World w;
  writePair(w, kOldAct, kNewAct);
  // B2 starts the build, and B5 closes the main window after the section list returns, as the
  // final release in the log shows.
  w.windows.onOpen(shell::kMainWindow, [](testsupport::ScriptedWindows& s) {
    s.press("B2");
    s.press("B5");
  });
  Texts grid;
  leaveList(w, &grid);
  w.procedures.WINPROCCLAW();

  // Four hide and progress steps while the tables are read and written, then the section list
  // opens and is released, then the main window is shown three times and finally released.
  const Texts expected{"open WDOCLAW",  "hide WDOCLAW",  "progress",     "hide WDOCLAW",
                       "progress",      "hide WDOCLAW",  "progress",     "hide WDOCLAW",
                       "progress",      "open WDOCLAWSYMLIS", "release WDOCLAWSYMLIS", "show WDOCLAW",
                       "show WDOCLAW",  "show WDOCLAW",  "release WDOCLAW"};
  EXPECT_EQ(w.windows.log, expected);
  EXPECT_EQ(column(w.store, "barsymdb"), kList);
  Texts withoutBlank = kList;
  // The grid leaves out the list's blank third row.
  withoutBlank.erase(withoutBlank.begin() + 2);
  EXPECT_EQ(grid, withoutBlank);
  EXPECT_EQ(w.state.AROWSPL, nullptr);
  EXPECT_EQ(w.state.CSEARCH, nullptr);
}

TEST(SectionList, LawTablesThatAreLinksBuildTheSameListAndStayAsTheyCame) {
  World w;
  testsupport::TempDir elsewhere;
  writePair(w, kOldAct, kNewAct);
  // Each law table is moved elsewhere and a symbolic link to it is left in its place.
  for (const char* name : {"bract3.dbf", "dact3249.dbf"}) {
    std::filesystem::rename(w.dir / name, elsewhere / name);
    std::filesystem::create_symlink(elsewhere / name, w.dir / name);
  }
  const std::string oldBytes = readBytes(elsewhere / "bract3.dbf"), newBytes = readBytes(elsewhere / "dact3249.dbf");
  choosePair(w);
  EXPECT_EQ(w.windows.count("open WDOCLAWSYMLIS"), 1);
  EXPECT_EQ(column(w.store, "barsymdb"), kList);
  // The link targets keep their bytes, so building the list leaves the law tables as they were.
  EXPECT_EQ(readBytes(elsewhere / "bract3.dbf"), oldBytes);
  EXPECT_EQ(readBytes(elsewhere / "dact3249.dbf"), newBytes);
}

TEST(SectionList, TablesAfterASuccessfulBuild) {
  World w;
  // A deleted law row is listed like any other.
  writeWideLawTable(w.store, "bract3", 254, kOldAct, {3});
  writeLawTable(w.store, "dact3249", kNewAct);
  leaveList(w);
  choosePair(w);

  EXPECT_EQ(column(w.store, "barsymdb"), kList);
  std::string list = readBytes(w.dir / "barsymdb.dbf");
  // There are 12 rows: the seven of the old block plus the five of the new block.
  EXPECT_EQ(list.substr(4, 8), std::string("\x0C\x00\x00\x00\xA2\x00\xA5\x06", 8));
  // A 162-byte header, 12 rows of 1701 bytes and one end byte.
  EXPECT_EQ(list.size(), 162u + 12u * 1701u + 1u);
  // Row 3 holds only blanks, and no row is marked deleted.
  EXPECT_EQ(list.substr(162 + 2 * 1701, 1701), std::string(1701, ' '));
  for (int r = 0; r < 12; ++r) EXPECT_EQ(list[162 + r * 1701], ' ') << r;

  // printemp: the old act's layout, no rows.
  w.store.USETABLE("printemp");
  EXPECT_EQ(w.store.ROWCOUNT(), 0);
  ASSERT_EQ(w.store.fields().size(), 1u);
  EXPECT_EQ(w.store.fields()[0].name, "SYMPTOMS");
  EXPECT_EQ(w.store.fields()[0].width, 254);
  // qztemp and indxtemp hold the new act.
  EXPECT_EQ(column(w.store, "qztemp"), kNewAct);
  EXPECT_EQ(column(w.store, "indxtemp"), (Texts{"2:definitions", "303:Theft"}));
}

TEST(SectionList, TitleBlocksOfEachPair) {
  const struct {
    Action pair;
    std::string oldTable, newTable, oldTitle, newTitle, oldPrefix, newPrefix;
  } pairs[] = {
      {Action::IPCBNS, "bract3", "dact3249", "Indian Penal Code 1860", "The Bharatiya Nyaya Sanhita 2023", "IPC-",
       "BNS-"},
      {Action::CRPCBNSS, "bract4", "dact3248", "Code of Criminal Procedure 1973 (CrPC)",
       "The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)", "CrPC-", "BNSS-"},
      {Action::IEABSA, "bract5", "dact3250", "Indian Evidence Act 1872 (IEA)",
       "The Bharatiya Sakshya Adhiniyam 2023 (BSA)", "IEA-", "BSA-"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.oldTable);
    World w;
    writeLawTable(w.store, p.oldTable, {"1. Old heading"});
    writeLawTable(w.store, p.newTable, {"2. New heading"});
    leaveList(w);
    choosePair(w, p.pair);
    // The rules follow each title's length; for example, the 22-character IPC title gets 22 dashes
    // and "*".
    const Texts expected{p.oldTitle,
                         std::string(p.oldTitle.size(), '-') + "*",
                         "",
                         p.oldPrefix + "1:old heading",
                         std::string(p.newTitle.size(), '.') + "&",
                         p.newTitle,
                         std::string(p.newTitle.size(), '.') + "#",
                         p.newPrefix + "2:new heading"};
    EXPECT_EQ(column(w.store, "barsymdb"), expected);
  }
}

// The paired cases mark where the filter acts. "5-Bombay" and "7-The" keep their capital and are
// listed, while their ". " or lower-case twins are removed, so the noise words are matched in
// lower case.
TEST(SectionList, NoiseFilter) {
  const struct {
    std::string line;
    std::string entry;  // as listed; empty when the filter removes it
  } cases[] = {
      {"12. see madras act", ""},
      {"12. Punishment of persons in madras", "12:punishment of persons in madras"},
      {"12. Punishment madras", ""},  // ends on the 20th character
      {"12. Punishmentx madras", "12:punishmentx madras"},  // one character further: cut off
      {"5-Bombay amendment", "5:Bombay amendment"},
      {"5. Bombay amendment", ""},
      {"3. Sheep", ""},
      {"4. Definitions no. 1", ""},
      {"6. Allahahad rule", ""},
      {"6-Allahabad rule", "6:Allahabad rule"},
      {"8-a1lahahad rule", ""},
      {"9-back\\slash", ""},
      {"10-and/or", ""},
      {"7-The following", "7:The following"},
      {"7-the following", ""},
      {"Exception 1: none", ""},
      {"Form no: 3 hereof", ""},
      {"5-Notice of 30-12-90", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    World w;
    writePair(w, {"1. Anchor heading", c.line}, kNewAct);
    leaveList(w);
    choosePair(w);
    Texts expected{"Indian Penal Code 1860", kOldRule, "", "IPC-1:anchor heading"};
    if (!c.entry.empty()) expected.push_back("IPC-" + c.entry);
    Texts list = column(w.store, "barsymdb");
    // The list is cut to one row past the expected old block, so that row must be the new act's
    // opening rule; this proves no extra old entry was listed.
    list.resize(std::min(list.size(), expected.size() + 1));
    expected.push_back(kNewOpen);
    EXPECT_EQ(list, expected);
  }
}

TEST(SectionList, DistinctRowTexts) {
  World w;
  writeWideLawTable(w.store, "t", 20, {"abc", "ab", "abcd", "", "abc", " \tABC", "x"}, {6});
  w.store.USETABLE("t");
  w.store.GOTOROW(3);
  // The result starts from the table's first row even though the pointer stood on row 3. Texts are
  // trimmed, blanks and repeats are left out, and case is kept, so "ABC" stands beside "abc".
  EXPECT_EQ(w.engine.DISTINCTROWTEXTS(), (Texts{"abc", "abcd", "ABC", "x"}));
  // The scan leaves the row pointer at the end of the table.
  EXPECT_TRUE(w.store.ATTABLEEND());
}

TEST(SectionList, MissingOldActLeavesEverythingAsItWas) {
  World w;
  writePair(w, kOldAct, kNewAct);
  leaveList(w);
  choosePair(w);
  std::string before = readBytes(w.dir / "barsymdb.dbf");
  std::string printempBefore = readBytes(w.dir / "printemp.dbf");
  // Only the new table of the second pair exists, so its old table is missing and the build stops
  // before writing anything.
  writeLawTable(w.store, "dact3248", kNewAct);
  w.windows.log.clear();

  choosePair(w, Action::CRPCBNSS);
  EXPECT_EQ(w.windows.log, (Texts{"hide WDOCLAW", "progress", "message File not found!", "show WDOCLAW"}));
  EXPECT_EQ(readBytes(w.dir / "barsymdb.dbf"), before);
  EXPECT_EQ(readBytes(w.dir / "printemp.dbf"), printempBefore);
}

TEST(SectionList, MissingNewActLeavesTheOldBlock) {
  World w;
  writeLawTable(w.store, "bract3", kOldAct);
  choosePair(w);
  EXPECT_EQ(w.windows.log, (Texts{"hide WDOCLAW", "progress", "message File not found!", "show WDOCLAW"}));
  // The old block was already written when the new act turned out to be missing, and it stays in
  // the list.
  EXPECT_EQ(column(w.store, "barsymdb"), kOldBlock);
}

TEST(SectionList, ActWithoutEntries) {
  const Texts allNoise{"12. see madras act", "3. Sheep", "Preliminary"};
  {
    SCOPED_TRACE("old act");
    World w;
    writePair(w, kOldAct, kNewAct);
    leaveList(w);
    choosePair(w);
    std::string before = readBytes(w.dir / "barsymdb.dbf");
    // The old act is rewritten as all noise, this time 300 characters wide.
    writeWideLawTable(w.store, "bract3", 300, allNoise);
    w.windows.log.clear();
    choosePair(w);
    // Only the message is added, and barsymdb keeps its bytes from the first build.
    EXPECT_EQ(w.windows.log, (Texts{"hide WDOCLAW", "progress", "message No Rubrics Exist !", "show WDOCLAW"}));
    EXPECT_EQ(readBytes(w.dir / "barsymdb.dbf"), before);
    // printemp, qztemp and indxtemp were made anew from the old act.
    w.store.USETABLE("printemp");
    EXPECT_EQ(w.store.fields()[0].width, 300);
    EXPECT_EQ(w.store.ROWCOUNT(), 0);
    EXPECT_EQ(column(w.store, "qztemp"), allNoise);
    // A table of noise yields no index entries.
    EXPECT_TRUE(column(w.store, "indxtemp").empty());
  }
  {
    SCOPED_TRACE("new act");
    World w;
    writePair(w, kOldAct, allNoise);
    choosePair(w);
    EXPECT_EQ(w.windows.count("message No Rubrics Exist !"), 1);
    // No window opens at all.
    EXPECT_EQ(w.windows.count("open*"), 0);
    EXPECT_EQ(column(w.store, "barsymdb"), kOldBlock);
  }
}

TEST(SectionList, ListThatCannotBeErasedIsEmptiedAndRefilled) {
  World w;
  writePair(w, kOldAct, kNewAct);
  // Two files answer to "barsymdb.dbf": erasing one leaves the other in place. Its own
  // layout shows that it was reused rather than created anew.
  w.store.MAKETABLE("barsymdb", {{"SYMPTOMS", 'C', 1000, 0}, {"EXTRA", 'C', 10, 0}});
  w.store.USETABLE("barsymdb");
  for (int i = 0; i < 5; ++i) {
    w.store.APPENDROW();
    w.store.WRITEFIELD("SYMPTOMS", "stale row");
  }
  w.store.CLOSEALLTABLES();
  std::filesystem::copy_file(w.dir / "barsymdb.dbf", w.dir / "BARSYMDB.DBF");
  leaveList(w);
  choosePair(w);

  // The list is refilled with the full pair even though the reused table has a second field.
  EXPECT_EQ(column(w.store, "barsymdb"), kList);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(w.dir.path()))
    if (text::lower(e.path().filename().string()) == "barsymdb.dbf") ++files;
  EXPECT_EQ(files, 1);
  w.store.USETABLE("barsymdb");
  EXPECT_EQ(w.store.fields().size(), 2u);
}

TEST(SectionList, ChoosingAgainRebuildsFromTheLawTables) {
  World w;
  writePair(w, kOldAct, kNewAct);
  leaveList(w);
  choosePair(w);
  // The new act is replaced by a single heading.
  writeLawTable(w.store, "dact3249", {"5. Murder"});
  leaveList(w);
  choosePair(w);
  // The new block shows the rewritten table, so nothing from the first build is carried over.
  EXPECT_EQ(column(w.store, "barsymdb"),
            plus(kOldBlock, {kNewOpen, "The Bharatiya Nyaya Sanhita 2023", kNewClose, "BNS-5:murder"}));
  EXPECT_EQ(w.windows.count("open WDOCLAWSYMLIS"), 2);
}

TEST(SectionList, EntriesAreCutToTheListField) {
  World w;
  // The 1100-character heading fits in the 1200-wide law table.
  std::string heading(1100, 'x');
  writeWideLawTable(w.store, "bract3", 1200, {"1. " + heading});
  writeLawTable(w.store, "dact3249", kNewAct);
  leaveList(w);
  choosePair(w);
  Texts list = column(w.store, "barsymdb");
  ASSERT_GE(list.size(), 4u);
  // The entry holds 1000 characters in all: the six of "IPC-1:" and the first 994 of the heading.
  EXPECT_EQ(list[3], "IPC-1:" + heading.substr(0, 994));
}

}  // namespace
