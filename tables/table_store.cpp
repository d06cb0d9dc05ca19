#include "tables/table_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "tables/file_io.h"
#include "tables/text.h"

namespace tables {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
constexpr char kEndMark = 0x1A;
// Bulk reads and writes move at most this much at a time (or one row, when rows are wider).
constexpr std::size_t kChunkBytes = 256 * 1024;
// The header and descriptors of nearly every table fit in one read of this size.
constexpr std::size_t kFirstReadBytes = 4096;
// Rows are read in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;
// Free blocks kept for reuse between tables, at the least.
constexpr std::size_t kPooledBytes = 16 * 1024 * 1024;
// An open table holds at least this much of its rows, however small the machine.
constexpr std::size_t kMinHeldBytes = 16 * 1024 * 1024;

void put16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}
unsigned u8(char c) { return static_cast<unsigned char>(c); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// Byte 0 values read as plain dBase: dBase III (0x03), dBase III/IV and FoxPro with a memo
// file (0x83, 0x8B, 0xF5) and Visual FoxPro (0x30-0x32), whose descriptors and row layout are
// the same; their memo fields are refused by type letter.
bool acceptedVariant(unsigned b) {
  switch (b) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
      return true;
    default:
      return false;
  }
}

struct Field {
  FieldDef def;
  std::size_t offset = 0;  // within the row, after the deletion mark
};

struct Layout {
  unsigned variant = 0x03;
  std::uint32_t headerLen = 0;
  std::uint64_t rowLen = 1;
  std::vector<Field> fields;

  // First field of that name, letter case ignored; nullptr when none.
  const Field* find(std::string_view name) const {
    for (const auto& f : fields)
      if (equalNoCase(f.def.name, name)) return &f;
    return nullptr;
  }
};

// The width a field of a type takes in a row, for the tables we write and the tables we read
// alike: a date is always 8 bytes and a logical 1, whatever a descriptor or a caller says.
int fieldWidth(char type, int given) {
  switch (type) {
    case 'D':
      return 8;
    case 'L':
      return 1;
    default:
      return given;
  }
}

// The stored form of a field name: no leading blanks, cut to 10, no trailing blanks, upper case.
std::string storedName(std::string_view name) {
  std::size_t b = 0;
  while (b < name.size() && name[b] == ' ') ++b;
  std::string n(name.substr(b, 10));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return text::upper(n);
}

// Header and descriptors of an open file; fails with the store's fatal failures. scratch
// keeps its capacity between opens.
Layout readLayout(int fd, const std::string& file, std::uint64_t fileSize, std::string& scratch) {
  // One read normally covers the header and every descriptor.
  scratch.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kFirstReadBytes)));
  ssize_t got = preadFull(fd, scratch.data(), scratch.size(), 0);
  if (got < 0) throw failures::readError(file, osErr());
  const char* bytes = scratch.data();
  if (static_cast<std::size_t>(got) < kHeaderSize) throw failures::readError(file, 0);
  const char* head = bytes;
  Layout l;
  l.variant = u8(head[0]);
  if (!acceptedVariant(l.variant)) throw failures::corruption(file);
  l.headerLen = u8(head[8]) | (u8(head[9]) << 8);
  if (l.headerLen > fileSize) throw failures::readError(file, 0);
  const std::size_t positions = l.headerLen >= kHeaderSize ? (l.headerLen - kHeaderSize) / kDescriptorSize : 0;
  const std::size_t need = kHeaderSize + positions * kDescriptorSize;
  if (static_cast<std::size_t>(got) < need) {
    const std::size_t had = static_cast<std::size_t>(got);
    scratch.resize(need);
    got = preadFull(fd, scratch.data() + had, need - had, had);
    if (got < 0) throw failures::readError(file, osErr());
    if (static_cast<std::size_t>(got) < need - had) throw failures::readError(file, 0);
    bytes = scratch.data();
  }
  const char* descBase = bytes + kHeaderSize;
  std::size_t offset = 1;
  for (std::size_t i = 0; i < positions; ++i) {
    const char* d = descBase + i * kDescriptorSize;
    if (d[0] == 0x0D) break;
    Field f;
    std::size_t nameLen = 0;
    while (nameLen < 10 && d[nameLen] != '\0') ++nameLen;
    std::string_view raw(d, nameLen);
    while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
    while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
    f.def.name = text::upper(raw);
    f.def.type = d[11];
    switch (d[11]) {
      case 'C':
        f.def.width = fieldWidth('C', static_cast<int>(u8(d[16]) | (u8(d[17]) << 8)));
        break;
      case 'N':
        f.def.width = fieldWidth('N', static_cast<int>(u8(d[16])));
        f.def.decimals = static_cast<int>(u8(d[17]));
        break;
      case 'D':
      case 'L':
        f.def.width = fieldWidth(d[11], static_cast<int>(u8(d[16])));
        break;
      default:  // memo and every other type letter
        throw failures::corruption(file);
    }
    f.offset = offset;
    offset += static_cast<std::size_t>(f.def.width);
    l.fields.push_back(std::move(f));
  }
  // Without field bytes a row would be one byte long and the end mark would read as a row;
  // no writer makes such a table.
  if (offset == 1) throw failures::corruption(file);
  l.rowLen = offset;
  return l;
}

Layout layoutFor(const std::vector<FieldDef>& defs) {
  Layout l;
  l.headerLen = static_cast<std::uint32_t>(kHeaderSize + kDescriptorSize * defs.size() + 2);
  std::size_t offset = 1;
  for (const auto& d : defs) {
    Field f;
    f.def = d;
    f.def.name = storedName(d.name);
    f.def.width = fieldWidth(f.def.type, d.width);
    if (f.def.type != 'N') f.def.decimals = 0;
    f.offset = offset;
    offset += static_cast<std::size_t>(std::max(0, f.def.width));
    l.fields.push_back(std::move(f));
  }
  l.rowLen = offset;
  return l;
}

void fillHeader(char* h, const Layout& l, const DateTime& now, std::uint64_t rows) {
  std::memset(h, 0, kHeaderSize);
  h[0] = static_cast<char>(l.variant);
  h[1] = static_cast<char>((now.year - 1900) & 0xFF);
  h[2] = static_cast<char>(now.month);
  h[3] = static_cast<char>(now.day);
  put32(h + 4, static_cast<std::uint32_t>(rows));
  put16(h + 8, l.headerLen);
  put16(h + 10, static_cast<std::uint32_t>(l.rowLen & 0xFFFF));
}

// Header, descriptors and 0x0D 0x00 of a table the store creates.
std::string headerBytes(const Layout& l, const DateTime& now, std::uint64_t rows) {
  std::string b(l.headerLen, '\0');
  fillHeader(b.data(), l, now, rows);
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    char* d = b.data() + kHeaderSize + i * kDescriptorSize;
    const FieldDef& f = l.fields[i].def;
    std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d[11] = f.type;
    d[16] = static_cast<char>(f.width & 0xFF);
    d[17] = static_cast<char>(f.type == 'C' ? (f.width >> 8) & 0xFF : f.decimals & 0xFF);
  }
  b[l.headerLen - 2] = 0x0D;
  b[l.headerLen - 1] = 0x00;
  return b;
}

// --- values -----------------------------------------------------------------------------------

// The number written at the start of s (blanks first), formatted right-aligned with the
// field's decimals; a number too wide for the field fills it with asterisks.
void storeNumber(std::string_view s, const FieldDef& f, char* dst) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::string digits;  // integer digits then the kept decimals
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++];
  std::string frac;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') frac += s[i++];
  }
  const std::size_t dec = static_cast<std::size_t>(std::max(0, f.decimals));
  bool roundUp = frac.size() > dec && frac[dec] >= '5';
  frac.resize(dec, '0');
  if (digits.empty()) digits = "0";
  std::string all = digits + frac;
  if (roundUp) {
    std::size_t k = all.size();
    while (k > 0) {
      --k;
      if (all[k] == '9') {
        all[k] = '0';
      } else {
        ++all[k];
        break;
      }
      if (k == 0) all.insert(all.begin(), '1');
    }
  }
  std::string intPart = all.substr(0, all.size() - dec);
  std::string fracPart = all.substr(all.size() - dec);
  std::size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero ? "-" : "") + intPart + (dec > 0 ? "." + fracPart : "");
  const std::size_t w = static_cast<std::size_t>(f.width);
  if (out.size() > w) {
    std::memset(dst, '*', w);
  } else {
    std::memset(dst, ' ', w - out.size());
    std::memcpy(dst + (w - out.size()), out.data(), out.size());
  }
}

bool isDate(std::string_view s) {
  if (s.size() < 8) return false;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v[i] = s[i] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5];
  int d = v[6] * 10 + v[7];
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = days[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= dim;
}

// Stores a text in a field of any type: characters cut or padded, numbers parsed and
// right-aligned, dates as eight digits or blanks, logicals T or F.
void storeValue(std::string_view s, const FieldDef& f, char* dst) {
  const std::size_t w = static_cast<std::size_t>(f.width);
  switch (f.type) {
    case 'N':
      storeNumber(s, f, dst);
      return;
    case 'D':
      if (isDate(s))
        std::memcpy(dst, s.data(), 8);
      else
        std::memset(dst, ' ', w);
      return;
    case 'L': {
      char c = s.empty() ? ' ' : s[0];
      dst[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
      return;
    }
    default: {
      std::size_t n = std::min(w, s.size());
      if (n > 0) std::memcpy(dst, s.data(), n);
      std::memset(dst + n, ' ', w - n);
      return;
    }
  }
}

// A row as the bytes of a file or buffer; valid while those bytes are.
class RawRow final : public RowView {
 public:
  RawRow(const Layout& l, const char* row) : l_(l), row_(row) {}
  std::string field(std::string_view name) const override { return std::string(fieldView(name)); }
  std::string_view fieldView(std::string_view name) const override {
    const Field* f = l_.find(name);
    if (f == nullptr) throw failures::noVariable(std::string(name));
    return {row_ + f->offset, static_cast<std::size_t>(f->def.width)};
  }
  bool deleted() const override { return row_[0] == kDeleted; }

 private:
  const Layout& l_;
  const char* row_;
};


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
class RowCache {
 public:
  RowCache() = default;
  ~RowCache() { clear(); }
  RowCache(const RowCache&) = delete;
  RowCache& operator=(const RowCache&) = delete;

  // maxHeld 0: one block at a time, for a single pass.
  void bind(BlockPool& pool, int fd, const std::string* file, const Layout* l, std::size_t maxHeld) {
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
  void clear() {
    while (!held_.empty()) release(*held_.begin());
    blocks_.clear();
  }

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
  void forgetFrom(std::int64_t r) {
    const auto [b, i] = place(r);
    if (b >= blocks_.size()) return;
    blocks_[b].valid = std::min(blocks_[b].valid, i);
    while (!held_.empty() && *held_.rbegin() > b) release(*held_.rbegin());
    blocks_.resize(b + 1);
  }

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

  // Room for block b. Over the limit the last block held goes, one at a time: tables are
  // searched from their first row on, so the front stays and a search again from the top
  // reads again only what lies beyond it.
  void allocate(std::size_t b) {
    const std::size_t limit = std::max(maxHeld_, blockBytes());
    while (!held_.empty() && (held_.size() + 1) * blockBytes() > limit) release(*held_.rbegin());
    // Rows wider than a pooled buffer get a block of their own.
    blocks_[b].bytes = blockBytes() <= kBlockBytes ? pool_->take() : std::make_unique_for_overwrite<char[]>(blockBytes());
    blocks_[b].valid = 0;
    held_.insert(b);
  }
  void release(std::size_t j) {
    if (!blocks_[j].bytes) return;
    if (blockBytes() <= kBlockBytes) pool_->give(std::move(blocks_[j].bytes));
    blocks_[j] = Block{};
    held_.erase(j);
  }

  const char* load(std::size_t b, std::int64_t rows) {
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

std::string withExtension(std::string_view name, std::string_view ext) {
  std::string n(name);
  std::size_t slash = n.find_last_of('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (n.find('.', base) == std::string::npos) n += ext;
  return n;
}

}  // namespace

// --- the open table -----------------------------------------------------------------------------

struct OpenTable {
  Fd fd;
  std::string file;  // the name as found in the working directory, for failure messages
  Layout layout;
  std::int64_t rows = 0;
  std::int64_t cur = 1;  // rows + 1 is the end position
  bool found = false;
  Condition condition;
  bool appended = false;
  // The current row's bytes once it is changed (or was appended); written back when it leaves.
  std::vector<char> rowBuf;
  bool owned = false;
  bool dirty = false;
  RowCache cache;
  std::uint64_t fileBytes = 0;  // the file's length as our writes left it
  dev_t dev = 0;
  ino_t ino = 0;
  // In the slot since before the running procedure began: once it leaves the slot it is let go,
  // so that its next open meets the file that stands under its name by then.
  bool carriedOver = false;

  // Back into the slot from the kept handles: as a fresh open, with the descriptor, lock,
  // layout and rows it already has.
  void reopen() {
    rows = static_cast<std::int64_t>((fileBytes - layout.headerLen) / layout.rowLen);
    cur = 1;
    found = false;
    condition = nullptr;
    appended = false;
    owned = false;
    dirty = false;
  }

  bool atEnd() const { return cur > rows; }
  std::uint64_t rowOffset(std::int64_t r) const {
    return layout.headerLen + static_cast<std::uint64_t>(r - 1) * layout.rowLen;
  }

  void written(std::uint64_t off, std::size_t n) { fileBytes = std::max<std::uint64_t>(fileBytes, off + n); }

  void flush() {
    if (!dirty) return;
    if (!pwriteFull(fd.get(), rowBuf.data(), layout.rowLen, rowOffset(cur))) throw failures::writeError(file, osErr());
    written(rowOffset(cur), layout.rowLen);
    cache.wrote(cur, rowBuf.data());
    dirty = false;
  }

  // On closing: the changed row and, after appends, the header and the end mark; the last
  // appended row and the end mark go in one write.
  void close(const DateTime& now) {
    if (appended && dirty && cur == rows) {
      rowBuf.push_back(kEndMark);
      if (!pwriteFull(fd.get(), rowBuf.data(), rowBuf.size(), rowOffset(cur))) throw failures::writeError(file, osErr());
      written(rowOffset(cur), rowBuf.size());
      cache.wrote(cur, rowBuf.data());
      dirty = false;
      writeHeader(now, false);
      return;
    }
    flush();
    if (appended) writeHeader(now);
  }

  const char* fileRow(std::int64_t r) {
    if (dirty) flush();
    return cache.row(r, rows);
  }

  // The current row's bytes; not at the end position.
  const char* currentRow() {
    if (owned) return rowBuf.data();
    return fileRow(cur);
  }

  char* ownCurrentRow() {
    if (!owned) {
      const char* p = fileRow(cur);
      rowBuf.assign(p, p + layout.rowLen);
      owned = true;
    }
    return rowBuf.data();
  }

  void moveTo(std::int64_t r) {
    flush();
    owned = false;
    cur = (r >= 1 && r <= rows) ? r : rows + 1;
  }

  void writeHeader(const DateTime& now, bool endMark = true) {
    char h[kHeaderSize];
    fillHeader(h, layout, now, static_cast<std::uint64_t>(rows));
    const std::uint64_t end = rowOffset(rows + 1);
    const char mark = kEndMark;
    if (!pwriteFull(fd.get(), h, kHeaderSize, 0)) throw failures::writeError(file, osErr());
    if (endMark) {
      if (!pwriteFull(fd.get(), &mark, 1, end)) throw failures::writeError(file, osErr());
      written(end, 1);
    }
    if (fileBytes != end + 1) {
      if (::ftruncate(fd.get(), static_cast<off_t>(end + 1)) != 0) throw failures::writeError(file, osErr());
      fileBytes = end + 1;
    }
  }

  // Searches from the current row on with the stored condition.
  void scan() {
    flush();
    owned = false;
    for (std::int64_t r = cur; r <= rows; ++r) {
      RawRow view(layout, fileRow(r));
      if (condition(view)) {
        cur = r;
        found = true;
        return;
      }
    }
    cur = rows + 1;
  }

  // Appends rows built by fill(rowBytes) in batches; fill returns false when there are no more.
  template <class Fill>
  void appendRows(Fill fill) {
    flush();
    owned = false;
    std::string batch;
    const std::size_t rl = layout.rowLen;
    const std::size_t perBatch = std::max<std::size_t>(1, kChunkBytes / rl);
    std::int64_t inBatch = 0;
    const std::int64_t firstNew = rows + 1;
    std::string row(rl, ' ');
    auto write = [&] {
      if (inBatch == 0) return;
      if (!pwriteFull(fd.get(), batch.data(), batch.size(), rowOffset(rows + 1)))
        throw failures::writeError(file, osErr());
      written(rowOffset(rows + 1), batch.size());
      rows += inBatch;
      appended = true;
      rowBuf.assign(batch.end() - static_cast<std::ptrdiff_t>(rl), batch.end());
      batch.clear();
      inBatch = 0;
    };
    bool any = false;
    for (;;) {
      std::memset(row.data(), ' ', rl);
      if (!fill(row.data())) break;
      batch.append(row);
      ++inBatch;
      any = true;
      if (static_cast<std::size_t>(inBatch) >= perBatch) write();
    }
    write();
    cache.forgetFrom(firstNew);
    if (any) {
      cur = rows;
      owned = true;
      found = false;
    }
  }
};

// A file opened on the private handle, shared and read-only.
struct SourceTable {
  Fd fd;
  std::string file;
  Layout layout;
  std::int64_t rows = 0;
};

struct TableStore::Impl {
  std::filesystem::path workdir;
  const Clock& clock;
  std::size_t rowBytesHeld;  // per open table
  BlockPool pool;  // before every table, which hands its blocks back to it
  std::unique_ptr<OpenTable> slot;
  // Lower-cased relative name -> the name found on disk; a hit is checked by using it.
  mutable std::unordered_map<std::string, std::string> names;
  std::string scratch;  // header bytes of the last open
  Fd workdirLock;       // the working directory, flocked while this store holds it

  Impl(std::filesystem::path w, const Clock& c, std::size_t held)
      : workdir(std::move(w)), clock(c), rowBytesHeld(held), pool(held) {}

  std::filesystem::path full(const std::string& rel) const { return workdir / rel; }

  // Every entry of rel's directory whose name equals rel's base name, letter case ignored;
  // the exact spelling first.
  std::vector<std::string> matches(const std::string& rel) const {
    std::vector<std::string> out;
    std::size_t slash = rel.find_last_of('/');
    std::string dirPart = slash == std::string::npos ? "" : rel.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    std::filesystem::path dir = workdir / (dirPart.empty() ? "." : dirPart);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d)) {
      std::string_view n(e->d_name);
      if (equalNoCase(n, base)) {
        if (n == base)
          out.insert(out.begin(), dirPart + std::string(n));
        else
          out.push_back(dirPart + std::string(n));
      }
    }
    ::closedir(d);
    return out;
  }

  static bool isRegular(const std::filesystem::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  // Name of the existing regular file rel stands for, letter case ignored; nullopt when none.
  std::optional<std::string> findFile(const std::string& rel) const {
    const std::string key = text::lower(rel);
    auto it = names.find(key);
    const std::string first = it != names.end() ? it->second : rel;
    if (isRegular(full(first))) return first;
    for (const auto& m : matches(rel)) {
      if (m != first && isRegular(full(m))) {
        names[key] = m;
        return m;
      }
    }
    names.erase(key);
    return std::nullopt;
  }

  struct Opened {
    Fd fd;
    std::uint64_t size = 0;
    dev_t dev = 0;
    ino_t ino = 0;
  };

  // Tables that just left the slot, still open and locked, the most recently closed last;
  // switching the slot between a few tables for every row then costs no system calls.
  static constexpr std::size_t kKeptHandles = 3;
  std::vector<std::unique_ptr<OpenTable>> kept;

  void keep(std::unique_ptr<OpenTable> t) {
    if (kept.size() >= kKeptHandles) kept.erase(kept.begin());
    kept.push_back(std::move(t));
  }

  // The kept table a name (with extension) stands for; null when none.
  std::unique_ptr<OpenTable> takeKept(std::string_view rel) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (!equalNoCase((*it)->file, rel)) continue;
      std::unique_ptr<OpenTable> t = std::move(*it);
      kept.erase(it);
      return t;
    }
    return nullptr;
  }

  // Unlocks and closes every kept table: before anything else touches files, so that no
  // open, creation or erasure can meet our own lock or a handle of a replaced file.
  void releaseKept() { kept.clear(); }

  // Keeps only the table that left the slot last: opening anything else ends the switching,
  // and no table should stay locked long after it was last used.
  void releaseKeptButNewest() {
    if (kept.size() < 2) return;
    std::unique_ptr<OpenTable> newest = std::move(kept.back());
    kept.pop_back();
    releaseKept();
    kept.push_back(std::move(newest));
  }

  // Opens rel (with extension), letter case ignored, and locks it; nullopt when another
  // process holds it. The remembered or given spelling is tried first, so a reopen costs
  // no directory scan.
  std::optional<Opened> openExisting(const std::string& rel, bool readOnly, std::string& foundName) {
    // A table is written only through a name that is its own file. A link (a law table kept
    // elsewhere) is opened read-only and shared: it reads as ever, and any write to it fails.
    bool linked = false;
    auto openName = [&](const std::string& n) {
      const int flags = O_CLOEXEC | O_NONBLOCK;
      if (readOnly) return Fd(::open(full(n).c_str(), O_RDONLY | flags));
      Fd f(::open(full(n).c_str(), O_RDWR | O_NOFOLLOW | flags));
      if (!f && errno == ELOOP && isLink(full(n))) {
        f = Fd(::open(full(n).c_str(), O_RDONLY | flags));
        linked = static_cast<bool>(f);
      }
      return f;
    };
    const std::string key = text::lower(rel);
    auto it = names.find(key);
    std::string name = it != names.end() ? it->second : rel;
    Fd fd = openName(name);
    if (!fd && errno == ENOENT) {
      // A file under another spelling that refuses us reports its own reason, not ENOENT.
      int err = ENOENT;
      for (const auto& m : matches(rel)) {
        if (m == name) continue;
        Fd other = openName(m);
        if (!other) {
          if (errno == EISDIR) continue;
          err = errno;
        }
        name = m;
        fd = std::move(other);
        break;
      }
      if (!fd) errno = err;
    }
    if (!fd) {
      const int err = osErr();
      names.erase(key);
      throw failures::openError(name, err);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw failures::openError(name, osErr());
    if (!S_ISREG(st.st_mode)) throw failures::openError(name, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    names[key] = name;
    foundName = name;
    // The same file under another spelling of its name: our own kept lock would refuse it.
    for (auto k = kept.begin(); k != kept.end(); ++k) {
      if ((*k)->dev != st.st_dev || (*k)->ino != st.st_ino) continue;
      Fd keptFd = std::move((*k)->fd);
      kept.erase(k);
      return Opened{std::move(keptFd), static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino};
    }
    switch (takeLock(fd.get(), !readOnly && !linked)) {
      case Lock::Taken:
        return Opened{std::move(fd), static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino};
      case Lock::Busy:
        return std::nullopt;
      case Lock::Failed:
        throw failures::openError(name, osErr());
    }
    return std::nullopt;
  }

  std::optional<SourceTable> openSource(const std::string& rel) {
    releaseKept();
    SourceTable s;
    std::optional<Opened> o = openExisting(rel, true, s.file);
    if (!o) return std::nullopt;
    s.fd = std::move(o->fd);
    s.layout = readLayout(s.fd.get(), s.file, o->size, scratch);
    s.rows = static_cast<std::int64_t>((o->size - s.layout.headerLen) / s.layout.rowLen);
    return s;
  }

  // Creates rel anew, replacing every file whose name differs from it only in letter case,
  // and returns it open and locked. A file held elsewhere cannot be replaced.
  Fd create(const std::string& rel) {
    for (const auto& m : matches(rel)) {
      struct stat st;
      if (::lstat(full(m).c_str(), &st) != 0) continue;
      // A link under the name is replaced, never written through: the new table is our own file.
      if (S_ISLNK(st.st_mode)) {
        if (::unlink(full(m).c_str()) != 0) throw failures::createError(m, osErr());
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      Fd old(::open(full(m).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
      if (!old) {
        if (m != rel) continue;
        break;  // the open for writing below reports it
      }
      if (heldElsewhere(old.get())) throw failures::createError(m, EWOULDBLOCK);
      if (m != rel && ::unlink(full(m).c_str()) != 0) throw failures::createError(m, osErr());
    }
    Fd fd(::open(full(rel).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) throw failures::createError(rel, osErr());
    Lock lk = takeLock(fd.get(), true);
    if (lk == Lock::Busy) throw failures::createError(rel, EWOULDBLOCK);
    if (lk == Lock::Failed) throw failures::createError(rel, osErr());
    if (::ftruncate(fd.get(), 0) != 0) throw failures::createError(rel, osErr());
    names[text::lower(rel)] = rel;
    return fd;
  }

  void writeNew(const std::string& rel, const Layout& layout, std::uint64_t rows,
                const std::function<void(int fd, std::uint64_t at)>& rowsWriter) {
    // Bytes 8-9 and 10-11 hold the lengths in 16 bits; a longer row could not be read back.
    if (layout.headerLen > 0xFFFF || layout.rowLen < 2 || layout.rowLen > 0xFFFF) throw failures::createError(rel, EINVAL);
    for (const auto& f : layout.fields)
      if (f.def.width < 0 || f.def.width > (f.def.type == 'C' ? 0xFFFF : 0xFF)) throw failures::createError(rel, EINVAL);
    releaseKept();
    Fd fd = create(rel);
    std::string head = headerBytes(layout, clock.now(), rows);
    if (!pwriteFull(fd.get(), head.data(), head.size(), 0)) throw failures::writeError(rel, osErr());
    std::uint64_t end = layout.headerLen + rows * layout.rowLen;
    if (rowsWriter) rowsWriter(fd.get(), layout.headerLen);
    const char mark = kEndMark;
    if (!pwriteFull(fd.get(), &mark, 1, end)) throw failures::writeError(rel, osErr());
  }

  OpenTable& need(const char* op) {
    if (!slot) throw failures::noWorkarea(op);
    return *slot;
  }

  // Closes the table in the slot; its handle is kept for a reopen within the procedure. A table
  // whose close failed is not kept.
  void closeSlot() {
    std::unique_ptr<OpenTable> t = std::move(slot);
    if (!t) return;
    t->close(clock.now());
    if (!t->carriedOver) keep(std::move(t));
  }
};

// --- operations ---------------------------------------------------------------------------------

TableStore::TableStore(std::filesystem::path workdir, const Clock& clock, std::size_t rowBytesHeld)
    : impl_(std::make_unique<Impl>(std::move(workdir), clock, rowBytesHeld)) {}

std::size_t TableStore::defaultRowBytesHeld() {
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

TableStore::~TableStore() {
  try {
    impl_->closeSlot();
  } catch (...) {
  }
  impl_->releaseKept();
}

void TableStore::USETABLE(std::string_view name) {
  impl_->closeSlot();
  const std::string rel = withExtension(name, ".dbf");
  // Kept tables never outlive the procedure that left them, and within one procedure only the
  // store touches the tables it holds.
  if (std::unique_ptr<OpenTable> k = impl_->takeKept(rel)) {
    k->reopen();
    impl_->slot = std::move(k);
    return;
  }
  impl_->releaseKeptButNewest();
  auto t = std::make_unique<OpenTable>();
  std::optional<Impl::Opened> o = impl_->openExisting(rel, false, t->file);
  if (!o) return;  // held by another process: the slot stays empty
  t->fd = std::move(o->fd);
  t->layout = readLayout(t->fd.get(), t->file, o->size, impl_->scratch);
  t->rows = static_cast<std::int64_t>((o->size - t->layout.headerLen) / t->layout.rowLen);
  t->fileBytes = o->size;
  t->dev = o->dev;
  t->ino = o->ino;
  t->cur = 1;
  t->cache.bind(impl_->pool, t->fd.get(), &t->file, &t->layout, impl_->rowBytesHeld);  // the table no longer moves
  impl_->slot = std::move(t);
}

void TableStore::MAKETABLE(std::string_view name, const std::vector<FieldDef>& fields) {
  impl_->writeNew(withExtension(name, ".dbf"), layoutFor(fields), 0, {});
}

void TableStore::COPYSTRUCTURE(std::string_view name) {
  impl_->need("COPYSTRUCTURE");
  impl_->writeNew(withExtension(name, ".dbf"), layoutFor(fields()), 0, {});
}

void TableStore::COPYTABLE(std::string_view name) {
  OpenTable& t = impl_->need("COPYTABLE");
  t.flush();
  const std::string rel = withExtension(name, ".dbf");
  Layout target = layoutFor(fields());
  const std::uint64_t rows = static_cast<std::uint64_t>(t.rows);
  impl_->writeNew(rel, target, rows, [&](int fd, std::uint64_t at) {
    const std::uint64_t total = rows * t.layout.rowLen;
    const std::size_t chunk = std::max<std::size_t>(kChunkBytes / t.layout.rowLen, 1) * t.layout.rowLen;
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, total)));
    for (std::uint64_t done = 0; done < total;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), total - done));
      ssize_t got = preadFull(t.fd.get(), buf.data(), n, t.layout.headerLen + done);
      if (got < 0) throw failures::readError(t.file, osErr());
      if (static_cast<std::size_t>(got) < n) throw failures::readError(t.file, 0);
      if (!pwriteFull(fd, buf.data(), n, at + done)) throw failures::writeError(rel, osErr());
      done += n;
    }
  });
  t.moveTo(t.rows + 1);
}

void TableStore::APPENDROW() {
  OpenTable& t = impl_->need("APPENDROW");
  t.flush();
  t.rowBuf.assign(t.layout.rowLen, ' ');
  t.rows += 1;
  t.cur = t.rows;
  t.owned = true;
  t.dirty = true;
  t.appended = true;
  t.found = false;
}

std::string TableStore::READFIELD(std::string_view field) const {
  if (!impl_->slot) throw failures::noVariable(std::string(field));
  OpenTable& t = *impl_->slot;
  const Field* f = t.layout.find(field);
  if (f == nullptr) throw failures::noVariable(std::string(field));
  const std::size_t w = static_cast<std::size_t>(f->def.width);
  if (t.atEnd()) return std::string(w, ' ');
  return std::string(t.currentRow() + f->offset, w);
}

void TableStore::WRITEFIELD(std::string_view field, std::string_view value) {
  if (!impl_->slot) throw failures::noVariable(std::string(field));
  OpenTable& t = *impl_->slot;
  const Field* f = t.layout.find(field);
  if (f == nullptr) throw failures::noVariable(std::string(field));
  if (t.atEnd()) return;
  char* row = t.ownCurrentRow();
  storeValue(value, f->def, row + f->offset);
  t.dirty = true;
}

void TableStore::GOTOROW(std::int64_t n) {
  OpenTable& t = impl_->need("GOTOROW");
  t.moveTo(n);
  t.found = false;
}

void TableStore::GOTOFIRSTROW() {
  OpenTable& t = impl_->need("GOTOFIRSTROW");
  t.moveTo(1);
  t.found = false;
}

void TableStore::SKIPROW() {
  OpenTable& t = impl_->need("SKIPROW");
  if (!t.atEnd()) t.moveTo(t.cur + 1);
  t.found = false;
}

bool TableStore::ATTABLEEND() const { return !impl_->slot || impl_->slot->atEnd(); }

std::int64_t TableStore::ROWNUMBER() const { return impl_->slot ? impl_->slot->cur : 0; }

std::int64_t TableStore::ROWCOUNT() const { return impl_->slot ? impl_->slot->rows : 0; }

void TableStore::LOCATEROW(Condition condition, bool fromCurrent) {
  OpenTable& t = impl_->need("LOCATEROW");
  t.condition = std::move(condition);
  t.found = false;
  if (!fromCurrent) t.moveTo(1);
  if (!t.condition) {
    t.moveTo(t.rows + 1);
    return;
  }
  t.scan();
}

void TableStore::CONTINUELOCATE() {
  OpenTable& t = impl_->need("CONTINUELOCATE");
  if (!t.condition) return;
  t.found = false;
  if (t.atEnd()) return;
  t.moveTo(t.cur + 1);
  t.scan();
}

bool TableStore::ROWFOUND() const { return impl_->slot && impl_->slot->found; }

void TableStore::DELETEROW() {
  OpenTable& t = impl_->need("DELETEROW");
  if (t.atEnd()) return;
  if (t.currentRow()[0] == kDeleted) return;
  t.ownCurrentRow()[0] = kDeleted;
  t.dirty = true;
}

void TableStore::DELETEROWS(Condition condition) {
  OpenTable& t = impl_->need("DELETEROWS");
  t.moveTo(1);
  for (std::int64_t r = 1; r <= t.rows; ++r) {
    const char* row = t.fileRow(r);
    if (condition && condition(RawRow(t.layout, row)) && row[0] != kDeleted) {
      const char mark = kDeleted;
      if (!pwriteFull(t.fd.get(), &mark, 1, t.rowOffset(r))) throw failures::writeError(t.file, osErr());
      t.cache.wroteMark(r, kDeleted);
    }
  }
  t.moveTo(t.rows + 1);
}

void TableStore::DELETEROWS(std::int64_t count) {
  OpenTable& t = impl_->need("DELETEROWS");
  for (std::int64_t marked = 0; marked < count && !t.atEnd();) {
    DELETEROW();
    ++marked;
    if (marked < count) t.moveTo(t.cur + 1);
  }
}

void TableStore::PACKTABLE() {
  OpenTable& t = impl_->need("PACKTABLE");
  t.moveTo(1);
  const std::size_t rl = t.layout.rowLen;
  const std::size_t perChunk = std::max<std::size_t>(1, kChunkBytes / rl);
  std::vector<char> in;
  std::string out;
  std::int64_t kept = 0;
  for (std::int64_t r = 1; r <= t.rows;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(perChunk), t.rows - r + 1));
    in.resize(n * rl);
    ssize_t got = preadFull(t.fd.get(), in.data(), in.size(), t.rowOffset(r));
    if (got < 0) throw failures::readError(t.file, osErr());
    if (static_cast<std::size_t>(got) < in.size()) throw failures::readError(t.file, 0);
    // Live rows before the first removed one stay where they are; the rest move down, into
    // places already read.
    out.clear();
    std::int64_t outFirst = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char* row = in.data() + i * rl;
      if (row[0] == kDeleted) continue;
      ++kept;
      if (kept == r + static_cast<std::int64_t>(i)) continue;
      if (out.empty()) outFirst = kept;
      out.append(row, rl);
    }
    if (!out.empty() && !pwriteFull(t.fd.get(), out.data(), out.size(), t.rowOffset(outFirst)))
      throw failures::writeError(t.file, osErr());
    r += static_cast<std::int64_t>(n);
  }
  t.cache.clear();
  if (kept != t.rows) {
    t.rows = kept;
    t.writeHeader(impl_->clock.now());
  }
  t.moveTo(1);
}

void TableStore::EMPTYTABLE() {
  OpenTable& t = impl_->need("EMPTYTABLE");
  t.dirty = false;
  t.owned = false;
  t.rows = 0;
  t.cache.clear();
  t.writeHeader(impl_->clock.now());
  t.cur = 1;
}

void TableStore::APPENDFROMTABLE(std::string_view name, Condition condition) {
  OpenTable& t = impl_->need("APPENDFROMTABLE");
  std::optional<SourceTable> src = impl_->openSource(withExtension(name, ".dbf"));
  if (!src) return;
  struct Pair {
    const Field* from;
    const Field* to;
    bool raw;
  };
  std::vector<Pair> pairs;
  for (const auto& f : src->layout.fields) {
    // Of two fields of one name, the first is the field, here as everywhere.
    if (src->layout.find(f.def.name) != &f) continue;
    const Field* to = t.layout.find(f.def.name);
    if (to == nullptr) continue;
    bool raw = to->def.type == f.def.type && to->def.width == f.def.width && to->def.decimals == f.def.decimals;
    pairs.push_back({&f, to, raw});
  }
  if (pairs.empty()) return;
  RowCache reader;
  reader.bind(impl_->pool, src->fd.get(), &src->file, &src->layout, 0);
  std::int64_t r = 1;
  t.appendRows([&](char* row) {
    for (; r <= src->rows; ++r) {
      const char* s = reader.row(r, src->rows);
      if (condition && !condition(RawRow(src->layout, s))) continue;
      for (const auto& p : pairs) {
        const char* from = s + p.from->offset;
        if (p.raw)
          std::memcpy(row + p.to->offset, from, static_cast<std::size_t>(p.to->def.width));
        else
          storeValue(std::string_view(from, static_cast<std::size_t>(p.from->def.width)), p.to->def, row + p.to->offset);
      }
      row[0] = s[0] == kDeleted ? kDeleted : kLive;
      ++r;
      return true;
    }
    return false;
  });
}

void TableStore::IMPORTTEXTLINES(std::string_view name) {
  OpenTable& t = impl_->need("IMPORTTEXTLINES");
  const std::string rel = withExtension(name, ".txt");
  impl_->releaseKept();
  std::string file;
  std::optional<Impl::Opened> o = impl_->openExisting(rel, true, file);
  if (!o) return;
  std::string data;
  data.resize(static_cast<std::size_t>(o->size));
  ssize_t got = preadFull(o->fd.get(), data.data(), data.size(), 0);
  if (got < 0) throw failures::readError(file, osErr());
  data.resize(static_cast<std::size_t>(got));
  o->fd.reset();
  data.erase(std::remove(data.begin(), data.end(), kEndMark), data.end());

  std::size_t pos = 0;
  t.appendRows([&](char* row) {
    if (pos >= data.size()) return false;
    std::size_t end = data.find_first_of("\r\n", pos);
    std::string_view line(data.data() + pos, (end == std::string::npos ? data.size() : end) - pos);
    if (end == std::string::npos) {
      pos = data.size();
    } else {
      pos = end + 1;
      // CR LF and LF CR are one line end; CR CR and LF LF are two.
      if (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n') && data[pos] != data[end]) ++pos;
    }
    std::size_t at = 0;
    for (const auto& f : t.layout.fields) {
      const std::size_t w = static_cast<std::size_t>(f.def.width);
      std::string_view part = at < line.size() ? line.substr(at, w) : std::string_view();
      storeValue(part, f.def, row + f.offset);
      at += w;
    }
    return true;
  });
}

void TableStore::CLOSEALLTABLES() {
  struct Release {
    Impl& impl;
    ~Release() { impl.releaseKept(); }
  } release{*impl_};
  impl_->closeSlot();
}

void TableStore::beginProcedure() {
  impl_->releaseKept();
  if (OpenTable* t = impl_->slot.get()) {
    t->cache.clear();
    t->carriedOver = true;
  }
}

bool TableStore::claimWorkdir() {
  if (impl_->workdirLock) return true;
  // CLOEXEC: a program started from a window (the document viewer) must not take the mark along.
  Fd dir(::open(impl_->workdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return true;  // every table operation will report what is wrong with the directory
  for (;;) {
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    // A file system without locks cannot tell us about other runs; the run goes on without a mark.
    return errno != EWOULDBLOCK;
  }
  impl_->workdirLock = std::move(dir);
  return true;
}

bool TableStore::FILEPRESENT(std::string_view name) const {
  if (name.empty()) return false;
  return impl_->findFile(std::string(name)).has_value();
}

bool TableStore::ERASEFILE(std::string_view name) {
  if (name.empty()) return false;
  impl_->releaseKept();
  std::optional<std::string> f = impl_->findFile(std::string(name));
  if (!f) return false;
  // Unlinking ignores locks; a file someone holds is in use, and stays.
  {
    Fd probe(::open(impl_->full(*f).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (probe && heldElsewhere(probe.get())) return false;
  }
  impl_->names.erase(text::lower(std::string(name)));
  return ::unlink(impl_->full(*f).c_str()) == 0;
}

bool TableStore::ROWDELETED() const {
  if (!impl_->slot || impl_->slot->atEnd()) return false;
  return impl_->slot->currentRow()[0] == kDeleted;
}

bool TableStore::isOpen() const { return impl_->slot != nullptr; }

std::vector<FieldDef> TableStore::fields() const {
  std::vector<FieldDef> out;
  if (impl_->slot)
    for (const auto& f : impl_->slot->layout.fields) out.push_back(f.def);
  return out;
}

const std::filesystem::path& TableStore::workdir() const { return impl_->workdir; }

std::filesystem::path TableStore::resolve(std::string_view name) const {
  std::string rel(name);
  std::optional<std::string> f = impl_->findFile(rel);
  return impl_->full(f ? *f : rel);
}

}  // namespace tables
