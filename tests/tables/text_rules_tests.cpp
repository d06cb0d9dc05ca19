/*
 * Checks the text helpers the tables rely on: trimming, blank tests, ASCII-only case change,
 * substring search and the prefix rule for duplicates.
 */
#include <gtest/gtest.h>

#include "tables/text.h"

namespace {

// Leading tab, CR and LF are removed but trailing ones stay, since only trailing spaces are cut;
// isEmpty counts all four as blank.
TEST(TextRules, TrimTakesLeadingWhitespaceButOnlyTrailingBlanks) {
  EXPECT_EQ(text::trim(" \t\r\n abc  "), "abc");
  EXPECT_EQ(text::trim("abc\t"), "abc\t");
  EXPECT_EQ(text::trim("abc\r\n"), "abc\r\n");
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_TRUE(text::isEmpty(" \t\r\n"));
  EXPECT_FALSE(text::isEmpty(" x "));
}

TEST(TextRules, CaseChangeTouchesOnlyAtoZ) {
  // High bytes such as 0xC4 and 0xE4, and the punctuation just outside A-Z and a-z, pass through
  // unchanged.
  EXPECT_EQ(text::lower("ABC xyz \xC4\xE4 [@]"), "abc xyz \xC4\xE4 [@]");
  EXPECT_EQ(text::upper("abc XYZ \xE4 {`}"), "ABC XYZ \xE4 {`}");
}

// An empty needle gives false even against an empty text.
TEST(TextRules, EmptyNeedleIsContainedInNothing) {
  EXPECT_FALSE(text::contains("abc", ""));
  EXPECT_FALSE(text::contains("", ""));
  EXPECT_TRUE(text::contains("abc", "bc"));
  EXPECT_FALSE(text::contains("abc", "cb"));
}

// The first argument is the stored text: true when it starts with the second, case-sensitively,
// and an empty second argument matches anything.
TEST(TextRules, PrefixRuleStoredTextOnTheLeft) {
  EXPECT_TRUE(text::prefixMatch("12", "1"));   // a new 1 is a duplicate of a stored 12
  EXPECT_FALSE(text::prefixMatch("1", "12"));  // a new 12 is not a duplicate of a stored 1
  EXPECT_TRUE(text::prefixMatch("abc", "abc"));
  EXPECT_TRUE(text::prefixMatch("anything", ""));
  EXPECT_TRUE(text::prefixMatch("", ""));
  EXPECT_FALSE(text::prefixMatch("Abc", "abc"));
}

}  // namespace
