#include "tables/row_blocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <new>

#include "base/failure.h"
#include "tables/file_io.h"

namespace tables::detail {

namespace {

// Places are given back in stretches of this size, the size of a huge page where the system
// backs the mapping with them.
constexpr std::size_t kStretchBytes = 2 * 1024 * 1024;
constexpr std::size_t kPlacesPerStretch = kStretchBytes / kBlockBytes;
// Places and blocks are marked a bit each, in words of this many.
constexpr std::size_t kWordBits = 64;
static_assert(kWordBits % kPlacesPerStretch == 0, "a stretch's places lie in one word");
// Room in the mapping for the blocks asked for past the bound: one for each table at most.
constexpr std::size_t kSpareBytes = 8 * kBlockBytes;
// Room the C library's heap keeps at its top when it grows or shrinks.
constexpr std::size_t kHeapPadBytes = 8 * 1024 * 1024;
// A bound larger than this is held partly in blocks mapped on their own.
constexpr std::size_t kLargestArena = 256 * 1024 * 1024;

constexpr std::uint64_t bit(std::size_t i) { return std::uint64_t{1} << (i % kWordBits); }

// How many places of stretch s are free.
std::size_t freeIn(const std::vector<std::uint64_t>& free, std::size_t s) {
  constexpr std::uint64_t kStretch = (std::uint64_t{1} << (kPlacesPerStretch % kWordBits)) - 1;
  const std::size_t first = s * kPlacesPerStretch;
  const std::uint64_t word = free[first / kWordBits] >> (first % kWordBits);
  return static_cast<std::size_t>(std::popcount(kPlacesPerStretch == kWordBits ? word : word & kStretch));
}

char* mapBlock(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

BlockPool::BlockPool(std::size_t boundBytes) : bound_(boundBytes) {
  // The blocks lie outside the C library's heap, so nothing large stays at its top any more:
  // it would give its top back after every procedure and fault fresh pages in for the next
  // one's lists. A pad as large as a small table's blocks keeps them.
  ::mallopt(M_TOP_PAD, static_cast<int>(kHeapPadBytes));
  const std::size_t want = std::min(boundBytes, kLargestArena) + kSpareBytes;
  const std::size_t bytes = (want + kStretchBytes - 1) / kStretchBytes * kStretchBytes;
  const std::size_t places = bytes / kBlockBytes;
  // Every place starts free.
  free_.assign((places + kWordBits - 1) / kWordBits, ~std::uint64_t{0});
  if (places % kWordBits != 0) free_.back() = bit(places) - 1;
  touched_.assign(places / kPlacesPerStretch, false);
  // Address space only: pages are faulted in as blocks are filled. The stretches start on a huge
  // page's boundary, so that giving one back splits none.
  void* p = ::mmap(nullptr, bytes + kStretchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (p == MAP_FAILED) {
    // Every block is then mapped on its own.
    free_.clear();
    touched_.clear();
    return;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t head = (kStretchBytes - at % kStretchBytes) % kStretchBytes;
  if (head != 0) ::munmap(p, head);
  ::munmap(static_cast<char*>(p) + head + bytes, kStretchBytes - head);
  arena_ = static_cast<char*>(p) + head;
#ifdef MADV_HUGEPAGE
  ::madvise(arena_, bytes, MADV_HUGEPAGE);  // fewer faults; without it, pages as usual
#endif
  places_ = places;
}

BlockPool::~BlockPool() {
  if (arena_) ::munmap(arena_, places_ * kBlockBytes);
}

char* BlockPool::take(RowCache& c, std::size_t bytes) {
  while (held_ + bytes > bound_) {
    RowCache* most = nullptr;
    for (RowCache* other : caches_) {
      if (other->blocksHeld() <= (other == &c ? 0u : 1u)) continue;
      if (!most || other->heldBytes() > most->heldBytes() || (other == &c && other->heldBytes() == most->heldBytes()))
        most = other;
    }
    if (!most) break;
    most->giveUpLast();
  }
  char* block = nullptr;
  if (bytes == kBlockBytes) {
    while (lowestFree_ < free_.size() && free_[lowestFree_] == 0) ++lowestFree_;
    if (lowestFree_ < free_.size()) {
      std::uint64_t& word = free_[lowestFree_];
      const std::size_t place = lowestFree_ * kWordBits + static_cast<std::size_t>(std::countr_zero(word));
      word &= word - 1;
      touched_[place / kPlacesPerStretch] = true;
      block = arena_ + place * kBlockBytes;
    }
  }
  if (!block) block = mapBlock(bytes);
  held_ += bytes;
  return block;
}

void BlockPool::give(char* block, std::size_t bytes) noexcept {
  held_ -= bytes;
  if (arena_ && block >= arena_ && block < arena_ + places_ * kBlockBytes) {
    const auto place = static_cast<std::size_t>(block - arena_) / kBlockBytes;
    free_[place / kWordBits] |= bit(place);
    lowestFree_ = std::min(lowestFree_, place / kWordBits);
  } else {
    ::munmap(block, bytes);
  }
}

void BlockPool::trim() noexcept {
  // Free places whose pages are faulted in, from the top: the highest go back first, whole
  // stretches at a time, while more than the reserve would stay.
  std::size_t faultedFree = 0;
  for (std::size_t s = 0; s < touched_.size(); ++s)
    if (touched_[s]) faultedFree += freeIn(free_, s) * kBlockBytes;
  for (std::size_t s = touched_.size(); s-- > 0 && faultedFree > kReserveBytes;) {
    if (!touched_[s] || freeIn(free_, s) != kPlacesPerStretch) continue;
    ::madvise(arena_ + s * kStretchBytes, kStretchBytes, MADV_DONTNEED);
    touched_[s] = false;
    faultedFree -= kStretchBytes;
  }
}

RowCache::~RowCache() {
  clear();
  if (pool_) pool_->leave(*this);
}

void RowCache::bind(BlockPool& pool, int fd, const std::string* file, const Layout* l, bool onePass) {
  clear();
  if (pool_) pool_->leave(*this);
  pool_ = nullptr;
  pool.join(*this);
  pool_ = &pool;
  fd_ = fd;
  file_ = file;
  rowLen_ = static_cast<std::size_t>(l->rowLen);
  headerLen_ = l->headerLen;
  // A power of two of rows per block, so that finding a row's block costs no division.
  shift_ = 0;
  while ((rowLen_ << (shift_ + 1)) <= kBlockBytes) ++shift_;
  perBlock_ = std::size_t{1} << shift_;
  bufferBytes_ = std::max(perBlock_ * rowLen_, kBlockBytes);
  onePass_ = onePass;
}

void RowCache::clear() noexcept {
  for (std::size_t w = 0; w < heldBits_.size() && held_ != 0; ++w)
    while (heldBits_[w] != 0) giveUp(w * kWordBits + static_cast<std::size_t>(std::countr_zero(heldBits_[w])));
  blocks_.clear();
  heldBits_.clear();
}

void RowCache::forgetFrom(std::int64_t r) noexcept {
  const auto [b, i] = place(r);
  if (b >= blocks_.size()) return;
  blocks_[b].valid = std::min(blocks_[b].valid, i);
  while (held_ != 0 && lastHeld() > b) giveUp(lastHeld());
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), blocks_.end());
}

void RowCache::makeRoom(std::size_t b) {
  // The bits first: blocks_ never outgrows them, whichever of the two runs out of memory.
  if (heldBits_.size() <= b / kWordBits) heldBits_.resize(b / kWordBits + 1);
  if (blocks_.size() <= b) blocks_.resize(b + 1);
}

// Room for block b, which the pool makes under the store's bound; its record is kept already.
void RowCache::allocate(std::size_t b) {
  if (onePass_)
    while (held_ != 0) giveUp(lastHeld());
  blocks_[b].bytes = pool_->take(*this, bufferBytes_);
  blocks_[b].valid = 0;
  heldBits_[b / kWordBits] |= bit(b);
  ++held_;
}

void RowCache::giveUp(std::size_t j) noexcept {
  if (!blocks_[j].bytes) return;
  pool_->give(blocks_[j].bytes, bufferBytes_);
  blocks_[j] = Block{};
  heldBits_[j / kWordBits] &= ~bit(j);
  --held_;
}

// The last block that holds bytes; some block does.
std::size_t RowCache::lastHeld() const noexcept {
  std::size_t w = heldBits_.size();
  while (heldBits_[--w] == 0) {
  }
  return w * kWordBits + kWordBits - 1 - static_cast<std::size_t>(std::countl_zero(heldBits_[w]));
}

const char* RowCache::load(std::size_t b, std::int64_t rows) {
  if (b >= blocks_.size()) makeRoom(b);
  if (!blocks_[b].bytes) allocate(b);
  Block& block = blocks_[b];
  const std::int64_t first = static_cast<std::int64_t>(b * perBlock_) + 1;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(perBlock_), rows - first + 1));
  const std::size_t n = want * rowLen_;
  block.valid = 0;
  ssize_t got = preadFull(fd_, block.bytes, n, headerLen_ + static_cast<std::uint64_t>(first - 1) * rowLen_);
  if (got < 0) throw base::failures::readError(*file_, osErr());
  if (static_cast<std::size_t>(got) < n) throw base::failures::readError(*file_, 0);
  block.valid = want;
  return block.bytes;
}

}  // namespace tables::detail
