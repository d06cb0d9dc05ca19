#pragma once
// The working directory as the store meets it: names resolved without regard to letter case,
// files found, opened, created and locked there; it holds the directory's instance lock
// (instance_lock.h). The tables kept out of the slot, and the slot itself, are the store's
// (table_store.cpp).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tables/file_io.h"
#include "tables/instance_lock.h"
#include "tables/table_store.h"

namespace tables {

// name with ext (".dbf", ".txt") added when its last path component holds no dot. A dot
// anywhere in it is an extension, a leading one too: ".x" stays ".x", "a." stays "a.".
std::string withExtension(std::string_view name, std::string_view ext);

// The entries of dir (of any kind) whose name equals `name`, letter case ignored: the exact
// spelling first, then the others in byte order, so that the choice among them never depends
// on directory order. Empty when there is none or dir cannot be read.
std::vector<std::string> spellingsOf(const std::filesystem::path& dir, std::string_view name);

// Why every write to a table opened for writing is refused, from what its descriptor shows (st)
// and whether it was opened through a symbolic link: ELOOP for a link, EMLINK for a file that has
// another name too (a hard link) or is not a regular file, 0 for a file of its own. Each open and
// each re-read of a table asks again: the file may have been given another name since.
int writeRefusal(const struct stat& st, bool linked);

namespace detail {

// Names are relative to the directory and may hold a folder part ("sub/t.dbf"); only the last
// component is matched without regard to letter case.
class Workdir {
 public:
  explicit Workdir(std::filesystem::path dir) : dir_(std::move(dir)), mark_(dir_) {}

  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path full(const std::string& rel) const { return dir_ / rel; }

  // Name of the existing regular file rel stands for, letter case ignored; nullopt when none.
  std::optional<std::string> findFile(const std::string& rel) const;
  // The path rel stands for: an existing file matched without regard to letter case, else rel.
  std::filesystem::path resolve(const std::string& rel) const;

  struct Opened {
    base::Fd fd;
    std::uint64_t size = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    bool linked = false;  // opened through a symbolic link, read-only
    // Opened for writing through a name that is not the file's own (a symbolic link, or one of
    // several names of a file): every write is refused with this errno. 0 otherwise.
    int writeRefused = 0;
  };
  // Opens the regular file rel (with extension) stands for, letter case ignored, not yet
  // locked; foundName takes its spelling. A failure is the fatal open error. The remembered or
  // given spelling is tried first, so a reopen costs no directory scan. What was opened for
  // writing is looked at on its descriptor, at every open: the name may have been made another
  // file's since the store made it.
  Opened open(const std::string& rel, bool readOnly, std::string& foundName);
  // Locks what open() opened, shared when read-only or linked; false when another process
  // holds it.
  bool lock(const Opened& o, bool readOnly, const std::string& name);

  // Creates rel anew, replacing every file whose name differs from it only in letter case,
  // and returns it open and locked. A file held elsewhere cannot be replaced.
  base::Fd create(const std::string& rel);

  // Erases the file name stands for unless another holder has it locked (the store lets go of
  // its own first); true when erased. name is not empty.
  bool erase(std::string_view name);

  // See TableStore::claimWorkdir.
  TableStore::Mark claim() { return mark_.take(); }

 private:
  // Every entry of rel's directory whose name equals rel's base name, letter case ignored, in
  // spellingsOf's order; each with rel's folder part.
  std::vector<std::string> matches(const std::string& rel) const;

  std::filesystem::path dir_;
  // Lower-cased relative name -> the name found on disk; a hit is checked by using it.
  mutable std::unordered_map<std::string, std::string> names_;
  InstanceLock mark_;  // held from claim() until the store ends
};

}  // namespace detail
}  // namespace tables
