// How much of the open and kept tables stays in memory once read. Another program writing into
// the file behind our lock shows which rows a second search read from the file again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/support/memory_limit.h"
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

// Memory that runs out at any allocation of a search leaves no block taken: once the tables
// close, they hold no rows in memory, however far the search came.
TEST(HeldRows, MemoryThatRunsOutWhileABlockIsTakenLeavesNothingHeld) {
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  tables::TableStore store(dir.path(), clock);
  makeOpenTable(store, 1000);  // 16 blocks
  for (std::size_t allowed = 0;; ++allowed) {
    SCOPED_TRACE(std::to_string(allowed) + " allocations allowed");
    store.CLOSEALLTABLES();
    store.USETABLE("big");
    bool ranOut = false;
    testsupport::failAllocations(allowed);
    try {
      store.LOCATEROW([](const tables::RowView& r) { return r.deleted(); });
    } catch (const std::bad_alloc&) {
      ranOut = true;
    }
    testsupport::liftMemoryLimit();
    store.CLOSEALLTABLES();
    ASSERT_EQ(store.rowBytesInMemory(), 0u);
    if (!ranOut) break;
  }
}

// Closing the tables takes no memory: the failure path closes them also where memory has run out.
TEST(HeldRows, ClosingTheTablesGivesTheirRowsBackWithoutTakingMemory) {
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  tables::TableStore store(dir.path(), clock);
  makeOpenTable(store, 300, "a");
  makeOpenTable(store, 300, "b");
  store.USETABLE("a");
  searchAll(store);
  store.USETABLE("b");  // a is kept out of the slot with its rows
  searchAll(store);
  ASSERT_GT(store.rowBytesInMemory(), 0u);
  const std::size_t before = testsupport::allocationsSoFar();
  store.CLOSEALLTABLES();
  EXPECT_EQ(testsupport::allocationsSoFar() - before, 0u);
  EXPECT_EQ(store.rowBytesInMemory(), 0u);
}

// Tables that another program writes over the one in the slot, in place, between two
// procedures: same file, other fields.
struct Shape {
  const char* name;
  std::vector<RawField> fields;
  int rows;
  std::size_t held;  // what reading every row holds in memory
};

const Shape kNarrow{"C15", {{"A", 'C', 15, 0}}, 10000, 3 * 65536};          // 4096 rows a block
const Shape kWider{"C31", {{"A", 'C', 31, 0}}, 10000, 5 * 65536};           // 2048 rows a block
const Shape kSameLength{"C5 C10", {{"B", 'C', 5, 0}, {"A", 'C', 10, 0}}, 10000, 3 * 65536};
const Shape kWide{"2 x C40000", {{"A", 'C', 64, 156}, {"B", 'C', 64, 156}}, 2, 2 * 80001};  // a block each
const Shape kWidest{"3 x C40000", {{"A", 'C', 64, 156}, {"B", 'C', 64, 156}, {"C", 'C', 64, 156}}, 2, 2 * 120001};

// Field A of row i reads "<tag> i".
std::string tableBytes(const Shape& s, const std::string& tag) {
  DbfSpec spec;
  spec.fields = s.fields;
  for (int i = 1; i <= s.rows; ++i) {
    std::string row = " ";
    for (const auto& f : s.fields) row += pad(f.name == "A" ? tag + " " + std::to_string(i) : "", f.lo + 256u * f.hi);
    spec.rows.push_back(row);
  }
  return dbf(spec);
}

TEST(HeldRows, TheBytesHeldStayExactWhileTheTableInTheSlotChangesItsFields) {
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  tables::TableStore store(dir.path(), clock);
  // Wider, narrower and equal rows, within a block and wider than one, and across.
  const Shape* steps[] = {&kNarrow, &kWider, &kSameLength, &kWide, &kWidest, &kWide,
                          &kNarrow, &kWidest, &kWider,     &kNarrow};
  testsupport::writeBytes(dir / "t.dbf", tableBytes(*steps[0], "s0"));
  store.USETABLE("t");
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Shape& s = *steps[n];
    const std::string tag = "s" + std::to_string(n);
    SCOPED_TRACE(std::string("to ") + s.name);
    if (n > 0) {
      inAnotherProcess([&] { testsupport::writeBytes(dir / "t.dbf", tableBytes(s, tag)); });
      store.beginProcedure();
      ASSERT_EQ(store.rowBytesInMemory(), 0u) << "the rows of the fields before are given back whole";
    }
    std::vector<std::string> seen;
    store.LOCATEROW([&](const tables::RowView& r) {
      seen.push_back(text::trim(r.field("A")));
      return false;
    });
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(s.rows));
    EXPECT_EQ(seen.back(), tag + " " + std::to_string(s.rows));
    ASSERT_EQ(store.rowBytesInMemory(), s.held);
  }
  store.CLOSEALLTABLES();
  EXPECT_EQ(store.rowBytesInMemory(), 0u);
}

// Whether the page at p is mapped in this process.
bool mapped(const char* p) {
  unsigned char in = 0;
  if (::mincore(const_cast<char*>(p), 1, &in) == 0) return true;
  EXPECT_EQ(errno, ENOMEM);
  return false;
}

TEST(HeldRows, ARowWiderThanABlockGoesBackAsItsOwnMappingAndNothingAboveIt) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto pages = [&](std::size_t bytes) { return (bytes + page - 1) / page * page; };
  struct Case {
    const Shape& from;
    const Shape& to;
  } cases[] = {{kWide, kWidest}, {kWidest, kWide}, {kWide, kNarrow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from.name) + " to " + c.to.name);
    testsupport::TempDir dir;
    base::FixedClock clock{kChristmas};
    tables::TableStore store(dir.path(), clock);
    testsupport::writeBytes(dir / "t.dbf", tableBytes(c.from, "old"));
    store.USETABLE("t");
    const char* block = nullptr;
    store.LOCATEROW([&](const tables::RowView& r) {
      block = r.fieldView("A").data() - 1;  // the first row opens its block
      return true;
    });
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % page, 0u) << "a mapping of its own";
    const std::size_t blockLen = pages(c.from.held / static_cast<std::size_t>(c.from.rows));
    // Memory right above the block: whatever lies there, or pages of our own where nothing does.
    const char* above = block + blockLen;
    constexpr std::size_t kAbovePages = 16;
    std::vector<void*> ours;
    for (std::size_t i = 0; i < kAbovePages; ++i) {
      char* at = const_cast<char*>(above) + i * page;
      if (mapped(at)) continue;
      void* p = ::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      ASSERT_EQ(p, static_cast<void*>(at));
      ours.push_back(p);
    }

    inAnotherProcess([&] { testsupport::writeBytes(dir / "t.dbf", tableBytes(c.to, "new")); });
    store.beginProcedure();
    std::size_t stillMapped = 0, goneAbove = 0;
    for (std::size_t off = 0; off < blockLen; off += page) stillMapped += mapped(block + off) ? 1 : 0;
    for (std::size_t i = 0; i < kAbovePages; ++i) goneAbove += mapped(above + i * page) ? 0 : 1;
    EXPECT_EQ(stillMapped, 0u) << "pages of the block left mapped";
    EXPECT_EQ(goneAbove, 0u) << "pages above the block unmapped";
    EXPECT_EQ(text::trim(store.READFIELD("A")), "new 1");
    for (void* p : ours) ::munmap(p, page);
  }
}

}  // namespace
