#pragma once
// The dBase III table store: one current table slot over files in the working directory.
//
// Operations keep their upper-case names; a fatal failure is thrown as base::FatalError,
// a sharing violation (a lock held by another process, by flock or a record lock) is quiet.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/failure.h"

namespace tables {

struct FieldDef {
  std::string name;  // stored without surrounding blanks, cut to 10, in upper case
  char type = 'C';   // 'C', or 'N', 'D', 'L' brought along from other programs' tables
  int width = 0;
  int decimals = 0;  // numeric fields only
};

namespace detail {
struct Layout;
}

// A row as a condition sees it, over the row's bytes; valid while the condition runs. Fields
// are read by name, letter case ignored.
class RowView {
 public:
  RowView(const detail::Layout& layout, const char* row) : layout_(layout), row_(row) {}
  // The padded value; a missing field is the fatal "Variable does not exist".
  std::string field(std::string_view name) const;
  // The same value without a copy; conditions that run over every row use it to stay free of
  // allocations.
  std::string_view fieldView(std::string_view name) const;
  bool deleted() const;

 private:
  const detail::Layout& layout_;
  const char* row_;
};
using Condition = std::function<bool(const RowView&)>;

class TableStore {
 public:
  // rowBytesHeld: how much of their rows the open and kept tables together keep in memory
  // after reading them; beyond it, reading a table again reads part of it from the file again.
  TableStore(std::filesystem::path workdir, const base::Clock& clock, std::size_t rowBytesHeld = defaultRowBytesHeld());
  // 16 MiB, whatever the machine.
  static std::size_t defaultRowBytesHeld();
  ~TableStore();  // closes the slot as CLOSEALLTABLES does; never throws
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  // A table that leaves the slot stays open and locked, out of sight and with the rows it has
  // read, while the slot keeps switching between a few tables; any other file work,
  // CLOSEALLTABLES, the start of another procedure and the end of the store let it go.
  void USETABLE(std::string_view name);
  void MAKETABLE(std::string_view name, const std::vector<FieldDef>& fields);
  void COPYSTRUCTURE(std::string_view name);
  void COPYTABLE(std::string_view name);
  void APPENDROW();
  std::string READFIELD(std::string_view field) const;
  void WRITEFIELD(std::string_view field, std::string_view value);
  void GOTOROW(std::int64_t n);
  void GOTOFIRSTROW();
  void SKIPROW();
  bool ATTABLEEND() const;
  std::int64_t ROWNUMBER() const;
  std::int64_t ROWCOUNT() const;
  void LOCATEROW(Condition condition, bool fromCurrent = false);
  void CONTINUELOCATE();
  bool ROWFOUND() const;
  void DELETEROW();
  void DELETEROWS(Condition condition);
  void DELETEROWS(std::int64_t count);
  void PACKTABLE();
  void EMPTYTABLE();
  void APPENDFROMTABLE(std::string_view name, Condition condition = {});
  void IMPORTTEXTLINES(std::string_view name);
  void CLOSEALLTABLES();
  bool FILEPRESENT(std::string_view name) const;
  // A file that another program, or this store's slot, holds locked is in use: it is passed over.
  bool ERASEFILE(std::string_view name);

  // A new procedure begins (an event of a window, or the start of the run): the user, and other
  // programs with them, may have changed any file since the last one. The tables kept out of
  // the slot are let go, so the next open of each reads the file that stands under its name
  // now; the table in the slot reads its file again as it now stands (layout, row count and
  // rows; the current row stays, or becomes the end position when the rows no longer reach
  // it), and is let go rather than kept once it leaves the slot.
  void beginProcedure();

  // Marks the working directory as in use by this store until the store ends (the process
  // ending lets go of it too), also where the directory can be entered and written but not
  // listed; only another store's mark keeps it out. Creates nothing in a directory that every
  // user who may write in it may also read (mode and access ACL as they stand at the claim);
  // elsewhere the lock file kLockFile (instance_lock.h), removed as the store ends.
  enum class Mark {
    Held,              // this store holds it now
    HeldElsewhere,     // another store or process holds it
    NoLocks,           // the directory's file system locks no files
    LockFileUnusable,  // what stands under the lock file's name cannot be opened or locked
    Unavailable,       // it cannot be taken for another reason
  };
  Mark claimWorkdir();

  // The deletion mark of the current row (no at the end position or with the slot empty).
  bool ROWDELETED() const;
  bool isOpen() const;
  // Fields of the open table in descriptor order; empty with the slot empty.
  std::vector<FieldDef> fields() const;
  const std::filesystem::path& workdir() const;
  // The path a name stands for in the working directory: an existing file matched without
  // regard to letter case, else the name as given. No extension is added.
  std::filesystem::path resolve(std::string_view name) const;
  // The bytes the rows of the open and kept tables take in memory now.
  std::size_t rowBytesInMemory() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tables
