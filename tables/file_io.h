#pragma once
// The file level under the table store, the report writer and the error log: descriptors that
// close themselves, whole reads and writes; the two kinds of lock other programs take; which
// names we may write through; and the one rule by which a file of the user's is replaced,
// through a temporary file in its directory.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "base/fd.h"

namespace tables {

// --- descriptors, reads and writes

// A directory listing (opendir) that closes itself on every way out, a thrown one included.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// errno, or EIO when the call that failed set none.
int osErr();

// Reads up to n bytes at off; returns the count read (short only at end of file), -1 on failure.
ssize_t preadFull(int fd, char* buf, std::size_t n, std::uint64_t off);
// Writes all n bytes at off, or fails with errno set.
bool pwriteFull(int fd, const char* buf, std::size_t n, std::uint64_t off);
// Writes all the bytes at the file offset (the end, for a file opened to append).
bool writeFull(int fd, std::string_view bytes);

// --- locks

enum class Lock { Taken, Busy, Failed };
// Both kinds of lock that other programs take: flock, and a record lock on the whole file held by
// the open file description, which classic POSIX record locks (lockf, fcntl) meet too.
Lock takeLock(int fd, bool exclusive);
// Whether the file is locked in either way through another open file description: another
// program's, or this process's own through another descriptor. Takes nothing.
bool heldElsewhere(int fd);

// --- names we write under

// Whether the name itself is a symbolic link (not followed).
bool isLink(const std::filesystem::path& p);
// A file we may write through its name: a regular file with no other name. A symbolic link, a
// second name (hard link) of another file, a FIFO or a device is not; writing through it would
// change what another name shows, or wait for ever.
bool isRegularFileWithOneName(const struct stat& st);
// Whether what stands under the name (not followed) is to be removed and made anew rather than
// written through: anything but a file of its own or a directory.
bool replaceRatherThanWrite(const std::filesystem::path& p);

// --- replacing a file of the user's: the reports and the editor's save

// Creates a named temporary file in target's directory (".<name>.<16 hex digits>"), exclusively
// and without following links, of `mode` less the umask; errno is set when it fails. The way
// FileReplacement takes where the file system has no unnamed temporary files (O_TMPFILE).
base::Fd createTemporary(const std::filesystem::path& target, std::filesystem::path& made, mode_t mode = 0600);

// A file with no name in `dir` (O_TMPFILE), of `mode` less the umask, that linkUnnamed can name
// later. Where the file system has none, or this process could not name it (no /proc), errno is
// EOPNOTSUPP.
base::Fd createUnnamed(const std::filesystem::path& dir, mode_t mode);
// Gives a file made with no name (O_TMPFILE) the name p, as linkat does: false with errno set,
// EEXIST where something stands under p already.
bool linkUnnamed(int fd, const std::filesystem::path& p);

// Puts new bytes under a name by one rule for every report and the editor's save.
//  - A file under the name that another program holds (either kind of lock), or that this process
//    may not write (its mode, an immutable or append-only attribute, a read-only mount), is not
//    replaced: begin() fails with the reason.
//  - Where the directory lets its names be replaced, the new version is written to a temporary
//    file in the same directory, locked against other writers, and renamed over the name once
//    whole and synced: the name holds the last whole version until then, and a second name of
//    the old file keeps its bytes. Where the file system allows, the temporary file has no name
//    until it is whole (O_TMPFILE) and gets one (".<name>.<16 hex digits>") just before the
//    rename, so a run killed while it writes leaves nothing behind, also where the directory
//    cannot be listed; elsewhere it is made under that name from the start.
//  - Over an old file, the temporary file is private (0600) until it carries exactly who may
//    read the old one: its owner, group, access ACL and mode. Where it cannot (the owner or group
//    is not ours to give, the ACL cannot be set or removed), it is dropped and the old file is
//    written in place, as below. A new name gets the mode any new file gets, and the directory's
//    default ACL.
//  - Where the directory refuses the rename (an append-only or immutable attribute, no right to
//    write in it, a sticky directory where neither it nor the file under the name is this
//    user's), the existing file is truncated and written in place, every write checked. Only then
//    can a failure leave a cut file; a file with a second name, or a link or any other kind of
//    file under the name, is not written through but refused.
// What the directory allows is learnt before anything is made there, also where the directory
// may not be opened or listed, so a refused rename never leaves a temporary file for good.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // 0, or the errno of the refusal. A replacement under way is abandoned first.
  int begin(const std::filesystem::path& target);
  // false with errno set when the bytes did not all land.
  bool write(std::string_view bytes);
  // Synced, closed and under the name, the directory synced after the rename; false with errno
  // set, the temporary file gone. `unsynced` tells a failure of the directory's sync alone: the
  // new version is under the name then, but a power cut may bring the old one back.
  bool commit(bool* unsynced = nullptr);
  // Lets go at once: the temporary file is removed; one written in place stays as it is.
  void abandon() noexcept;

  bool active() const { return static_cast<bool>(fd_); }
  bool inPlace() const { return active() && !unnamed_ && temporary_.empty(); }
  int fd() const { return fd_.get(); }

 private:
  base::Fd fd_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;  // the named temporary file; empty while unnamed or in place
  bool unnamed_ = false;             // an O_TMPFILE file, named only at commit
};

// The whole of `bytes` under the name by the rule above: 0, or the failed step's errno.
// `cut` tells whether a failure may have left the file in place cut short; `unsynced`, whether
// only the directory's sync failed, the new version being under the name.
int replaceFile(const std::filesystem::path& target, std::string_view bytes, bool* cut = nullptr,
                bool* unsynced = nullptr);

// Whether `entry` is a temporary file FileReplacement names for `name` (letter case aside in the
// name): ".Clawsect.prn.0123456789abcdef" for "Clawsect.prn".
bool isTemporaryFileOf(std::string_view entry, std::string_view name);
// Removes from `dir` the temporary files of any of `names` that no process holds locked: what a
// run that was killed while it wrote left there. Regular files only; links are left alone.
void removeLeftTemporaries(const std::filesystem::path& dir, std::span<const std::string_view> names);

}  // namespace tables
