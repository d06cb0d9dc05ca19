#pragma once
// The rows of open tables in memory, for the store alone: blocks of whole rows read with pread,
// the pool their buffers come from, and how much of its rows one open table may hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tables/dbf_format.h"

namespace tables::detail {

// Rows are read in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;
// Free blocks kept for reuse between tables, at the least.
constexpr std::size_t kPooledBytes = 16 * 1024 * 1024;
// An open table holds at least this much of its rows, however small the machine.
constexpr std::size_t kMinHeldBytes = 16 * 1024 * 1024;

// An eighth of the machine's memory, and no less than kMinHeldBytes.
std::size_t defaultHeldBytes();

// Buffers for row blocks, handed from table to table within one store: fresh memory costs a
// page fault per page, and a table may be opened again for every row it is read at. It keeps
// as many as one table may hold, so that the next large table reuses the last one's.
class BlockPool {
 public:
  explicit BlockPool(std::size_t keptBytes) : keep_(std::max(keptBytes, kPooledBytes) / kBlockBytes) {}
  std::unique_ptr<char[]> take() {
    if (free_.empty()) return std::make_unique_for_overwrite<char[]>(kBlockBytes);
    std::unique_ptr<char[]> b = std::move(free_.back());
    free_.pop_back();
    return b;
  }
  void give(std::unique_ptr<char[]> b) {
    if (free_.size() < keep_) free_.push_back(std::move(b));
  }

 private:
  std::size_t keep_;
  std::vector<std::unique_ptr<char[]>> free_;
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
  ~RowCache() { clear(); }
  RowCache(const RowCache&) = delete;
  RowCache& operator=(const RowCache&) = delete;

  // maxHeld 0: one block at a time, for a single pass.
  void bind(BlockPool& pool, int fd, const std::string* file, const Layout* l, std::size_t maxHeld);
  void clear();

  // The bytes of row r (1-based, r <= rows); valid until the next call.
  const char* row(std::int64_t r, std::int64_t rows) {
    const auto [b, i] = place(r);
    if (b < blocks_.size() && i < blocks_[b].valid) return blocks_[b].bytes.get() + i * l_->rowLen;
    return load(b, rows) + i * l_->rowLen;
  }

  // A row we have written to the file: its block takes the new bytes, or grows by them when
  // the row comes right after what it holds.
  void wrote(std::int64_t r, const char* bytes) {
    const auto [b, i] = place(r);
    if (b >= blocks_.size()) {
      if (i != 0) return;
      blocks_.resize(b + 1);
    }
    Block& k = blocks_[b];
    if (!k.bytes) {
      if (i != 0) return;
      allocate(b);
    }
    if (i > k.valid) return;
    std::memcpy(k.bytes.get() + i * l_->rowLen, bytes, l_->rowLen);
    if (i == k.valid) ++k.valid;
  }
  void wroteMark(std::int64_t r, char mark) {
    const auto [b, i] = place(r);
    if (b < blocks_.size() && i < blocks_[b].valid) blocks_[b].bytes[i * l_->rowLen] = mark;
  }
  // Rows from r on were rewritten in the file behind the blocks' back.
  void forgetFrom(std::int64_t r);

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t valid = 0;  // rows held, from the block's first
  };

  std::pair<std::size_t, std::size_t> place(std::int64_t r) const {
    const auto z = static_cast<std::size_t>(r - 1);
    return {z >> shift_, z & (perBlock_ - 1)};
  }
  std::size_t blockBytes() const { return perBlock_ * l_->rowLen; }

  void allocate(std::size_t b);
  void release(std::size_t j);
  const char* load(std::size_t b, std::int64_t rows);

  BlockPool* pool_ = nullptr;
  int fd_ = -1;
  const std::string* file_ = nullptr;
  const Layout* l_ = nullptr;
  unsigned shift_ = 0;
  std::size_t perBlock_ = 1;
  std::size_t maxHeld_ = 0;
  std::vector<Block> blocks_;
  std::set<std::size_t> held_;  // blocks that hold bytes, in row order
};

}  // namespace tables::detail
