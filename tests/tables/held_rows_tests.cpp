// How much of the open and kept tables stays in memory once read. Another program writing into
// the file behind our lock shows which rows a second search read from the file again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;

constexpr int kWidth = 1000;
constexpr std::size_t kRowLen = 1 + kWidth;

// A table of `rows` rows whose one field reads "old", open in the slot.
void makeOpenTable(tables::TableStore& store, int rows, const std::string& name = "big") {
  store.MAKETABLE(name, {{"TEXT", 'C', kWidth}});
  store.USETABLE(name);
  for (int i = 0; i < rows; ++i) {
    store.APPENDROW();
    store.WRITEFIELD("TEXT", "old");
  }
  store.CLOSEALLTABLES();
  store.USETABLE(name);
}

// Every row made to read "new" in the file itself, as another program would write it.
void rewriteBehindOurBack(const std::filesystem::path& file, int rows) {
  std::string row = " new" + std::string(kWidth - 3, ' ');
  std::string all;
  for (int i = 0; i < rows; ++i) all += row;
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char len[2];
  ASSERT_EQ(::pread(fd, len, 2, 8), 2);
  const off_t headerLen = len[0] | len[1] << 8;
  ASSERT_EQ(::pwrite(fd, all.data(), all.size(), headerLen), static_cast<ssize_t>(all.size()));
  ::close(fd);
}

// A search over every row from the first, as the heading index and the list builders make;
// returns what each row read.
std::vector<std::string> searchAll(tables::TableStore& store) {
  std::vector<std::string> seen;
  store.LOCATEROW([&](const tables::RowView& r) {
    seen.push_back(text::trim(r.field("TEXT")));
    return false;
  });
  return seen;
}

TEST(HeldRows, ATableWithinTheStoresBoundIsReadOnce) {
  // About three quarters of the default bound.
  const int kRows = static_cast<int>(tables::TableStore::defaultRowBytesHeld() / kRowLen * 3 / 4);
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  tables::TableStore store(dir.path(), clock);
  makeOpenTable(store, kRows);
  ASSERT_EQ(searchAll(store), std::vector<std::string>(kRows, "old"));
  rewriteBehindOurBack(dir / "big.dbf", kRows);
  EXPECT_EQ(searchAll(store), std::vector<std::string>(kRows, "old"));
}

TEST(HeldRows, PastTheBoundTheFirstRowsStayAndOnlyTheRestIsReadAgain) {
  constexpr int kRows = 1000;
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  // About a quarter of the table.
  tables::TableStore store(dir.path(), clock, kRows * kRowLen / 4);
  makeOpenTable(store, kRows);
  ASSERT_EQ(searchAll(store), std::vector<std::string>(kRows, "old"));
  rewriteBehindOurBack(dir / "big.dbf", kRows);

  std::vector<std::string> seen = searchAll(store);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRows));
  std::size_t kept = 0;
  while (kept < seen.size() && seen[kept] == "old") ++kept;
  EXPECT_GT(kept, 0u) << "the front of the table stays in memory";
  EXPECT_LE(kept, kRows / 4u) << "no more than the bound";
  EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<std::ptrdiff_t>(kept), seen.end()),
            std::vector<std::string>(kRows - kept, "new"));
}

// Rows that read "old" in a search of every row.
std::size_t stillOld(tables::TableStore& store) {
  const std::vector<std::string> seen = searchAll(store);
  return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), "old"));
}

TEST(HeldRows, TheTablesKeptOutOfTheSlotShareTheOneBound) {
  constexpr int kBoundRows = 1000;
  constexpr int kRows = kBoundRows * 3 / 4;
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  tables::TableStore store(dir.path(), clock, kBoundRows * kRowLen);
  makeOpenTable(store, kRows, "a");
  makeOpenTable(store, kRows, "b");
  // a read whole, then b while a is kept out of the slot.
  store.USETABLE("a");
  ASSERT_EQ(searchAll(store), std::vector<std::string>(kRows, "old"));
  store.USETABLE("b");
  ASSERT_EQ(searchAll(store), std::vector<std::string>(kRows, "old"));
  rewriteBehindOurBack(dir / "a.dbf", kRows);
  rewriteBehindOurBack(dir / "b.dbf", kRows);

  store.USETABLE("a");
  const std::size_t heldOfA = stillOld(store);
  store.USETABLE("b");
  const std::size_t heldOfB = stillOld(store);
  EXPECT_LT(heldOfA, static_cast<std::size_t>(kRows)) << "a gave up rows for b";
  EXPECT_GT(heldOfA, 0u);
  EXPECT_GT(heldOfB, 0u);
  EXPECT_LE(heldOfA + heldOfB, static_cast<std::size_t>(kBoundRows)) << "no more than the bound together";
}

}  // namespace
