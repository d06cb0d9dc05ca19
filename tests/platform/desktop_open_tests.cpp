// The desktop's open action with stand-in launchers named xdg-open: the document is handed over
// by its absolute path, only a launcher that finds no application for it gets a box of our own,
// the launcher starts clean of what this process ignores, blocks and holds open, and the viewer
// a launcher starts lives on without us.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "platform/qt_window_system.h"
#include "tables/table_store.h"
#include "tests/support/env_scope.h"
#include "tests/support/qt_app.h"
#include "tests/support/stand_in_programs.h"

// The system's default search path (confstr's _CS_PATH), while a test sets one of its own.
namespace {
std::string defaultPath;
}  // namespace

extern "C" size_t confstr(int name, char* buf, size_t len) noexcept {
  if (name != _CS_PATH || defaultPath.empty())
    return reinterpret_cast<size_t (*)(int, char*, size_t)>(::dlsym(RTLD_NEXT, "confstr"))(name, buf, len);
  if (buf && len > 0) {
    const std::size_t n = std::min(len - 1, defaultPath.size());
    std::memcpy(buf, defaultPath.data(), n);
    buf[n] = '\0';
  }
  return defaultPath.size() + 1;
}

namespace {

using testsupport::StandInPrograms;

// Long enough for a shell script to start on a loaded machine; only ever waited out on failure.
constexpr int kBound = 20000;

std::unique_ptr<platform::QtWindowSystem> desktopWindows() {
  testsupport::qtApp();
  return std::make_unique<platform::QtWindowSystem>([](const std::string& name) { return std::filesystem::path(name); });
}

struct Box {
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool modal = true;
};

// Records each box the window system shows and dismisses it.
void dismissBoxes(platform::QtWindowSystem& windows, std::vector<Box>& boxes) {
  QObject::connect(&windows, &platform::QtWindowSystem::messageShown, [&boxes](QMessageBox* box, const QString& text) {
    boxes.push_back({text, box->windowTitle(), box->icon(), box->isModal()});
    box->button(QMessageBox::Ok)->click();
  });
}

// A working directory holding the document, stand-in programs on PATH and the window system,
// every box it shows recorded and dismissed.
struct DesktopRig {
  explicit DesktopRig(StandInPrograms::Path path = StandInPrograms::Path::First) : programs(path) {
    testsupport::writeBytes(document, "%PDF-1.4\n");
    dismissBoxes(*windows, boxes);
  }
  testsupport::TempDir work;
  const std::filesystem::path document = work / "highkey.pdf";
  StandInPrograms programs;
  std::unique_ptr<platform::QtWindowSystem> windows = desktopWindows();
  std::vector<Box> boxes;
};

TEST(DesktopOpen, NoApplicationToShowTheDocumentGetsABoxOfItsOwn) {
  struct Case {
    const char* what;
    StandInPrograms::Path path;
    const char* launcher;  // null: none on PATH at all
    bool starts = true;    // false: the launcher's file, as it stands, cannot be run
  } cases[] = {
      {"launcher finds no application", StandInPrograms::Path::First, "printf '%s' \"$*\" > \"$0.args\"\nexit 3\n"},
      {"no launcher", StandInPrograms::Path::Only, nullptr},
      {"launcher cannot be started", StandInPrograms::Path::Only, "#!/no/such/interpreter\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopRig rig(c.path);
    std::filesystem::path launcher;
    if (c.launcher && c.starts) launcher = rig.programs.add("xdg-open", c.launcher);
    if (c.launcher && !c.starts) {
      testsupport::writeBytes(rig.programs.dir() / "xdg-open", c.launcher);
      ::chmod((rig.programs.dir() / "xdg-open").c_str(), 0755);
    }

    rig.windows->openDocument(rig.document);
    EXPECT_TRUE(rig.boxes.empty()) << "the answer comes later, not from inside the call";
    QSignalSpy answered(rig.windows.get(), &platform::QtWindowSystem::messageShown);
    ASSERT_TRUE(answered.wait(kBound));
    ASSERT_EQ(rig.boxes.size(), 1u);
    const Box& box = rig.boxes[0];
    EXPECT_EQ(box.text, "No application on this computer opens PDF documents, so highkey.pdf cannot be shown.");
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_FALSE(box.modal) << "the desktop's box holds none of our windows";
    if (!launcher.empty()) {
      EXPECT_EQ(testsupport::readBytes(launcher.string() + ".args"), rig.document.string());
    }
  }
}

// Opens the document with the desktop's own action and gives its answer once it has come, with
// any box it brings up by then.
bool openAndAnswer(platform::QtWindowSystem& windows, const std::filesystem::path& file) {
  QSignalSpy answered(&windows, &platform::QtWindowSystem::documentAnswered);
  windows.openDocument(file);
  if (!answered.wait(kBound)) {
    ADD_FAILURE() << "no answer";
    return false;
  }
  QCoreApplication::processEvents();
  return answered[0][1].toBool();
}

// xdg-open's generic path (no desktop found, as under openbox) runs the viewer in the foreground
// and exits 4 when the viewer exits non-zero, after the user has read the document: only
// status 3 says that nothing could show it.
TEST(DesktopOpen, ALauncherThatEndsAnyOtherWaySaysNothing) {
  const struct {
    const char* what;
    const char* launcher;
  } cases[] = {
      {"shown", "exit 0\n"},
      {"the viewer it waited for exited non-zero", "exit 4\n"},
      {"some other failure", "exit 1\n"},
      {"a program it runs is missing", "exit 127\n"},
      {"killed", "kill -KILL $$\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopRig rig;
    rig.programs.add("xdg-open", c.launcher);
    EXPECT_TRUE(openAndAnswer(*rig.windows, rig.document));
    EXPECT_TRUE(rig.boxes.empty());
  }
}

// A signal's disposition set for a scope, and put back as it was afterwards.
class SignalScope {
 public:
  SignalScope(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction set {};
    set.sa_handler = handler;
    ::sigaction(signal, &set, &old_);
  }
  ~SignalScope() { ::sigaction(signal_, &old_, nullptr); }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  int signal_;
  struct sigaction old_ {};
};

// Some launchers and shells start us with SIGCHLD ignored, so the kernel reaps our children:
// the launcher's status is had all the same.
TEST(DesktopOpen, StartedWithSIGCHLDIgnoredTheLaunchersStatusIsStillHad) {
  const struct {
    const char* launcher;
    bool shown;
  } cases[] = {{"exit 0\n", true}, {"exit 3\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher);
    DesktopRig rig;
    rig.programs.add("xdg-open", c.launcher);
    SignalScope ignored(SIGCHLD, SIG_IGN);
    EXPECT_EQ(openAndAnswer(*rig.windows, rig.document), c.shown);
    EXPECT_EQ(rig.boxes.size(), c.shown ? 0u : 1u);
  }
}

// The signals in a mask line of /proc/PID/status ("SigIgn: 0000000000001000" => {13}), less the
// C library's own (32 and 33), which its posix_spawn leaves ignored and no program may set.
std::vector<int> signalsOf(const std::string& status, const std::string& key) {
  const auto at = status.find(key + " ");
  if (at == std::string::npos) return {-1};
  const unsigned long long mask = std::stoull(status.substr(at + key.size() + 1), nullptr, 16);
  std::vector<int> signals;
  for (int s = 1; s <= 64; ++s)
    if ((mask >> (s - 1) & 1) && (s < __SIGRTMIN || s >= SIGRTMIN)) signals.push_back(s);
  return signals;
}

// We ignore SIGXFSZ for our own writes, and may block signals or hold descriptors open without
// close-on-exec: the launcher, and the viewer after it, get none of that.
TEST(DesktopOpen, TheLauncherStartsWithDefaultSignalsNoneBlockedAndOnlyTheStandardDescriptors) {
  testsupport::TempDir work;
  testsupport::writeBytes(work / "highkey.pdf", "%PDF-1.4\n");
  StandInPrograms programs;
  // Shell builtins only, so that the shell waits for no child while its status is read; its own
  // descriptors (the script, saved copies) are 10 and up.
  const std::filesystem::path launcher = programs.add(
      "xdg-open",
      "while read -r key value; do case $key in SigBlk:|SigIgn:) echo \"$key $value\";; esac; done"
      " < /proc/$$/status > \"$0.signals\"\n"
      "ls -l /proc/$$/fd > \"$0.fds\"\n");
  auto windows = desktopWindows();
  SignalScope xfsz(SIGXFSZ, SIG_IGN);
  SignalScope pipe(SIGPIPE, SIG_IGN);
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &old), 0);
  const int held = ::open((work / "ours.lock").c_str(), O_RDWR | O_CREAT, 0600);  // no O_CLOEXEC
  ASSERT_GE(held, 0);

  const bool shown = openAndAnswer(*windows, work / "highkey.pdf");
  ::close(held);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_TRUE(shown);
  const std::string signals = testsupport::readBytes(launcher.string() + ".signals");
  EXPECT_EQ(signalsOf(signals, "SigBlk:"), std::vector<int>{}) << signals;
  EXPECT_EQ(signalsOf(signals, "SigIgn:"), std::vector<int>{}) << signals;
  const std::string fds = testsupport::readBytes(launcher.string() + ".fds");
  EXPECT_EQ(fds.find("ours.lock"), std::string::npos) << fds;
  for (int fd = 3; fd < 10; ++fd) EXPECT_EQ(fds.find(" " + std::to_string(fd) + " -> "), std::string::npos) << fds;
}

// As execvp does, an unset PATH means the system's default path; here a test's own, so that the
// stand-in is what is found there.
TEST(DesktopOpen, WithPATHUnsetTheLauncherIsLookedForOnTheSystemsDefaultPath) {
  DesktopRig rig(StandInPrograms::Path::Only);
  const std::filesystem::path launcher = rig.programs.add("xdg-open", "printf '%s' \"$1\" > \"$0.args\"\n");
  struct DefaultPath {
    explicit DefaultPath(const std::string& path) { defaultPath = path; }
    ~DefaultPath() { defaultPath.clear(); }
  } systemPath("relative/bin:/no/such/dir:" + rig.programs.dir().string());
  testsupport::EnvScope unset("PATH");

  EXPECT_TRUE(openAndAnswer(*rig.windows, rig.document));
  EXPECT_TRUE(rig.boxes.empty());
  EXPECT_EQ(testsupport::readBytes(launcher.string() + ".args"), rig.document.string());
}

// Where the stand-in viewer waits: it opens the fifo before it says it is there, and the test
// holds the fifo open for reading and writing from the start, so neither side's open blocks;
// whatever way the test ends, the line that lets the viewer go is written.
class ViewerLatch {
 public:
  explicit ViewerLatch(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
    if (::mkfifo(fifo_.c_str(), 0600) == 0) fd_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~ViewerLatch() {
    if (fd_ < 0) return;
    if (::write(fd_, "\n", 1) != 1) ADD_FAILURE() << "the viewer was not let go";
    ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return fifo_; }

 private:
  std::filesystem::path fifo_;
  int fd_ = -1;
};

// A launcher that runs the viewer itself and waits for it, as xdg-open does where it finds the
// application in the desktop files. The viewer says who it is and what it was given, then stays
// until the test lets it go. The run that opened it holds its directory, as the program does:
// that hold ends with the run, not with the viewer.
TEST(DesktopOpen, TheViewerALauncherKeepsRunningHoldsNothingUpAndOutlivesUs) {
  testsupport::TempDir work;
  const base::FixedClock clock({2025, 12, 25, 10, 11, 12});
  auto run = std::make_unique<tables::TableStore>(work.path(), clock);
  ASSERT_EQ(run->claimWorkdir(), tables::TableStore::Mark::Held);
  testsupport::writeBytes(work / "highkey.pdf", "%PDF-1.4\n");
  StandInPrograms programs;
  ViewerLatch latch(programs.dir() / "close-viewer");
  ASSERT_TRUE(latch.ok());
  const std::string d = programs.dir().string();
  const std::filesystem::path viewer =
      programs.add("viewer", "exec 3< '" + latch.path().string() + "'\nprintf '%s\\n%s' \"$$\" \"$1\" > '" + d +
                                 "/viewer.tmp'\nmv '" + d + "/viewer.tmp' '" + d + "/viewer.ready'\nread line <&3\n");
  programs.add("xdg-open", "'" + viewer.string() + "' \"$@\"\n");

  auto windows = desktopWindows();
  std::vector<Box> boxes;
  dismissBoxes(*windows, boxes);
  windows->openDocument(work / "highkey.pdf");
  const std::filesystem::path ready = programs.dir() / "viewer.ready";
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ready); }, kBound));
  const std::string said = testsupport::readBytes(ready);
  const auto nl = said.find('\n');
  ASSERT_NE(nl, std::string::npos);
  const pid_t pid = std::stoi(said.substr(0, nl));
  EXPECT_EQ(said.substr(nl + 1), (work / "highkey.pdf").string());
  EXPECT_TRUE(boxes.empty());

  windows.reset();
  run.reset();
  EXPECT_EQ(tables::TableStore(work.path(), clock).claimWorkdir(), tables::TableStore::Mark::Held);
  // Still there, and apart from our session, so a hang-up or a signal to our process group that
  // ends us does not reach it.
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_NE(::getsid(pid), ::getsid(0));
  EXPECT_NE(::getpgid(pid), ::getpgid(0));
}

}  // namespace
