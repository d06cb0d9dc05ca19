#pragma once
// A store in a fresh directory, and a builder for dBase files as other programs write them.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/table_store.h"
#include "base/text.h"
#include "tests/support/temp_dir.h"

namespace tabletest {

inline constexpr base::DateTime kChristmas{2025, 12, 25, 10, 0, 0};

// The failure a call throws; fails the test when it throws none.
template <class F>
base::FatalError failureOf(F&& f) {
  try {
    f();
  } catch (const base::FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no failure";
  return base::FatalError("", 0, "none");
}

// The ways another program may hold a file: flock, open-file-description record locks (most
// Linux programs lock that way, LibreOffice among them) and classic POSIX record locks.
enum class Hold { FlockExclusive, FlockShared, OfdWrite, OfdRead, PosixWrite, PosixRead };

inline bool exclusive(Hold h) { return h == Hold::FlockExclusive || h == Hold::OfdWrite || h == Hold::PosixWrite; }

inline const char* holdName(Hold h) {
  switch (h) {
    case Hold::FlockExclusive: return "flock exclusive";
    case Hold::FlockShared: return "flock shared";
    case Hold::OfdWrite: return "OFD write lock";
    case Hold::OfdRead: return "OFD read lock";
    case Hold::PosixWrite: return "POSIX write lock";
    case Hold::PosixRead: return "POSIX read lock";
  }
  return "?";
}

inline struct flock wholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fl;
}

// Takes a lock of that kind through fd; true when it was had.
inline bool lockThrough(int fd, Hold how) {
  switch (how) {
    case Hold::FlockExclusive:
    case Hold::FlockShared:
      return ::flock(fd, (how == Hold::FlockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    case Hold::OfdWrite:
    case Hold::OfdRead: {
      struct flock fl = wholeFile(how == Hold::OfdWrite ? F_WRLCK : F_RDLCK);
      return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    }
    case Hold::PosixWrite:
    case Hold::PosixRead: {
      struct flock fl = wholeFile(how == Hold::PosixWrite ? F_WRLCK : F_RDLCK);
      return ::fcntl(fd, F_SETLK, &fl) == 0;
    }
  }
  return false;
}

// A lock held elsewhere for the holder's lifetime. flock and OFD locks are taken through an open
// file description of our own, which conflicts with the store's as another process's would, or
// by a child process when asked; POSIX locks always by a child process, since a process's own
// record locks vanish as soon as it closes any descriptor of the file (as the store does).
class HeldElsewhere {
 public:
  HeldElsewhere(const std::filesystem::path& p, Hold how, bool byAnotherProcess = false) {
    if (byAnotherProcess || how == Hold::PosixWrite || how == Hold::PosixRead) {
      holdInChild(p, how);
      return;
    }
    fd_ = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << p;
    EXPECT_TRUE(lockThrough(fd_, how)) << holdName(how) << " on " << p;
  }
  ~HeldElsewhere() {
    if (fd_ >= 0) ::close(fd_);
    if (child_ > 0) {
      ::close(release_);  // the child sees end of file and leaves
      int status = 0;
      ::waitpid(child_, &status, 0);
    }
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

 private:
  void holdInChild(const std::filesystem::path& p, Hold how) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int fd = ::open(p.c_str(), O_RDWR);
      char ok = fd >= 0 && lockThrough(fd, how) ? 1 : 0;
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, 1) << holdName(how) << " by another process on " << p;
  }

  int fd_ = -1;
  pid_t child_ = -1;
  int release_ = -1;
};

// Runs f in a child process and waits for it to end: another program at work meanwhile.
template <class F>
void inAnotherProcess(F&& f) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      f();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
}

// Whether another program could now take a lock of that kind on the file.
inline bool lockableElsewhere(const std::filesystem::path& p, Hold how) {
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0) << p;
  bool ok = false;
  switch (how) {
    case Hold::FlockExclusive:
    case Hold::FlockShared:
      ok = ::flock(fd, (how == Hold::FlockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
      break;
    case Hold::OfdWrite:
    case Hold::OfdRead:
    case Hold::PosixWrite:
    case Hold::PosixRead: {
      // Asking takes nothing, so this process's descriptors stay out of it.
      const bool write = how == Hold::OfdWrite || how == Hold::PosixWrite;
      struct flock fl = wholeFile(write ? F_WRLCK : F_RDLCK);
      const bool ofd = how == Hold::OfdWrite || how == Hold::OfdRead;
      EXPECT_EQ(::fcntl(fd, ofd ? F_OFD_GETLK : F_GETLK, &fl), 0);
      ok = fl.l_type == F_UNLCK;
      break;
    }
  }
  ::close(fd);
  return ok;
}

inline constexpr Hold kAllHolds[] = {Hold::FlockExclusive, Hold::FlockShared, Hold::OfdWrite,
                                     Hold::OfdRead,        Hold::PosixWrite,  Hold::PosixRead};

class StoreTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  base::FixedClock clock{kChristmas};
  tables::TableStore store{dir.path(), clock};

  std::string bytes(const std::string& name) const { return testsupport::readBytes(dir / name); }
  void put(const std::string& name, const std::string& b) const { testsupport::writeBytes(dir / name, b); }
};

// One descriptor as it stands in a file: width low byte, then byte 17.
struct RawField {
  std::string name;
  char type = 'C';
  unsigned char lo = 0;
  unsigned char hi = 0;
};

struct DbfSpec {
  std::vector<RawField> fields;
  std::vector<std::string> rows;  // each with its deletion mark first
  unsigned char byte0 = 0x03;
  int terminator = 2;             // 2: 0x0D 0x00, 1: 0x0D alone
  long claimedRows = -1;          // header bytes 4-7; -1: the true count
  bool endMark = true;
  std::string date = "\x7E\x0C\x0F";  // 15 December 2026, as a foreign writer left it
};

inline std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

inline std::string descriptor(const RawField& f) {
  std::string d = f.name;
  d.resize(11, '\0');
  d += f.type;
  d += std::string(4, '\0');
  d += static_cast<char>(f.lo);
  d += static_cast<char>(f.hi);
  d += std::string(14, '\0');
  return d;
}

inline std::string dbf(const DbfSpec& s) {
  unsigned rowLen = 1;
  for (const auto& f : s.fields) {
    if (f.type == 'C') rowLen += f.lo + 256u * f.hi;
    else if (f.type == 'D') rowLen += 8;
    else if (f.type == 'L') rowLen += 1;
    else rowLen += f.lo;
  }
  unsigned headerLen = 32 + 32 * static_cast<unsigned>(s.fields.size()) + static_cast<unsigned>(s.terminator);
  std::string b(1, static_cast<char>(s.byte0));
  b += s.date;
  b += le32(s.claimedRows < 0 ? s.rows.size() : static_cast<unsigned long>(s.claimedRows));
  b += le16(headerLen) + le16(rowLen) + std::string(20, '\0');
  for (const auto& f : s.fields) b += descriptor(f);
  b += '\x0D';
  if (s.terminator == 2) b += '\0';
  for (const auto& r : s.rows) b += r;
  if (s.endMark) b += '\x1A';
  return b;
}

// A law table as other programs write it: SYMPTOMS C(w), ORGAN C(5), header ending in 0x0D alone.
inline DbfSpec lawTable(const std::vector<std::string>& lines, unsigned char w = 10) {
  DbfSpec s;
  s.fields = {{"SYMPTOMS", 'C', w, 0}, {"ORGAN", 'C', 5, 0}};
  s.terminator = 1;
  for (const auto& l : lines) {
    std::string row = " " + l;
    row.resize(1 + w, ' ');
    s.rows.push_back(row + "Act  ");
  }
  return s;
}

inline std::string pad(const std::string& s, std::size_t w) {
  std::string r = s.substr(0, w);
  r.resize(w, ' ');
  return r;
}

}  // namespace tabletest
