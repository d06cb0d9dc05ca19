#include "shell/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tables/file_io.h"
#include "tables/workdir.h"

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

// The existing log whatever its letter case and whatever kind of file, by the store's choice
// among spellings.
std::optional<std::filesystem::path> findLog(const std::filesystem::path& workdir) {
  const std::vector<std::string> found = tables::spellingsOf(workdir, kErrorLogName);
  if (found.empty()) return std::nullopt;
  return workdir / found.front();
}

}  // namespace

void appendErrorLog(const std::filesystem::path& workdir, const base::FatalError& e, const engine::AppState& state,
                    const base::DateTime& now) {
  // Everything that takes memory is made before the file is touched: where memory runs out, the
  // log is left as it was.
  const std::string item = entry(e, state, now);
  const std::string headed = header() + item;
  const std::filesystem::path ours = workdir / kErrorLogName;
  bool made = false;
  off_t before = -1;  // the size of an existing log; -1 when unknown
  tables::Fd fd;
  std::optional<std::filesystem::path> existing = findLog(workdir);
  // Only a log of its own is appended to. A link, a second name of another file, a FIFO or a
  // device under the name is replaced by a log of our own: nothing is written through it, and
  // the failure path never waits on it.
  auto replaced = [&] { return tables::replaceRatherThanWrite(*existing) && ::unlink(existing->c_str()) == 0; };
  if (existing && replaced()) existing.reset();
  if (existing) {
    // Never a second log beside one we may not write: that one is the log.
    fd = tables::Fd(::open(existing->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (fd && ::fstat(fd.get(), &st) == 0 && tables::isRegularFileWithOneName(st)) {
      before = st.st_size;
    } else if (fd) {
      // Planted since it was looked at.
      fd.reset();
      if (replaced()) existing.reset();
    }
  }
  if (!existing) {
    // O_EXCL: only a file we made ourselves gets the header.
    fd = tables::Fd(::open(ours.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    made = true;
  }
  if (!fd) return;
  // Header and entry go in one write; a log left empty (by a disk that was full when it was made)
  // gets its header first. What a failed write left behind is taken back, so the log never lacks
  // its header nor holds half an entry.
  if (!tables::writeFull(fd.get(), made || before == 0 ? headed : item)) {
    const bool undone = made ? ::unlink(ours.c_str()) == 0 : before >= 0 && ::ftruncate(fd.get(), before) == 0;
    (void)undone;  // when even that fails nothing more can be done; the failure path goes on
  }
}

std::string programErrorText(const base::FatalError& e) {
  std::string s = e.message() + "\n";
  for (const auto& f : e.calledFrom()) s += "\n" + calledFrom(f);
  return s;
}

}  // namespace shell
