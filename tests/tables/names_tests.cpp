// The rules for names in the working directory: the extension added, and the choice among
// spellings of one name.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tables/workdir.h"
#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;

TEST(Names, AnExtensionIsAddedWhenTheLastComponentHoldsNoDot) {
  const struct {
    const char* name;
    const char* with;
  } cases[] = {
      {"t", "t.dbf"},         {"t.dbf", "t.dbf"},   {"t.txt", "t.txt"}, {"T.DBF", "T.DBF"},
      {".x", ".x"},           {"x.", "x."},         {"a.b.c", "a.b.c"}, {"a.b/c", "a.b/c.dbf"},
      {"a.b/.c", "a.b/.c"},   {"sub/t", "sub/t.dbf"}, {"", ".dbf"},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::withExtension(c.name, ".dbf"), c.with) << c.name;
}

// Every spelling of "t.dbf" but the given one, in byte order.
std::vector<std::string> otherSpellings(const std::string& except) {
  std::vector<std::string> out;
  for (unsigned bits = 0; bits < 16; ++bits) {  // one bit for each of the four letters
    std::string s = "t.dbf";
    for (unsigned i = 0, j = 0; i < s.size(); ++i)
      if (s[i] != '.' && (bits >> j++ & 1) != 0) s[i] = static_cast<char>(s[i] - 'a' + 'A');
    if (s != except) out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Names, SpellingsComeExactFirstThenInByteOrderOfAnyKind) {
  testsupport::TempDir dir;
  testsupport::writeBytes(dir / "t.DBF", "");
  testsupport::writeBytes(dir / "T.dbf", "");
  std::filesystem::create_directory(dir / "T.DBF");
  testsupport::writeBytes(dir / "other.dbf", "");
  EXPECT_EQ(tables::spellingsOf(dir.path(), "t.dbf"), (std::vector<std::string>{"T.DBF", "T.dbf", "t.DBF"}));
  EXPECT_EQ(tables::spellingsOf(dir.path(), "t.DBF"), (std::vector<std::string>{"t.DBF", "T.DBF", "T.dbf"}));
  EXPECT_TRUE(tables::spellingsOf(dir / "missing", "t.dbf").empty());
}

// Many spellings, none of them the one asked for: directory order would pick any of them.
TEST_F(StoreTest, OfSeveralSpellingsTheStoreTakesTheFirstInByteOrder) {
  const std::vector<std::string> spellings = otherSpellings("t.dbf");
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    // Each table's one field is as wide as its place in byte order.
    DbfSpec spec;
    spec.fields = {{"A", 'C', static_cast<unsigned char>(1 + i), 0}};
    put(spellings[i], dbf(spec));
  }
  ASSERT_EQ(spellings.front(), "T.DBF");
  EXPECT_EQ(store.resolve("t.dbf"), dir / "T.DBF");
  store.USETABLE("t");
  ASSERT_TRUE(store.isOpen());
  EXPECT_EQ(store.fields().at(0).width, 1);
  store.CLOSEALLTABLES();
  // The exact spelling, once there, wins.
  store.MAKETABLE("t", {{"MINE", 'C', 1}});
  store.USETABLE("t.dbf");
  EXPECT_EQ(store.fields().at(0).name, "MINE");
}

}  // namespace
