/*
 * Checks that each of the three statute-pair selectors on the engine's Comparison sets the seven
 * state values that name the two law tables, their section prefixes, the combined heading and the
 * two file titles. All three run in one World, so each selector must overwrite what the one before
 * it left. With no law tables present, each run ends with the builder's "File not found!" message,
 * and those messages are counted at the end.
 */
#include <gtest/gtest.h>

#include "tests/support/world.h"

namespace {

using testsupport::World;

// One selector and what it must leave in the state; the three lengths check the sizes apart from
// the text compare, e.g. the IPC heading is 74 characters.
struct PairCase {
  // Called with no arguments on the World's engine through the pointer-to-member syntax.
  void (engine::Comparison::*select)();
  const char* dbnam1;
  const char* dbnam2;
  const char* namedc;
  const char* namedd;
  const char* namedbText;
  const char* filenam1Text;
  const char* filenam2Text;
  std::size_t namedb, filenam1, filenam2;  // lengths
};

TEST(StatutePairs, EachSelectorSetsAllSevenValues) {
  const PairCase cases[] = {
      {&engine::Comparison::IPCBNS, "bract3", "dact3249", "IPC-", "BNS-",
       "Indian Penal Code 1860 (IPC)   Vs   The Bharatiya Nyaya Sanhita 2023 (BNS)", "Indian Penal Code 1860",
       "The Bharatiya Nyaya Sanhita 2023", 74, 22, 32},
      {&engine::Comparison::CRPCBNSS, "bract4", "dact3248", "CrPC-", "BNSS-",
       "Code of Criminal Procedure 1973 (CrPC)   Vs   The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)",
       "Code of Criminal Procedure 1973 (CrPC)", "The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)", 96, 38, 50},
      {&engine::Comparison::IEABSA, "bract5", "dact3250", "IEA-", "BSA-",
       "Indian Evidence Act 1872 (IEA)   Vs   The Bharatiya Sakshya Adhiniyam 2023 (BSA)",
       "Indian Evidence Act 1872 (IEA)", "The Bharatiya Sakshya Adhiniyam 2023 (BSA)", 80, 30, 42},
  };
  World w;  // one run: each choice replaces everything the one before it set
  for (const auto& c : cases) {
    (w.engine.*c.select)();
    EXPECT_EQ(w.state.DBNAM1, c.dbnam1);
    EXPECT_EQ(w.state.DBNAM2, c.dbnam2);
    EXPECT_EQ(w.state.NAMEDC, c.namedc);
    EXPECT_EQ(w.state.NAMEDD, c.namedd);
    EXPECT_EQ(w.state.NAMEDB, c.namedbText);
    EXPECT_EQ(w.state.FILENAM1, c.filenam1Text);
    EXPECT_EQ(w.state.FILENAM2, c.filenam2Text);
    // A length check catches trailing padding or truncation that a text mismatch report would show
    // less plainly.
    EXPECT_EQ(w.state.NAMEDB.size(), c.namedb);
    EXPECT_EQ(w.state.FILENAM1.size(), c.filenam1);
    EXPECT_EQ(w.state.FILENAM2.size(), c.filenam2);
    // In every case the heading joins the two titles with "   Vs   ", and each new act's title
    // begins "The Bharatiya ".
    EXPECT_NE(w.state.NAMEDB.find("   Vs   The Bharatiya "), std::string::npos);
  }
  // Without law tables the builder stops at once with its message.
  EXPECT_EQ(w.windows.count("message File not found!"), 3);
}

}  // namespace
