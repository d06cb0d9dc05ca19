#include "tables/row_blocks.h"

#include <unistd.h>

#include <cstdint>

#include "tables/failure.h"
#include "tables/file_io.h"

namespace tables::detail {

std::size_t defaultHeldBytes() {
  // An eighth of the memory: a few tables held at once still leave the machine room.
  static const std::size_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kMinHeldBytes;
    const auto eighth = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 8;
    return static_cast<std::size_t>(std::clamp<unsigned long long>(eighth, kMinHeldBytes, SIZE_MAX));
  }();
  return bytes;
}

void RowCache::bind(BlockPool& pool, int fd, const std::string* file, const Layout* l, std::size_t maxHeld) {
  clear();
  pool_ = &pool;
  fd_ = fd;
  file_ = file;
  l_ = l;
  // A power of two of rows per block, so that finding a row's block costs no division.
  shift_ = 0;
  while ((l->rowLen << (shift_ + 1)) <= kBlockBytes) ++shift_;
  perBlock_ = std::size_t{1} << shift_;
  maxHeld_ = maxHeld;
}

void RowCache::clear() {
  while (!held_.empty()) release(*held_.begin());
  blocks_.clear();
}

void RowCache::forgetFrom(std::int64_t r) {
  const auto [b, i] = place(r);
  if (b >= blocks_.size()) return;
  blocks_[b].valid = std::min(blocks_[b].valid, i);
  while (!held_.empty() && *held_.rbegin() > b) release(*held_.rbegin());
  blocks_.resize(b + 1);
}

// Room for block b. Over the limit the last block held goes, one at a time: tables are
// searched from their first row on, so the front stays and a search again from the top
// reads again only what lies beyond it.
void RowCache::allocate(std::size_t b) {
  const std::size_t limit = std::max(maxHeld_, blockBytes());
  while (!held_.empty() && (held_.size() + 1) * blockBytes() > limit) release(*held_.rbegin());
  // Rows wider than a pooled buffer get a block of their own.
  blocks_[b].bytes = blockBytes() <= kBlockBytes ? pool_->take() : std::make_unique_for_overwrite<char[]>(blockBytes());
  blocks_[b].valid = 0;
  held_.insert(b);
}

void RowCache::release(std::size_t j) {
  if (!blocks_[j].bytes) return;
  if (blockBytes() <= kBlockBytes) pool_->give(std::move(blocks_[j].bytes));
  blocks_[j] = Block{};
  held_.erase(j);
}

const char* RowCache::load(std::size_t b, std::int64_t rows) {
  if (b >= blocks_.size()) blocks_.resize(b + 1);
  if (!blocks_[b].bytes) allocate(b);
  Block& k = blocks_[b];
  const std::int64_t first = static_cast<std::int64_t>(b * perBlock_) + 1;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(perBlock_), rows - first + 1));
  const std::size_t n = want * l_->rowLen;
  k.valid = 0;
  ssize_t got = preadFull(fd_, k.bytes.get(), n, l_->headerLen + static_cast<std::uint64_t>(first - 1) * l_->rowLen);
  if (got < 0) throw failures::readError(*file_, osErr());
  if (static_cast<std::size_t>(got) < n) throw failures::readError(*file_, 0);
  k.valid = want;
  return k.bytes.get();
}

}  // namespace tables::detail
