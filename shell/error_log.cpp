#include "shell/error_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/fd.h"
#include "tables/file_io.h"

namespace shell {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string header() {
  std::string h;
  h += "<HTML><HEAD><TITLE>Errorlog File</TITLE></HEAD>";
  h += "<style> body{ font-family: sans-serif;background-color: #ffffff;font-size: 75%;color: #000000;}"
       "h1{font-family: sans-serif;font-size: 150%;color: #0000cc;font-weight: bold;background-color: "
       "#f0f0f0;}.updated{font-family: sans-serif;color: #cc0000;font-size: 110%;}.normaltext{font-family: "
       "sans-serif;font-size: 100%;color: #000000;font-weight: normal;text-transform: none;text-decoration: "
       "none;}</style>";
  h += "<BODY>";
  h += kCrLf;
  h += "<H1 Align=Center>Errorlog File</H1><BR>";
  h += kCrLf;
  h += "<HR>";
  h += kCrLf;
  return h;
}

std::string calledFrom(const base::CallFrame& f) {
  return "Called from " + f.procedure + "(" + std::to_string(f.line) + ")";
}

std::string entry(const base::FatalError& e, const engine::AppState& state, const base::DateTime& now) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour % 100, now.minute % 100, now.second % 100);
  std::string s = "<p class=\"updated\">Date:" + state.formatDate(now) + "  Time: " + time + "<BR>" + kCrLf;
  s += e.message() + "</p><BR>" + kCrLf;
  for (const auto& f : e.calledFrom()) s += calledFrom(f) + kCrLf + "<BR>" + kCrLf;
  s += "<HR>";
  s += kCrLf;
  return s;
}

enum class Log { Open, Absent, Refused };

// What stood under the name is removed: Absent once it is gone.
Log removed(int dir, const char* name) {
  return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT ? Log::Absent : Log::Refused;
}

// Opens the log under `name` in dir to append to it. Only a log of its own is appended to: a
// link, a second name of another file, a FIFO or a device under the name is removed, so that
// nothing is written through it and the failure path never waits on it. Refused: something
// stands there that may not be written or removed, and that is the log (never a second one
// beside it).
Log openLog(int dir, const char* name, base::Fd& fd, off_t& size) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Log::Absent : Log::Refused;
  if (!S_ISDIR(st.st_mode) && !tables::isRegularFileWithOneName(st)) return removed(dir, name);
  fd = base::Fd(::openat(dir, name, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT) return Log::Absent;
    // Planted since it was looked at: a link, or a FIFO that nobody reads.
    if (errno == ELOOP || errno == ENXIO) return removed(dir, name);
    return Log::Refused;
  }
  if (::fstat(fd.get(), &st) != 0) {
    fd.reset();
    return Log::Refused;
  }
  if (!tables::isRegularFileWithOneName(st)) {
    fd.reset();  // planted since it was looked at
    return removed(dir, name);
  }
  size = st.st_size;
  return Log::Open;
}

// Another spelling of the log's name in the directory, letter case ignored: the first in byte
// order, as the store chooses among spellings. False when there is none or the directory cannot
// be listed. Takes no memory beyond the listing's own.
bool otherSpelling(const std::filesystem::path& workdir, char (&found)[NAME_MAX + 1]) {
  const tables::DirStream d(::opendir(workdir.c_str()));
  if (!d) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view n(e->d_name);
    if (n == kErrorLogName || !text::equalNoCase(n, kErrorLogName)) continue;
    if (any && std::strcmp(e->d_name, found) >= 0) continue;
    std::memcpy(found, e->d_name, n.size() + 1);
    any = true;
  }
  return any;
}

}  // namespace

void appendErrorLog(const std::filesystem::path& workdir, const base::FatalError& e, const engine::AppState& state,
                    const base::DateTime& now) {
  // Everything that takes memory is made before the file is touched: where memory runs out, the
  // log is left as it was; once the entry is made, nothing more is needed to write it.
  const std::string item = entry(e, state, now);
  const std::string headed = header() + item;
  const base::Fd dir(::open(workdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return;
  // The log under its own spelling first, which needs no listing (a directory of mode 0300 has
  // none); another spelling only where that is absent. A log another run made meanwhile is
  // appended to, as one found at once: a few rounds at most.
  base::Fd fd;
  bool made = false;
  off_t before = 0;  // the size of an existing log
  for (int round = 0; round < 4 && !fd; ++round) {
    Log found = openLog(dir.get(), kErrorLogName, fd, before);
    char other[NAME_MAX + 1];
    if (found == Log::Absent && otherSpelling(workdir, other)) found = openLog(dir.get(), other, fd, before);
    if (found == Log::Refused) return;
    if (found == Log::Open) break;
    // O_EXCL: only a file we made ourselves gets the header.
    fd = base::Fd(::openat(dir.get(), kErrorLogName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd)
      made = true;
    else if (errno != EEXIST)
      return;
  }
  if (!fd) return;
  // Header and entry go in one write; a log left empty (by a disk that was full when it was made)
  // gets its header first. What a failed write left behind is taken back, so the log never lacks
  // its header nor holds half an entry.
  if (!tables::writeFull(fd.get(), made || before == 0 ? headed : item)) {
    const bool undone = made ? ::unlinkat(dir.get(), kErrorLogName, 0) == 0 : ::ftruncate(fd.get(), before) == 0;
    (void)undone;  // when even that fails nothing more can be done; the failure path goes on
  }
}

std::string programErrorText(const base::FatalError& e) {
  std::string s = e.message() + "\n";
  for (const auto& f : e.calledFrom()) s += "\n" + calledFrom(f);
  return s;
}

}  // namespace shell
