/*
 * Checks the text helpers' rules: trim, case change limited to A to Z, containment with an empty
 * needle, and the prefix rule, under which a stored text matches a new text that begins it.
 * PrefixSet is compared with a plain loop over every kept text, first on chosen cases and then on
 * seeded random ones.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"

namespace {

// Any whitespace goes from the front, but only spaces from the end, so a trailing tab or CR LF
// stays; isEmpty still counts all four as blank.
TEST(TextRules, TrimTakesLeadingWhitespaceButOnlyTrailingBlanks) {
  EXPECT_EQ(text::trim(" \t\r\n abc  "), "abc");
  EXPECT_EQ(text::trim("abc\t"), "abc\t");
  EXPECT_EQ(text::trim("abc\r\n"), "abc\r\n");
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_TRUE(text::isEmpty(" \t\r\n"));
  EXPECT_FALSE(text::isEmpty(" x "));
}

TEST(TextRules, CaseChangeTouchesOnlyAtoZ) {
  // Bytes outside A to Z, including the punctuation beside the letter ranges, pass through
  // unchanged.
  EXPECT_EQ(text::lower("ABC xyz \xC4\xE4 [@]"), "abc xyz \xC4\xE4 [@]");
  EXPECT_EQ(text::upper("abc XYZ \xE4 {`}"), "ABC XYZ \xE4 {`}");
  EXPECT_TRUE(text::equalNoCase("Barsymdb.DBF", "barsymdb.dbf"));
  EXPECT_FALSE(text::equalNoCase("\xC4", "\xE4"));
  EXPECT_FALSE(text::equalNoCase("[", "{"));
  EXPECT_FALSE(text::equalNoCase("ab", "abc"));
}

TEST(TextRules, EmptyNeedleIsContainedInNothing) {
  EXPECT_FALSE(text::contains("abc", ""));
  EXPECT_FALSE(text::contains("", ""));
  EXPECT_TRUE(text::contains("abc", "bc"));
  EXPECT_FALSE(text::contains("abc", "cb"));
}

// The kept set must answer exactly as a visit of every kept text under the prefix rule would.
TEST(TextRules, PrefixSetAnswersAsAVisitOfEveryText) {
  // The reference answer: true when some kept text k begins with t, as prefixMatch(k, t) tests.
  auto visit = [](const std::vector<std::string>& kept, const std::string& t) {
    for (const auto& k : kept)
      if (text::prefixMatch(k, t)) return true;
    return false;
  };
  const struct {
    std::vector<std::string> kept;
    std::string t;
  } cases[] = {
      {{}, ""},         {{}, "1"},         {{"12"}, "1"},        {{"1"}, "12"},     {{"7-a"}, "7"},
      {{"7"}, "7-a"},   {{""}, ""},        {{""}, "1"},          {{"a"}, ""},       {{"ab", "b"}, "abc"},
      {{"1", "13"}, "12"}, {{"Abc"}, "abc"}, {{"\xC9t"}, "\xC9"}, {{"a\xC9"}, "a"},  {{"12"}, "12"},
  };
  for (const auto& c : cases) {
    text::PrefixSet set;
    for (const auto& k : c.kept) set.insert(k);
    EXPECT_EQ(set.anyBeginsWith(c.t), visit(c.kept, c.t)) << c.t;
  }

  // Short texts over a small alphabet meet each other's prefixes often.
  std::mt19937 rng(13);
  const std::string alphabet = "12a-\xC9";
  auto randomText = [&] {
    // rng() % 4 gives lengths 0 to 3, so empty texts come up too; the fixed seed makes any failure
    // repeat.
    std::string t(rng() % 4, ' ');
    for (char& ch : t) ch = alphabet[rng() % alphabet.size()];
    return t;
  };
  for (int round = 0; round < 50; ++round) {
    text::PrefixSet set;
    std::vector<std::string> kept;
    for (int i = 0; i < 40; ++i) {
      std::string t = randomText();
      // Asked before the insert, so each answer is checked against the kept list as it stood,
      // duplicates included.
      ASSERT_EQ(set.anyBeginsWith(t), visit(kept, t)) << "round " << round << " text " << t;
      if (rng() % 2) {
        set.insert(t);
        kept.push_back(t);
      }
    }
  }
}

TEST(TextRules, PrefixRuleStoredTextOnTheLeft) {
  EXPECT_TRUE(text::prefixMatch("12", "1"));   // a new 1 is a duplicate of a stored 12
  EXPECT_FALSE(text::prefixMatch("1", "12"));  // a new 12 is not a duplicate of a stored 1
  EXPECT_TRUE(text::prefixMatch("abc", "abc"));
  // An empty new text begins every stored text, so it matches; contains treats an empty needle the
  // other way.
  EXPECT_TRUE(text::prefixMatch("anything", ""));
  EXPECT_TRUE(text::prefixMatch("", ""));
  EXPECT_FALSE(text::prefixMatch("Abc", "abc"));
}

}  // namespace
