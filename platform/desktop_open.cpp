#include "platform/desktop_open.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tables/file_io.h"

extern char** environ;

namespace platform {

namespace {

// What the watcher writes into the pipe: the launcher's exit status, or one of these.
constexpr int kNotStarted = 127;
constexpr int kKilled = -1;

// The first executable regular file of that name in the absolute directories on PATH; empty
// when there is none. Relative entries are passed over: the working directory holds the user's
// files, not programs.
std::filesystem::path findOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// Closes the descriptors from `from` to `to`, both included.
void closeFrom(unsigned from, unsigned to, unsigned limit) {
  if (from > to) return;
  if (::close_range(from, to, 0) == 0) return;
  for (unsigned fd = from; fd <= to && fd < limit; ++fd) ::close(static_cast<int>(fd));
}

// The forked children run nothing but system calls that are safe after a fork in a program
// with threads; everything they need is made before it.
[[noreturn]] void watchLauncher(const char* launcher, char* const argv[], int report, unsigned limit) {
  // The watcher is a copy of us that lives as long as the launcher, which may be as long as the
  // viewer: it keeps none of our descriptors, so our locks and the directory's mark end with us.
  const auto keep = static_cast<unsigned>(report);
  if (keep > 3) closeFrom(3, keep - 1, limit);
  closeFrom(std::max(3u, keep + 1), ~0U, limit);
  // Our SIGCHLD handling, if any, is not the watcher's: it waits for its child itself.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &dfl, nullptr);
  int code = kNotStarted;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(launcher, argv, environ);
    ::_exit(kNotStarted);
  }
  if (pid > 0) {
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
  }
  // Nobody reads it once we are gone; the write then just fails.
  while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

}  // namespace

struct DesktopOpen::Watch {
  std::filesystem::path file;
  tables::Fd pipe;  // the read end
  std::unique_ptr<QSocketNotifier> notifier;
};

DesktopOpen::DesktopOpen(Answer answer, QObject* parent) : QObject(parent), answer_(std::move(answer)) {}

DesktopOpen::~DesktopOpen() = default;

void DesktopOpen::open(const std::filesystem::path& file) {
  auto owned = std::make_unique<Watch>();
  Watch* watch = owned.get();
  watch->file = file;
  watches_.push_back(std::move(owned));
  // Said from the event loop, as the launcher's answer would be.
  const auto notShown = [this, watch] { QTimer::singleShot(0, this, [this, watch] { answer(watch, false); }); };

  const std::filesystem::path launcher = findOnPath("xdg-open");
  int ends[2];
  if (launcher.empty() || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return notShown();
  watch->pipe = tables::Fd(ends[0]);
  tables::Fd report(ends[1]);
  const std::string& document = file.native();
  const long openMax = ::sysconf(_SC_OPEN_MAX);
  const unsigned limit = openMax > 0 ? static_cast<unsigned>(openMax) : 1024;
  char name[] = "xdg-open";
  char* const argv[] = {name, const_cast<char*>(document.c_str()), nullptr};

  // The first child only leaves our session and forks the watcher, so it is reaped at once and
  // the watcher, with the launcher under it, belongs to no process of ours.
  const pid_t first = ::fork();
  if (first == 0) {
    ::setsid();
    const pid_t watcher = ::fork();
    if (watcher == 0) watchLauncher(launcher.c_str(), argv, ends[1], limit);
    ::_exit(watcher > 0 ? 0 : 1);
  }
  report.reset();
  int status = 0;
  pid_t done = -1;
  if (first > 0)
    while ((done = ::waitpid(first, &status, 0)) < 0 && errno == EINTR) {
    }
  if (done != first || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return notShown();

  watch->notifier = std::make_unique<QSocketNotifier>(watch->pipe.get(), QSocketNotifier::Read);
  connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this, watch] { read(watch); });
}

void DesktopOpen::read(Watch* watch) {
  int code = 0;
  const ssize_t n = ::read(watch->pipe.get(), &code, sizeof code);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Ended by a signal, or the watcher gone without a word: whether anything
  // showed the document is not known, so nothing is said.
  const bool failed = n == static_cast<ssize_t>(sizeof code) && code != 0 && code != kKilled;
  answer(watch, !failed);
}

void DesktopOpen::answer(Watch* watch, bool shown) {
  const std::filesystem::path file = watch->file;
  // Not deleted from inside its own signal.
  if (watch->notifier) {
    watch->notifier->setEnabled(false);
    watch->notifier.release()->deleteLater();
  }
  std::erase_if(watches_, [watch](const auto& w) { return w.get() == watch; });
  if (answer_) answer_(file, shown);
}

}  // namespace platform
