#include "tables/workdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/failure.h"
#include "base/text.h"

namespace tables {

std::string withExtension(std::string_view name, std::string_view ext) {
  std::string n(name);
  std::size_t slash = n.find_last_of('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (n.find('.', base) == std::string::npos) n += ext;
  return n;
}

std::vector<std::string> spellingsOf(const std::filesystem::path& dir, std::string_view name) {
  std::vector<std::string> out;
  {
    const DirStream d(::opendir(dir.c_str()));
    if (!d) return out;
    while (const dirent* e = ::readdir(d.get())) {
      std::string_view n(e->d_name);
      if (text::equalNoCase(n, name)) out.emplace_back(n);
    }
  }
  std::sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  return out;
}

int writeRefusal(const struct stat& st, bool linked) {
  if (linked) return ELOOP;
  return isRegularFileWithOneName(st) ? 0 : EMLINK;
}

namespace detail {

namespace {

bool isRegular(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> Workdir::matches(const std::string& rel) const {
  std::size_t slash = rel.find_last_of('/');
  std::string dirPart = slash == std::string::npos ? "" : rel.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
  std::vector<std::string> out = spellingsOf(dir_ / (dirPart.empty() ? "." : dirPart), base);
  for (std::string& m : out) m.insert(0, dirPart);
  return out;
}

std::optional<std::string> Workdir::findFile(const std::string& rel) const {
  const std::string key = text::lower(rel);
  auto it = names_.find(key);
  const std::string first = it != names_.end() ? it->second : rel;
  if (isRegular(full(first))) return first;
  for (const auto& m : matches(rel)) {
    if (m != first && isRegular(full(m))) {
      names_[key] = m;
      return m;
    }
  }
  names_.erase(key);
  return std::nullopt;
}

std::filesystem::path Workdir::resolve(const std::string& rel) const {
  std::optional<std::string> f = findFile(rel);
  return full(f ? *f : rel);
}

Workdir::Opened Workdir::open(const std::string& rel, bool readOnly, std::string& foundName) {
  // A table is written only through a name that is its own file. A link (a law table kept
  // elsewhere) is opened read-only and shared; a file that has another name too (a hard-link
  // backup of a law table, or a law table linked under a working table's name) opens as ever.
  // Both read as ever, and the store refuses every write to them before a byte lands.
  bool linked = false;
  auto openName = [&](const std::string& n) {
    const int flags = O_CLOEXEC | O_NONBLOCK;
    if (readOnly) return base::Fd(::open(full(n).c_str(), O_RDONLY | flags));
    base::Fd f(::open(full(n).c_str(), O_RDWR | O_NOFOLLOW | flags));
    if (!f && errno == ELOOP && isLink(full(n))) {
      f = base::Fd(::open(full(n).c_str(), O_RDONLY | flags));
      linked = static_cast<bool>(f);
    }
    return f;
  };
  const std::string key = text::lower(rel);
  auto it = names_.find(key);
  std::string name = it != names_.end() ? it->second : rel;
  base::Fd fd = openName(name);
  if (!fd && errno == ENOENT) {
    // A file under another spelling that refuses us reports its own reason, not ENOENT.
    int err = ENOENT;
    for (const auto& m : matches(rel)) {
      if (m == name) continue;
      base::Fd other = openName(m);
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
    names_.erase(key);
    throw base::failures::openError(name, err);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw base::failures::openError(name, osErr());
  if (!S_ISREG(st.st_mode)) throw base::failures::openError(name, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // The reason a write is refused with says what stands under the name.
  const int writeRefused = readOnly ? 0 : writeRefusal(st, linked);
  names_[key] = name;
  foundName = name;
  return Opened{std::move(fd), static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino, linked, writeRefused};
}

bool Workdir::lock(const Opened& o, bool readOnly, const std::string& name) {
  switch (takeLock(o.fd.get(), !readOnly && !o.linked)) {
    case Lock::Taken: return true;
    case Lock::Busy: return false;
    case Lock::Failed: throw base::failures::openError(name, osErr());
  }
  return false;
}

base::Fd Workdir::create(const std::string& rel) {
  for (const auto& m : matches(rel)) {
    // A link, a second name of another file (a law table's), a FIFO or a device under the name
    // is replaced, never written through: the new table is our own file, the other name keeps
    // its bytes.
    if (replaceRatherThanWrite(full(m))) {
      if (::unlink(full(m).c_str()) != 0) throw base::failures::createError(m, osErr());
      continue;
    }
    struct stat st;
    if (::lstat(full(m).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    base::Fd old(::open(full(m).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!old) {
      if (m != rel) continue;
      break;  // the open for writing below reports it
    }
    if (heldElsewhere(old.get())) throw base::failures::createError(m, EWOULDBLOCK);
    if (m != rel && ::unlink(full(m).c_str()) != 0) throw base::failures::createError(m, osErr());
  }
  base::Fd fd(::open(full(rel).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!fd) throw base::failures::createError(rel, osErr());
  // A second name planted since it was looked at is made anew all the same, before anything is cut.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw base::failures::createError(rel, osErr());
  if (!isRegularFileWithOneName(st)) {
    fd.reset();
    if (::unlink(full(rel).c_str()) != 0) throw base::failures::createError(rel, osErr());
    fd = base::Fd(::open(full(rel).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) throw base::failures::createError(rel, osErr());
  }
  Lock lk = takeLock(fd.get(), true);
  if (lk == Lock::Busy) throw base::failures::createError(rel, EWOULDBLOCK);
  if (lk == Lock::Failed) throw base::failures::createError(rel, osErr());
  if (::ftruncate(fd.get(), 0) != 0) throw base::failures::createError(rel, osErr());
  names_[text::lower(rel)] = rel;
  return fd;
}

bool Workdir::erase(std::string_view name) {
  std::optional<std::string> f = findFile(std::string(name));
  if (!f) return false;
  // Unlinking ignores locks; a file someone holds is in use, and stays.
  {
    base::Fd probe(::open(full(*f).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (probe && heldElsewhere(probe.get())) return false;
  }
  names_.erase(text::lower(std::string(name)));
  return ::unlink(full(*f).c_str()) == 0;
}

}  // namespace detail
}  // namespace tables
