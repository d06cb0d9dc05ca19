#pragma once
// The rows of open tables in memory, for the store alone: blocks of whole rows read with pread,
// the pool their buffers come from, and the one bound on what the tables of a store hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tables/dbf_format.h"

namespace tables::detail {

// Rows are read in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;
// How much of their rows the open and kept tables of one store hold together, by default,
// whatever the machine. The page cache holds the files anyway, and reading its pages again
// costs no more than keeping a copy of them in fresh memory: a larger bound measured slower.
constexpr std::size_t kHeldBytes = 16 * 1024 * 1024;
// The pool's reserve: this much of the free places, pages faulted in, stays ready for the next
// tables once tables close; the rest goes back to the system.
constexpr std::size_t kReserveBytes = 4 * 1024 * 1024;

class RowCache;

// The blocks of every table of one store, open or kept, under one bound. A table that needs a
// block past the bound takes it from the table that holds the most, itself included, which
// gives up its last block: tables are searched from their first row on, so the fronts stay
// and a search again from the top reads again only what lies beyond. No row still being read
// in place loses its block: the table asking reads none while it asks, and the others give up
// blocks only while they hold more than one.
//
// Blocks lie in one mapping of the bound's size, lowest free place first, so that the free
// ones beyond a small reserve go back to the system in a few calls when the store closes its
// tables or a procedure begins: unmapping block by block, and faulting fresh pages in again,
// costs more than reading the rows again. Blocks wider than a place, and blocks asked for
// once the mapping is full (past the bound, when no table can give one up), are mapped on
// their own. Giving a block back, and giving pages back, take no memory: tables close on the
// failure path also where memory has run out.
class BlockPool {
 public:
  explicit BlockPool(std::size_t boundBytes);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void join(RowCache& c) { caches_.push_back(&c); }
  void leave(RowCache& c) noexcept { std::erase(caches_, &c); }
  // A block of `bytes` for c, room made for it under the bound first. Throws std::bad_alloc
  // when the system gives no memory.
  char* take(RowCache& c, std::size_t bytes);
  void give(char* block, std::size_t bytes) noexcept;
  // Gives the free places beyond the reserve back to the system.
  void trim() noexcept;
  std::size_t held() const { return held_; }

 private:
  std::size_t bound_;
  std::size_t held_ = 0;  // bytes in the tables' blocks
  char* arena_ = nullptr;
  std::size_t places_ = 0;  // of kBlockBytes each
  // The free places, a bit each, set while free; as long as the mapping from the start.
  std::vector<std::uint64_t> free_;
  std::size_t lowestFree_ = 0;  // no word of free_ below this one holds a free place
  std::vector<bool> touched_;   // per stretch of places: faulted in since it was last given back
  std::vector<RowCache*> caches_;
};

// The rows of one open table, as read from its file and as our own writes left them: blocks of
// whole rows, each read with one pread when first needed and then read in place. A block that
// comes up short means the file was cut after its rows were counted: the fatal "Read error".
// (Rows are not read through a mapping of the file: a mapped file that another program cuts
// short kills the reading process.)
//
// What runs for every row read (row, wrote, place) stays here, where callers inline it.
class RowCache {
 public:
  RowCache() = default;
  ~RowCache();
  RowCache(const RowCache&) = delete;
  RowCache& operator=(const RowCache&) = delete;

  // onePass: one block at a time, for a single pass over the rows. The lengths are copied from
  // l: the store may replace the layout before it binds again, and the blocks held then still
  // go back by the size they were taken with.
  void bind(BlockPool& pool, int fd, const std::string* file, const Layout* l, bool onePass);
  void clear() noexcept;

  // For the pool: the bytes of the blocks held, and giving up the last of them.
  std::size_t heldBytes() const { return held_ * bufferBytes_; }
  std::size_t blocksHeld() const { return held_; }
  void giveUpLast() noexcept { giveUp(lastHeld()); }

  // The bytes of row r (1-based, r <= rows); valid until the next call.
  const char* row(std::int64_t r, std::int64_t rows) {
    const auto [b, i] = place(r);
    if (b < blocks_.size() && i < blocks_[b].valid) return blocks_[b].bytes + i * rowLen_;
    return load(b, rows) + i * rowLen_;
  }

  // A row we have written to the file: its block takes the new bytes, or grows by them when
  // the row comes right after what it holds.
  void wrote(std::int64_t r, const char* bytes) {
    const auto [b, i] = place(r);
    if (b >= blocks_.size()) {
      if (i != 0) return;
      makeRoom(b);
    }
    Block& block = blocks_[b];
    if (!block.bytes) {
      if (i != 0) return;
      allocate(b);
    }
    if (i > block.valid) return;
    std::memcpy(block.bytes + i * rowLen_, bytes, rowLen_);
    if (i == block.valid) ++block.valid;
  }
  void wroteMark(std::int64_t r, char mark) {
    const auto [b, i] = place(r);
    if (b < blocks_.size() && i < blocks_[b].valid) blocks_[b].bytes[i * rowLen_] = mark;
  }
  // Rows from r on were rewritten in the file behind the blocks' back.
  void forgetFrom(std::int64_t r) noexcept;

 private:
  struct Block {
    char* bytes = nullptr;
    std::size_t valid = 0;  // rows held, from the block's first
  };

  std::pair<std::size_t, std::size_t> place(std::int64_t r) const {
    const auto z = static_cast<std::size_t>(r - 1);
    return {z >> shift_, z & (perBlock_ - 1)};
  }
  // Room for block b and its bit in heldBits_, made before a block is taken for it: once a
  // block is taken, keeping it takes no memory.
  void makeRoom(std::size_t b);
  void allocate(std::size_t b);
  void giveUp(std::size_t j) noexcept;
  std::size_t lastHeld() const noexcept;
  const char* load(std::size_t b, std::int64_t rows);

  BlockPool* pool_ = nullptr;
  int fd_ = -1;
  const std::string* file_ = nullptr;
  std::size_t rowLen_ = 1;
  std::uint64_t headerLen_ = 0;
  unsigned shift_ = 0;
  std::size_t perBlock_ = 1;
  // Every block's buffer: rows wider than a block get one of their own size.
  std::size_t bufferBytes_ = kBlockBytes;
  bool onePass_ = false;
  std::vector<Block> blocks_;
  // The blocks that hold bytes, a bit each in row order, and their count. Never shorter than
  // blocks_ needs.
  std::vector<std::uint64_t> heldBits_;
  std::size_t held_ = 0;
};

}  // namespace tables::detail
