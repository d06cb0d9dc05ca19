#include "platform/desktop_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/fd.h"

// glibc 2.36 declares these without C linkage for C++; <fcntl.h>, which it includes, is in already.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace platform {

namespace {

// xdg-open's status where it found no application for the document ("no method available").
constexpr int kNoApplication = 3;

// The system's default search path, which execvp uses when PATH is unset.
std::string defaultPath() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return {};
  std::string path(size, '\0');
  if (::confstr(_CS_PATH, path.data(), size) != size) return {};
  path.pop_back();  // the terminating null
  return path;
}

// The first executable regular file of that name in the absolute directories on PATH, or on the
// default path when PATH is unset; empty when there is none. Relative entries are passed over:
// the working directory holds the user's files, not programs.
std::filesystem::path findOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  const std::string fallback = path ? std::string() : defaultPath();
  std::string_view rest = path ? std::string_view(path) : std::string_view(fallback);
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

// With SIGCHLD ignored (passed on across exec by some launchers and shells) or SA_NOCLDWAIT, the
// kernel reaps our children and their status is lost; nothing of ours relies on either.
void keepChildStatus() {
  struct sigaction now {};
  if (::sigaction(SIGCHLD, nullptr, &now) != 0) return;
  if (now.sa_handler == SIG_IGN) {
    now.sa_handler = SIG_DFL;
    now.sa_flags = 0;
  } else if (now.sa_flags & SA_NOCLDWAIT) {
    now.sa_flags &= ~SA_NOCLDWAIT;
  } else {
    return;
  }
  ::sigaction(SIGCHLD, &now, nullptr);
}

// Starts the launcher on the document in a session of its own, with every signal at its default
// and none blocked (we ignore SIGXFSZ for our own writes, the viewer should not), and with only
// the standard descriptors: our lock file and the directory's mark end with us, not with the
// viewer. Gives the error, or 0 with the pid.
int spawnLauncher(const std::filesystem::path& launcher, const std::filesystem::path& document, pid_t& pid) {
  posix_spawnattr_t attr;
  if (const int error = ::posix_spawnattr_init(&attr); error != 0) return error;
  posix_spawn_file_actions_t actions;
  if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
    ::posix_spawnattr_destroy(&attr);
    return error;
  }
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  int error = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (error == 0) error = ::posix_spawnattr_setsigmask(&attr, &none);
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (error == 0) {
    char name[] = "xdg-open";
    char* const argv[] = {name, const_cast<char*>(document.c_str()), nullptr};
    error = ::posix_spawn(&pid, launcher.c_str(), &actions, &attr, argv, environ);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  return error;
}

}  // namespace

struct DesktopOpen::Watch {
  std::filesystem::path file;
  base::Fd pidfd;  // the launcher's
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
  const auto later = [this, watch](bool shown) {
    QTimer::singleShot(0, this, [this, watch, shown] { answer(watch, shown); });
  };

  const std::filesystem::path launcher = findOnPath("xdg-open");
  if (launcher.empty()) return later(false);
  keepChildStatus();
  pid_t pid = -1;
  if (spawnLauncher(launcher, file, pid) != 0) return later(false);
  // The pidfd becomes readable when the launcher ends. Without one its end cannot be learnt,
  // and it is reaped only when we are gone.
  const int pidfd = ::pidfd_open(pid, 0);
  if (pidfd < 0) return later(true);
  watch->pidfd = base::Fd(pidfd);
  watch->notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
  connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this, watch] { ended(watch); });
}

void DesktopOpen::ended(Watch* watch) {
  siginfo_t info {};
  const int done = ::waitid(P_PIDFD, static_cast<id_t>(watch->pidfd.get()), &info, WEXITED | WNOHANG);
  if (done == 0 && info.si_pid == 0) return;  // not ended yet
  if (done != 0 && errno == EINTR) return;
  // Reaped by someone else, ended by a signal or any status but 3: whether a viewer showed the
  // document is not known, so nothing is said.
  const bool noApplication = done == 0 && info.si_code == CLD_EXITED && info.si_status == kNoApplication;
  answer(watch, !noApplication);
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
