#include <gtest/gtest.h>

#include <random>

#include "tests/engine/list_fixture.h"

namespace {

using testsupport::column;
using testsupport::World;
using testsupport::writeWideLawTable;
using Texts = std::vector<std::string>;

// Builds the index of a law table holding these lines; returns indxtemp's SYMPTOMS.
Texts indexOf(World& w, const Texts& lines, int width = 254, const std::set<int>& deleted = {}) {
  writeWideLawTable(w.store, "law", width, lines, deleted);
  w.store.USETABLE("law");
  w.engine.BUILDHEADINGINDEX();
  return column(w.store, "indxtemp");
}

struct LineCase {
  std::string line;
  Texts entries;
};

TEST(HeadingIndex, SingleLines) {
  const LineCase cases[] = {
      {"12. Theft", {"12:theft"}},
      {"12A-Punishment for theft", {"12a:Punishment for theft"}},
      {"Section 5: Definitions", {"section 5:Definitions"}},
      {"Short title. Act 5", {"short title:act 5"}},
      {"12. Theft (general)", {}},
      {"12. Punishment for theft (general)", {"12:punishment for theft (general)"}},
      {"1. Subs. by Act 2", {}},
      {"12. Theft inserted by Act 3 of 1999", {}},  // the note lies beyond the head
      {"0. Preliminary", {}},
      {"12. Ab", {}},
      {"12. Abc", {"12:abc"}},
      {"W.E.F. 1.4.24", {"w:e.f. 1.4.24"}},
      {"w.e.f. 1.4.24", {}},
      {"12. Defendant rights", {}},
      {"12. Against the State", {}},
      {"12. Owner's rights", {}},
      {"Explanation 1.- text", {}},
      {"Sec 12.1 dt. 1990", {}},
      {"12. Rs$ 5 fine", {}},
      {"12. Theft?", {}},
      {"12 Theft", {}},
      {"12.   ", {}},
      {"Chapter XII: Of offences 1", {"chapter xii:Of offences 1"}},
      {"Punishment of the offence 12. Theft", {}},  // separator beyond the 20-character head
      {"12.Punishment for theft-general", {"12:punishment for theft-general"}},
      {" \t\r\n12. Theft", {"12:theft"}},
      {"12. TH\xC9" "FT", {"12:th\xC9" "ft"}},  // only A to Z change case
      {"12. Theft\t", {"12:theft\t"}},
      {"12.\tTheft", {"12:theft"}},
      {". Preliminary 1", {":preliminary 1"}},  // empty designation, index still empty
      {"1.                  Theft", {}},  // the head is trimmed before its length is judged
      {"Short title. Act of the year 5", {}},  // the digit lies beyond the head
      {"12. Theft of goods w.e.f. 1.4", {"12:theft of goods w.e.f. 1.4"}},  // w.e.f beyond the head
      {"12. Dated 5 May", {}},
      {"12. Rules in form A", {}},
      {"12. Pt. Nehru", {}},
      // Pass 3 looks at 70 characters: its separator and the twelve characters count there.
      {"Punishment of the offence 12: Theft", {"punishment of the offence 12:Theft"}},
      {"1 " + std::string(67, 'a') + ": Theft", {"1 " + std::string(67, 'a') + ":Theft"}},
      {"1 " + std::string(68, 'a') + ": Theft", {}},
      {"Section 5: Definitions (general)", {}},
      {"Punishment of the offence 12-Theft", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    World w;
    EXPECT_EQ(indexOf(w, {c.line}), c.entries);
  }
}

TEST(HeadingIndex, OnlyTheTwelveCharactersBarAHead) {
  // Separators and the apostrophe have rules of their own and are left out here.
  for (char c : std::string("!\"#$%&()*+,/;<=>?@[\\]^_`{|}~")) {
    SCOPED_TRACE(std::string(1, c));
    World w;
    std::string line = std::string("12. Th") + c + "eft";
    bool barred = std::string("\"$!@()[]{}?#").find(c) != std::string::npos;
    EXPECT_EQ(indexOf(w, {line}), barred ? Texts{} : Texts{std::string("12:th") + c + "eft"});
  }
}

TEST(HeadingIndex, DesignationsFollowThePrefixRule) {
  const struct {
    Texts lines;
    Texts entries;
    Texts designations;
  } cases[] = {
      {{"12. Theft", "1. Short title"}, {"12:theft"}, {"12"}},
      {{"1. Short title", "12. Theft"}, {"1:short title", "12:theft"}, {"1", "12"}},
      {{"7-A. Abetment", "7. Theft"}, {"7-a:abetment"}, {"7-a"}},
      {{"12. Theft", "12. Theft again"}, {"12:theft"}, {"12"}},
      {{"12. Theft", ". Other 1"}, {"12:theft"}, {"12"}},
      // An empty designation is stored only as the first row, and blocks nothing longer.
      {{". Other 1", ". More 2", "12. Theft"}, {":other 1", "12:theft"}, {"", "12"}},
      // Pass 1 entries first, whatever the row order.
      {{"12A-Punishment for theft", "Section 5: Definitions", "13. Robbery"},
       {"13:robbery", "12a:Punishment for theft", "section 5:Definitions"},
       {"13", "12a", "section 5"}},
      // The designation may hold ':' when found with '.'.
      {{"Art:5. Rights"}, {"art:5:rights"}, {"art:5"}},
      // Pass 1 is blocked by "wages"; passes 2 and 3 find "w.e.f" in the lower-cased head.
      {{"Wages. Payment 1", "W.E.F-12 rule", "W.E.F: 12 rule"}, {"wages:payment 1"}, {"wages"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    World w;
    EXPECT_EQ(indexOf(w, c.lines), c.entries);
    EXPECT_EQ(column(w.store, "indxtemp", "INDX"), c.designations);
  }
}

// Many designations, each the prefix of others or extended by them: the index takes a line
// exactly when no designation taken before begins with its own.
TEST(HeadingIndex, DesignationLookupAgreesWithVisitingEveryEntry) {
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Texts lines, designations;
    for (int i = 0; i < 300; ++i) {
      std::string ds(1 + rng() % 3, ' ');
      for (char& ch : ds) ch = "12a"[rng() % 3];
      if (ds.find_first_of("12") == std::string::npos) ds += '1';
      lines.push_back(ds + ". Heading " + std::to_string(i));
      bool blocked = false;
      for (const auto& d : designations) blocked = blocked || text::prefixMatch(d, ds);
      if (!blocked) designations.push_back(ds);
    }
    World w;
    indexOf(w, lines);
    EXPECT_EQ(column(w.store, "indxtemp", "INDX"), designations);
  }
}

TEST(HeadingIndex, WorkingTablesAreMadeAnew) {
  World w;
  indexOf(w, {"12. Theft", "13. Robbery", "14. Hurt"}, 254, {2});
  // A second build over another act replaces both tables.
  EXPECT_EQ(indexOf(w, {"5. Murder"}), Texts{"5:murder"});
  EXPECT_EQ(column(w.store, "qztemp"), Texts{"5. Murder"});

  std::string index = testsupport::readBytes(w.dir / "indxtemp.dbf");
  ASSERT_EQ(index.size(), 162u + 2351u + 1u);
  EXPECT_EQ(index.substr(8, 4), std::string("\xA2\x00\x2F\x09", 4));
}

TEST(HeadingIndex, DeletedRowsAreScannedAndCopied) {
  World w;
  EXPECT_EQ(indexOf(w, {"12. Theft", "13. Robbery"}, 254, {1}), (Texts{"12:theft", "13:robbery"}));
  w.store.USETABLE("QZTEMP");
  EXPECT_TRUE(w.store.ROWDELETED());
  w.store.SKIPROW();
  EXPECT_FALSE(w.store.ROWDELETED());
}

TEST(HeadingIndex, LongEntriesAreCutToTheField) {
  World w;
  std::string heading(1100, 'a');
  Texts index = indexOf(w, {"12. " + heading, "Section 9: " + std::string(1100, 'B')}, 1200);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0], "12:" + heading.substr(0, 997));
  EXPECT_EQ(index[1], "section 9:" + std::string(990, 'B'));
}

TEST(HeadingIndex, EmptyAndBareActsLeaveTheIndexEmpty) {
  World w;
  EXPECT_TRUE(indexOf(w, {}).empty());
  EXPECT_TRUE(indexOf(w, {"Preliminary", "", "   "}).empty());
  EXPECT_TRUE(w.store.FILEPRESENT("indxtemp.dbf"));
}

TEST(HeadingIndex, LawTableWithoutSymptomsIsFatal) {
  World w;
  w.store.MAKETABLE("law", {{"TEXT", 'C', 50, 0}});
  w.store.USETABLE("law");
  w.store.APPENDROW();
  w.store.CLOSEALLTABLES();
  w.store.USETABLE("law");
  try {
    w.engine.BUILDHEADINGINDEX();
    FAIL() << "no failure";
  } catch (const base::FatalError& e) {
    EXPECT_EQ(e.description(), "Variable does not exist");
    EXPECT_EQ(text::upper(e.subject()), "SYMPTOMS");
  }
}

}  // namespace
