#include "tables/row_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "tables/failure.h"
#include "tables/file_io.h"

namespace tables::detail {

BlockBuffer::BlockBuffer(std::size_t bytes) {
  // Populated at once: the block is about to be filled whole, and one call costs less than a
  // fault per page.
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  p_ = static_cast<char*>(p);
  n_ = bytes;
}

void BlockBuffer::reset() {
  if (p_ != nullptr) ::munmap(p_, n_);
  p_ = nullptr;
  n_ = 0;
}

BlockBuffer BlockPool::take(RowCache& c, std::size_t bytes) {
  while (held_ + bytes > bound_) {
    RowCache* most = nullptr;
    for (RowCache* k : caches_) {
      if (k->blocksHeld() <= (k == &c ? 0u : 1u)) continue;
      if (!most || k->heldBytes() > most->heldBytes() || (k == &c && k->heldBytes() == most->heldBytes())) most = k;
    }
    if (!most) break;
    most->releaseLast();
  }
  held_ += bytes;
  if (bytes == kBlockBytes && !free_.empty()) {
    BlockBuffer b = std::move(free_.back());
    free_.pop_back();
    return b;
  }
  try {
    return BlockBuffer(bytes);
  } catch (...) {
    held_ -= bytes;
    throw;
  }
}

void BlockPool::give(BlockBuffer b) {
  held_ -= b.size();
  if (b.size() == kBlockBytes) free_.push_back(std::move(b));
}

void BlockPool::trim() {
  if (free_.size() * kBlockBytes > kReserveBytes) free_.resize(kReserveBytes / kBlockBytes);
}

RowCache::~RowCache() {
  clear();
  if (pool_) pool_->leave(*this);
}

void RowCache::bind(BlockPool& pool, int fd, const std::string* file, const Layout* l, bool onePass) {
  clear();
  if (pool_) pool_->leave(*this);
  pool_ = &pool;
  pool.join(*this);
  fd_ = fd;
  file_ = file;
  l_ = l;
  // A power of two of rows per block, so that finding a row's block costs no division.
  shift_ = 0;
  while ((l->rowLen << (shift_ + 1)) <= kBlockBytes) ++shift_;
  perBlock_ = std::size_t{1} << shift_;
  onePass_ = onePass;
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

// Room for block b, which the pool makes under the store's bound.
void RowCache::allocate(std::size_t b) {
  if (onePass_)
    while (!held_.empty()) release(*held_.rbegin());
  blocks_[b].bytes = pool_->take(*this, bufferBytes());
  blocks_[b].valid = 0;
  held_.insert(b);
}

void RowCache::release(std::size_t j) {
  if (!blocks_[j].bytes) return;
  pool_->give(std::move(blocks_[j].bytes));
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
