// The desktop's open action with stand-in launchers named xdg-open: the document is handed over
// by its absolute path, a launcher that cannot show it gets a box of our own, and the viewer a
// launcher starts lives on without us.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "base/clock.h"
#include "platform/qt_window_system.h"
#include "tables/table_store.h"
#include "tests/support/qt_app.h"
#include "tests/support/stand_in_programs.h"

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

TEST(DesktopOpen, NoApplicationToShowTheDocumentGetsABoxOfItsOwn) {
  struct Case {
    const char* what;
    StandInPrograms::Path path;
    const char* launcher;  // null: none on PATH at all
  } cases[] = {
      {"launcher finds no application", StandInPrograms::Path::First, "printf '%s' \"$*\" > \"$0.args\"\nexit 3\n"},
      {"no launcher", StandInPrograms::Path::Only, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir work;
    testsupport::writeBytes(work / "highkey.pdf", "%PDF-1.4\n");
    StandInPrograms programs(c.path);
    std::filesystem::path launcher;
    if (c.launcher) launcher = programs.add("xdg-open", c.launcher);
    auto windows = desktopWindows();
    std::vector<Box> boxes;
    dismissBoxes(*windows, boxes);

    windows->openDocument(work / "highkey.pdf");
    EXPECT_TRUE(boxes.empty()) << "the answer comes later, not from inside the call";
    QSignalSpy answered(windows.get(), &platform::QtWindowSystem::messageShown);
    ASSERT_TRUE(answered.wait(kBound));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No application on this computer opens PDF documents, so highkey.pdf cannot be shown.");
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_FALSE(boxes[0].modal) << "the desktop's box holds none of our windows";
    if (c.launcher) {
      EXPECT_EQ(testsupport::readBytes(launcher.string() + ".args"), (work / "highkey.pdf").string());
    }
  }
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
