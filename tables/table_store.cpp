#include "tables/table_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "tables/dbf_format.h"
#include "tables/file_io.h"
#include "tables/row_blocks.h"
#include "base/text.h"
#include "tables/workdir.h"

namespace tables {

using namespace detail;

namespace {

// Bulk reads and writes move at most this much at a time (or one row, when rows are wider).
constexpr std::size_t kChunkBytes = 256 * 1024;

}  // namespace

// --- the open table -----------------------------------------------------------------------------

struct OpenTable {
  base::Fd fd;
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
  bool linked = false;  // opened through a symbolic link
  // Opened through a name that is not the file's own, or given another name since: the errno
  // every write meets, before it writes a byte (writeRefusal at the open or the last re-read).
  // 0 for a file of its own.
  int writeRefused = 0;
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

  // Every write to the table goes through these two.
  void put(const char* p, std::size_t n, std::uint64_t off) {
    if (writeRefused != 0) throw base::failures::writeError(file, writeRefused);
    if (!pwriteFull(fd.get(), p, n, off)) throw base::failures::writeError(file, osErr());
    fileBytes = std::max<std::uint64_t>(fileBytes, off + n);
  }
  void cutAt(std::uint64_t length) {
    if (writeRefused != 0) throw base::failures::writeError(file, writeRefused);
    if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) throw base::failures::writeError(file, osErr());
    fileBytes = length;
  }

  void flush() {
    if (!dirty) return;
    put(rowBuf.data(), layout.rowLen, rowOffset(cur));
    cache.wrote(cur, rowBuf.data());
    dirty = false;
  }

  // On closing: the changed row and, after appends, the header and the end mark; the last
  // appended row and the end mark go in one write, in the room rowBuf keeps for it.
  void close(const base::DateTime& now) {
    if (appended && dirty && cur == rows) {
      rowBuf.push_back(kEndMark);
      put(rowBuf.data(), rowBuf.size(), rowOffset(cur));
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

  void writeHeader(const base::DateTime& now, bool endMark = true) {
    char h[kHeaderSize];
    fillHeader(h, layout, now, static_cast<std::uint64_t>(rows));
    const std::uint64_t end = rowOffset(rows + 1);
    const char mark = kEndMark;
    put(h, kHeaderSize, 0);
    if (endMark) put(&mark, 1, end);
    if (fileBytes != end + 1) cutAt(end + 1);
  }

  // Searches from the current row on with the stored condition.
  void scan() {
    flush();
    owned = false;
    for (std::int64_t r = cur; r <= rows; ++r) {
      RowView view(layout, fileRow(r));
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
      put(batch.data(), batch.size(), rowOffset(rows + 1));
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
  base::Fd fd;
  std::string file;
  Layout layout;
  std::int64_t rows = 0;
};

struct TableStore::Impl {
  Workdir dir;  // the file work: names, opens, creation, locks, the directory's mark
  const base::Clock& clock;
  BlockPool pool;  // before every table, which hands its blocks back to it
  std::unique_ptr<OpenTable> slot;
  std::string scratch;  // header bytes of the last open

  // Tables that just left the slot, still open and locked, the most recently closed last;
  // switching the slot between a few tables for every row then costs no system calls. Room for
  // them all is made with the store: closing a table takes no memory.
  static constexpr std::size_t kKeptHandles = 3;
  std::vector<std::unique_ptr<OpenTable>> kept;

  Impl(std::filesystem::path w, const base::Clock& c, std::size_t held)
      : dir(std::move(w)), clock(c), pool(held) {
    kept.reserve(kKeptHandles);
  }

  void keep(std::unique_ptr<OpenTable> t) {
    if (kept.size() >= kKeptHandles) kept.erase(kept.begin());
    kept.push_back(std::move(t));
  }

  // The kept table a name (with extension) stands for; null when none.
  std::unique_ptr<OpenTable> takeKept(std::string_view rel) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (!text::equalNoCase((*it)->file, rel)) continue;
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
  // process holds it.
  std::optional<Workdir::Opened> openExisting(const std::string& rel, bool readOnly, std::string& foundName) {
    Workdir::Opened o = dir.open(rel, readOnly, foundName);
    // The same file under another spelling of its name: our own kept lock would refuse it.
    for (auto k = kept.begin(); k != kept.end(); ++k) {
      if ((*k)->dev != o.dev || (*k)->ino != o.ino) continue;
      o.fd = std::move((*k)->fd);
      kept.erase(k);
      return o;
    }
    if (!dir.lock(o, readOnly, foundName)) return std::nullopt;
    return o;
  }

  std::optional<SourceTable> openSource(const std::string& rel) {
    releaseKept();
    SourceTable s;
    std::optional<Workdir::Opened> o = openExisting(rel, true, s.file);
    if (!o) return std::nullopt;
    s.fd = std::move(o->fd);
    s.layout = readLayout(s.fd.get(), s.file, o->size, scratch);
    s.rows = static_cast<std::int64_t>((o->size - s.layout.headerLen) / s.layout.rowLen);
    return s;
  }

  void writeNew(const std::string& rel, const Layout& layout, std::uint64_t rows,
                const std::function<void(int fd, std::uint64_t at)>& rowsWriter) {
    if (!storable(layout)) throw base::failures::createError(rel, EINVAL);
    releaseKept();
    base::Fd fd = dir.create(rel);
    std::string head = headerBytes(layout, clock.now(), rows);
    if (!pwriteFull(fd.get(), head.data(), head.size(), 0)) throw base::failures::writeError(rel, osErr());
    std::uint64_t end = layout.headerLen + rows * layout.rowLen;
    if (rowsWriter) rowsWriter(fd.get(), layout.headerLen);
    const char mark = kEndMark;
    if (!pwriteFull(fd.get(), &mark, 1, end)) throw base::failures::writeError(rel, osErr());
  }

  OpenTable& need(const char* op) {
    if (!slot) throw base::failures::noWorkarea(op);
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

TableStore::TableStore(std::filesystem::path workdir, const base::Clock& clock, std::size_t rowBytesHeld)
    : impl_(std::make_unique<Impl>(std::move(workdir), clock, rowBytesHeld)) {}

std::size_t TableStore::defaultRowBytesHeld() { return kHeldBytes; }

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
  std::optional<Workdir::Opened> o = impl_->openExisting(rel, false, t->file);
  if (!o) return;  // held by another process: the slot stays empty
  t->fd = std::move(o->fd);
  t->layout = readLayout(t->fd.get(), t->file, o->size, impl_->scratch);
  t->rowBuf.reserve(t->layout.rowLen + 1);  // with the end mark's room: closing takes no memory
  t->rows = static_cast<std::int64_t>((o->size - t->layout.headerLen) / t->layout.rowLen);
  t->fileBytes = o->size;
  t->dev = o->dev;
  t->ino = o->ino;
  t->linked = o->linked;
  t->writeRefused = o->writeRefused;
  t->cur = 1;
  t->cache.bind(impl_->pool, t->fd.get(), &t->file, &t->layout, false);  // the table no longer moves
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
      if (got < 0) throw base::failures::readError(t.file, osErr());
      if (static_cast<std::size_t>(got) < n) throw base::failures::readError(t.file, 0);
      if (!pwriteFull(fd, buf.data(), n, at + done)) throw base::failures::writeError(rel, osErr());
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
  if (!impl_->slot) throw base::failures::noVariable(std::string(field));
  OpenTable& t = *impl_->slot;
  const Field* f = t.layout.find(field);
  if (f == nullptr) throw base::failures::noVariable(std::string(field));
  const std::size_t w = static_cast<std::size_t>(f->def.width);
  if (t.atEnd()) return std::string(w, ' ');
  return std::string(t.currentRow() + f->offset, w);
}

void TableStore::WRITEFIELD(std::string_view field, std::string_view value) {
  if (!impl_->slot) throw base::failures::noVariable(std::string(field));
  OpenTable& t = *impl_->slot;
  const Field* f = t.layout.find(field);
  if (f == nullptr) throw base::failures::noVariable(std::string(field));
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
    if (condition && condition(RowView(t.layout, row)) && row[0] != kDeleted) {
      const char mark = kDeleted;
      t.put(&mark, 1, t.rowOffset(r));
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
    if (got < 0) throw base::failures::readError(t.file, osErr());
    if (static_cast<std::size_t>(got) < in.size()) throw base::failures::readError(t.file, 0);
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
    if (!out.empty()) t.put(out.data(), out.size(), t.rowOffset(outFirst));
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
  reader.bind(impl_->pool, src->fd.get(), &src->file, &src->layout, true);
  std::int64_t r = 1;
  t.appendRows([&](char* row) {
    for (; r <= src->rows; ++r) {
      const char* s = reader.row(r, src->rows);
      if (condition && !condition(RowView(src->layout, s))) continue;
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
  std::optional<Workdir::Opened> o = impl_->openExisting(rel, true, file);
  if (!o) return;
  std::string data;
  data.resize(static_cast<std::size_t>(o->size));
  ssize_t got = preadFull(o->fd.get(), data.data(), data.size(), 0);
  if (got < 0) throw base::failures::readError(file, osErr());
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
    ~Release() {
      impl.releaseKept();
      impl.pool.trim();
    }
  } release{*impl_};
  impl_->closeSlot();
}

void TableStore::beginProcedure() {
  impl_->releaseKept();
  if (OpenTable* t = impl_->slot.get()) {
    // Looked at again as a fresh open looks at it, before anything is written: another program
    // may have given the file another name since. Then our own change to the current row goes
    // out, and header, descriptors and row count are read again as a fresh open reads them, and
    // the rows with them.
    struct stat st;
    if (::fstat(t->fd.get(), &st) != 0) throw base::failures::readError(t->file, osErr());
    t->writeRefused = writeRefusal(st, t->linked);
    if (t->dirty) {
      t->flush();
      if (::fstat(t->fd.get(), &st) != 0) throw base::failures::readError(t->file, osErr());
    }
    t->owned = false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    t->layout = readLayout(t->fd.get(), t->file, size, impl_->scratch);
    t->rowBuf.reserve(t->layout.rowLen + 1);
    t->rows = static_cast<std::int64_t>((size - t->layout.headerLen) / t->layout.rowLen);
    t->fileBytes = size;
    if (t->cur > t->rows) {
      t->cur = t->rows + 1;
      t->found = false;
    }
    t->cache.bind(impl_->pool, t->fd.get(), &t->file, &t->layout, false);
    t->carriedOver = true;
  }
  impl_->pool.trim();
}

TableStore::Mark TableStore::claimWorkdir() { return impl_->dir.claim(); }

bool TableStore::FILEPRESENT(std::string_view name) const {
  if (name.empty()) return false;
  return impl_->dir.findFile(std::string(name)).has_value();
}

bool TableStore::ERASEFILE(std::string_view name) {
  if (name.empty()) return false;
  impl_->releaseKept();
  return impl_->dir.erase(name);
}

std::string RowView::field(std::string_view name) const { return std::string(fieldView(name)); }

std::string_view RowView::fieldView(std::string_view name) const {
  const Field* f = layout_.find(name);
  if (f == nullptr) throw base::failures::noVariable(std::string(name));
  return {row_ + f->offset, static_cast<std::size_t>(f->def.width)};
}

bool RowView::deleted() const { return row_[0] == kDeleted; }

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

const std::filesystem::path& TableStore::workdir() const { return impl_->dir.path(); }

std::filesystem::path TableStore::resolve(std::string_view name) const { return impl_->dir.resolve(std::string(name)); }

std::size_t TableStore::rowBytesInMemory() const { return impl_->pool.held(); }

}  // namespace tables
