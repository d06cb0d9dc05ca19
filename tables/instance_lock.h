#pragma once
// The instance lock: the mark a run holds on its working directory, so that a second run there
// changes nothing. The directory itself is flocked where it can be opened; where some run may
// work in it without the right to open it, every run also locks the lock file kLockFile in it.

#include <filesystem>

#include "tables/file_io.h"
#include "tables/table_store.h"

namespace tables {

// The lock file, used where some user may write and search the directory but not read it (mode
// 0300, or an access ACL entry that grants that). Every user who may work in the directory may
// open it; the run that holds it removes it as it ends, and one a killed run left is locked and
// used as it stands by the next.
inline constexpr const char* kLockFile = ".lawcompare.lock";

namespace detail {

class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path dir) : dir_(std::move(dir)) {}
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Lets go; the lock file is removed first, while still held, where its name still holds it.
  ~InstanceLock();

  // See TableStore::claimWorkdir.
  TableStore::Mark take();

 private:
  std::filesystem::path dir_;
  base::Fd dirLock_;  // the directory, flocked where this run can open it
  base::Fd file_;     // kLockFile, flocked as well where some run cannot open the directory
  std::filesystem::path filePath_;  // its path, while it is held
};

}  // namespace detail
}  // namespace tables
