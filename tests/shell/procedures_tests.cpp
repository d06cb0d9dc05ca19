#include <dlfcn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "tables/file_io.h"
#include "tables/instance_lock.h"
#include "tests/support/file_rights.h"
#include "tests/support/memory_limit.h"
#include "tests/support/world.h"
#include "tests/tables/store_fixture.h"

// The error every flock of this test program gives while a test sets it, as on a file system
// without locks (or a failing one); 0: the C library's flock. beforeFlock, where a test sets
// it, runs first: another process at work between an open and its lock.
namespace {
int flockFails = 0;
std::function<void(int)> beforeFlock;
}

extern "C" int flock(int fd, int operation) noexcept {
  if (beforeFlock) beforeFlock(fd);
  if (flockFails != 0) {
    errno = flockFails;
    return -1;
  }
  using Real = int (*)(int, int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
  return real(fd, operation);
}

namespace {

using shell::Action;
using testsupport::ScriptedWindows;
using testsupport::World;
namespace fs = std::filesystem;

void touch(const fs::path& p) { testsupport::writeBytes(p, "x"); }

// The names in a directory, in order.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How often `part` occurs in `s`.
std::size_t occurrences(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
  return n;
}

// Another start of the program, in a directory given to it.
struct OtherRun {
  base::FixedClock clock{testsupport::christmas()};
  tables::TableStore store;
  engine::AppState state;
  ScriptedWindows windows;
  testsupport::CapturedConsole console;
  shell::Procedures procedures{state, store, windows, {}, clock};
  engine::Comparison engine{store, state, procedures, console, clock};

  explicit OtherRun(const fs::path& dir) : store(dir, clock) {
    procedures.attach(engine);
    windows.setHandler([this](Action a) { procedures.handle(a); });
  }
  int run() { return shell::runProgram(procedures, state, store, windows, clock); }
};

// The whole run in a child, after `prepare` set the child's limits: a run that ends the process
// takes only the child. Hands back the windows' log; the child must end by itself.
std::vector<std::string> windowsOfARunInAChild(World& w, const std::function<void()>& prepare) {
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    ADD_FAILURE() << "no child";
    return {};
  }
  if (child == 0) {
    ::close(out[0]);
    if (prepare) prepare();
    shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock);
    testsupport::liftMemoryLimit();
    // Each entry with its terminating NUL.
    for (const auto& entry : w.windows.log) (void)tables::writeFull(out[1], std::string_view(entry.c_str(), entry.size() + 1));
    ::_exit(0);
  }
  ::close(out[1]);
  std::string bytes;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  std::vector<std::string> log;
  for (std::size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
    log.push_back(bytes.substr(at, end - at));
  return log;
}

// The whole run in a child: it must end by itself, having shown exactly one Program Error box.
void expectOneProgramErrorInAChild(World& w, const std::function<void()>& prepare) {
  const std::vector<std::string> log = windowsOfARunInAChild(w, prepare);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.starts_with("error Program Error: "); }), 1)
      << testing::PrintToString(log);
}

// The road of one murder: both acts hold section 302/103, the user picks the old act's entry from
// the results, and every report shown is kept; `whileReading` runs while the results are up.
void murderActs(World& w) {
  testsupport::writeLawTable(w.store, "bract3", {"302. Punishment for murder.--Whoever commits murder"});
  testsupport::writeLawTable(w.store, "dact3249", {"103. Punishment for murder.--Whoever commits murder"});
}

// The user's part up to the results: the first pair, "murder" searched, and the exits after.
void scriptPairAndSearch(World& w) {
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows& s) {
    s.press("B2");
    s.press("B5");
  });
  w.windows.onOpen("WDOCLAWSYMLIS", [](ScriptedWindows& s) {
    s.type("murder");
    s.press("B1");
    s.press("B3");
  });
}

std::vector<std::string> playMurderRoad(World& w, std::function<void()> whileReading = {}) {
  scriptPairAndSearch(w);
  w.windows.onOpen("WDOHELPEDVIEWHD", [whileReading](ScriptedWindows& s) {
    const auto& rows = s.gridRows();
    const auto at = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("IPC-302:"); });
    ASSERT_NE(at, rows.end());
    if (whileReading) whileReading();
    s.select(static_cast<int>(at - rows.begin()) + 1);
    s.activateGrid();
    s.press("B2");
  });
  std::vector<std::string> reports;
  w.windows.onEdit([&](const fs::path& p) { reports.push_back(testsupport::readBytes(p)); });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  return reports;
}

// A whole road with rows in memory: a pair, a search, the list saved, the entries of both acts
// extracted, then Exit. The user's part only: the scripts go wherever a failure takes the run.
void scriptWholeRoad(World& w) {
  scriptPairAndSearch(w);
  w.windows.onOpen("WDOHELPEDVIEWHD", [](ScriptedWindows& s) {
    s.press("B1");
    for (const char* entry : {"IPC-302:", "BNS-103:"}) {
      const auto& rows = s.gridRows();
      const auto at = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(entry); });
      if (at == rows.end()) throw std::runtime_error(std::string("no entry ") + entry);
      s.select(static_cast<int>(at - rows.begin()) + 1);
      s.activateGrid();
    }
    s.press("B2");
  });
}

TEST(EditorCommandLine, FileNameIsTheTextAfterTheProgram) {
  struct Case {
    const char* line;
    const char* file;
  } cases[] = {
      {"notepad \"templist.txt\"", "templist.txt"},
      {"notepad \"Clawsect.prn\"", "Clawsect.prn"},
      {"notepad  Clawsect.prn", "Clawsect.prn"},
      {"notepad", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::Procedures::editorFileName(c.line), c.file) << c.line;
}

TEST(EditorCommandLine, ShowsTheNamedFileOfTheWorkingDirectory) {
  World w;
  touch(w.dir / "Clawsect.prn");
  fs::path shown;
  w.windows.onEdit([&](const fs::path& p) { shown = p; });
  w.procedures.EDITFILEWAIT("notepad  CLAWSECT.PRN");
  EXPECT_EQ(shown, w.dir / "Clawsect.prn");
  // Nothing outside the working directory is opened.
  w.procedures.EDITFILEWAIT("notepad \"../../etc/passwd\"");
  EXPECT_EQ(w.windows.count("edit *"), 1);
}

TEST(StartAndEnd, ExitErasesTheWorkingTablesAndKeepsEverythingElse) {
  World w;
  for (const char* name : shell::kWorkingTables) touch(w.dir / name);
  touch(w.dir / "Clawsect.prn");
  touch(w.dir / "bract3.dbf");
  bool printempGoneAtOpen = false;
  w.windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) {
    printempGoneAtOpen = !fs::exists(w.dir / "printemp.dbf") && fs::exists(w.dir / "barsymdb.dbf");
    s.press("B5");
  });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  EXPECT_TRUE(printempGoneAtOpen);
  for (const char* name : shell::kWorkingTables) EXPECT_FALSE(fs::exists(w.dir / name)) << name;
  EXPECT_TRUE(fs::exists(w.dir / "Clawsect.prn"));
  EXPECT_TRUE(fs::exists(w.dir / "bract3.dbf"));
  EXPECT_EQ(w.windows.log, (std::vector<std::string>{"open WDOCLAW", "release WDOCLAW"}));
  EXPECT_FALSE(fs::exists(w.dir / "ErrorLog.Htm"));
}

TEST(StartAndEnd, MainWindowDateIsMonthFirstWithFourDigitYears) {
  World w;
  std::string date, tooltip;
  w.windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) {
    date = s.top().spec.control("LABELREP2")->text;
    tooltip = s.top().spec.control("LABELREP2")->tooltip;
    s.press("B5");
  });
  shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock);
  EXPECT_EQ(date, " Date: 12/25/2025");
  EXPECT_EQ(tooltip, "Thursday");
}

TEST(StartAndEnd, ASecondStartWhereARunIsGoingOnSaysSoAndChangesNothing) {
  World w;
  for (const char* name : shell::kWorkingTables) touch(w.dir / name);
  w.windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) {
    const std::vector<std::string> before = listing(w.dir.path());
    OtherRun second(w.dir.path());
    second.windows.onOpen("WDOCLAW", [](ScriptedWindows& s2) { s2.press("B5"); });
    EXPECT_EQ(second.run(), 0);
    EXPECT_EQ(second.windows.log, (std::vector<std::string>{"message lawcompare is already running in this directory."}));
    EXPECT_EQ(listing(w.dir.path()), before);
    s.press("B5");
  });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  EXPECT_EQ(w.windows.log, (std::vector<std::string>{"open WDOCLAW", "release WDOCLAW"}));
  EXPECT_TRUE(fs::is_empty(w.dir.path()));
}

TEST(StartAndEnd, ASecondStartInADirectoryThatCannotBeListedSaysARunIsGoingOn) {
  // Mode 0300: the program works there (names are found as spelt), and root would read it
  // anyway, so both runs are an unprivileged user's.
  testsupport::TempDir dir;
  touch(dir / "printemp.dbf");
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0300), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    OtherRun first(dir.path());
    bool refused = false;
    first.windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) {
      touch(dir / "printemp.dbf");  // the first run's own
      OtherRun second(dir.path());
      second.run();
      refused = second.windows.log == std::vector<std::string>{std::string("message ") + shell::kAlreadyRunning} &&
                fs::exists(dir / "printemp.dbf");
      s.press("B5");
    });
    first.run();
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second start was let in";
}

TEST(StartAndEnd, AStrangerWhoTakesTheDirectorysSocketNameDoesNotKeepTheStartOut) {
  // Any local user may bind an abstract socket name, also one who may not write in the
  // directory: earlier runs took this one for theirs.
  World w;
  touch(w.dir / "printemp.dbf");
  struct stat st {};
  ASSERT_EQ(::stat(w.dir.path().c_str(), &st), 0);
  const std::string name = "lawcompare-workdir-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
  int bound[2];
  ASSERT_EQ(::pipe(bound), 0);
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    ::close(bound[0]);
    char ok = 0;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (::setgid(testsupport::kNobody) == 0 && ::setuid(testsupport::kNobody) == 0 && sock >= 0 &&
        ::bind(sock, reinterpret_cast<const sockaddr*>(&addr),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
      ok = 1;
    (void)!::write(bound[1], &ok, 1);
    ::pause();  // until it is killed
    ::_exit(0);
  }
  ::close(bound[1]);
  char ok = 0;
  EXPECT_EQ(::read(bound[0], &ok, 1), 1);
  ::close(bound[0]);
  EXPECT_EQ(ok, 1) << "the stranger could not bind the name";
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows& s) { s.press("B5"); });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  ::kill(stranger, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(stranger, &status, 0), stranger);
  EXPECT_EQ(w.windows.log, (std::vector<std::string>{"open WDOCLAW", "release WDOCLAW"}));
  EXPECT_TRUE(fs::is_empty(w.dir.path()));
}

TEST(StartAndEnd, AStartThatOpensTheLockFileJustAsItIsReplacedMeetsTheRunThatHoldsTheNewOne) {
  // Others may write and search the directory but not read it: every run takes the lock file.
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0733), 0);
  const fs::path lockFile = dir / tables::kLockFile;
  testsupport::writeBytes(lockFile, "");
  const ino_t old = testsupport::inodeOf(lockFile);
  // The start opens it; before it locks it, the run that had it removes it as it ends, and a
  // third run makes a new one and holds it.
  int third = -1;
  OtherRun second(dir.path());
  beforeFlock = [&](int fd) {
    struct stat st {};
    if (third >= 0 || ::fstat(fd, &st) != 0 || st.st_ino != old) return;
    ::unlink(lockFile.c_str());
    third = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(third, 0);
    ASSERT_EQ(::flock(third, LOCK_EX | LOCK_NB), 0);
  };
  EXPECT_EQ(second.run(), 0);
  beforeFlock = nullptr;
  EXPECT_EQ(second.windows.log, std::vector<std::string>{std::string("message ") + shell::kAlreadyRunning});
  if (third >= 0) ::close(third);
}

TEST(StartAndEnd, WhatNoRunCanLockUnderTheLockFilesNameIsNamedAtTheStartAndLeftThere) {
  // Others may write and search the directory but not read it: every run takes the lock file.
  World w;
  ASSERT_EQ(::chmod(w.dir.path().c_str(), 0733), 0);
  touch(w.dir / "printemp.dbf");
  const fs::path lockFile = w.dir / tables::kLockFile;
  fs::create_symlink("elsewhere", lockFile);
  const std::vector<std::string> before = listing(w.dir.path());
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  EXPECT_EQ(w.windows.log, std::vector<std::string>{std::string("message ") + shell::kLockFileUnusable});
  EXPECT_EQ(listing(w.dir.path()), before);
  EXPECT_TRUE(fs::is_symlink(lockFile));
}

TEST(StartAndEnd, WhereTheDirectoryCannotBeMarkedTheStartSaysWhyAndChangesNothing) {
  struct Case {
    int error;
    const char* says;
  } cases[] = {
      {ENOLCK, shell::kNoFileLocks},
      {EOPNOTSUPP, shell::kNoFileLocks},
      {EIO, shell::kNoMark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    World w;
    touch(w.dir / "printemp.dbf");
    const std::vector<std::string> before = listing(w.dir.path());
    flockFails = c.error;
    const int code = shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock);
    flockFails = 0;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(w.windows.log, std::vector<std::string>{std::string("message ") + c.says});
    EXPECT_EQ(listing(w.dir.path()), before);
  }
}

TEST(StartAndEnd, FatalFailureIsLoggedAndLeavesTheWorkingTables) {
  World w;
  touch(w.dir / "qztemp.dbf");
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows&) {
    base::ProcFrame inner("IPCBNS");
    throw base::failures::openError("bract3.dbf", 13);
  });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  EXPECT_TRUE(fs::exists(w.dir / "qztemp.dbf"));
  std::string log = testsupport::readBytes(w.dir / "ErrorLog.Htm");
  EXPECT_NE(log.find("Open error: bract3.dbf (DOS Error 13)"), std::string::npos);
  EXPECT_NE(log.find("Called from IPCBNS("), std::string::npos);
  EXPECT_LT(log.find("Called from IPCBNS("), log.find("Called from WINPROCCLAW("));
  EXPECT_LT(log.find("Called from WINPROCCLAW("), log.find("Called from COMPARECLAWS("));
  ASSERT_EQ(w.windows.count("error Program Error: *"), 1);
}

TEST(StartAndEnd, AFailureNotOfTheProgramsOwnIsLoggedWithTheProceduresItLeft) {
  World w;
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows&) {
    base::ProcFrame outer("IPCBNS");
    base::ProcFrame inner("CLAWLISTVEWHS");
    throw std::bad_alloc();
  });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  const std::string log = testsupport::readBytes(w.dir / "ErrorLog.Htm");
  EXPECT_NE(log.find("Error BASE/9999  std::bad_alloc</p>"), std::string::npos) << log;
  const std::vector<std::string> chain = {"CLAWLISTVEWHS", "IPCBNS", "WINPROCCLAW", "COMPARECLAWS"};
  std::size_t at = 0;
  for (const auto& name : chain) {
    at = log.find("Called from " + name + "(", at);
    EXPECT_NE(at, std::string::npos) << name << " in\n" << log;
  }
  ASSERT_EQ(w.windows.count("error Program Error: *"), 1);
  EXPECT_EQ(w.windows.count("error Program Error: Error BASE/9999  std::bad_alloc\n\nCalled from CLAWLISTVEWHS(*"), 1);
}

// Memory runs out in the innermost procedure while a table holds rows in memory, and nothing is
// given back while the failure unwinds it: the run still ends at its box, and box and log are those
// of the same failure with memory to spare. Where memory stays out, the box still comes, with
// nothing to tell.
TEST(StartAndEnd, MemoryThatRunsOutEndsAtTheBoxAndTheLogOfTheSameFailureWithMemoryToSpare) {
  enum class Memory { ToSpare, RunsOut, StaysOut };
  struct Run {
    std::vector<std::string> windows;
    std::string log;
  };
  const auto play = [](Memory memory) {
    World w;
    murderActs(w);
    w.windows.onOpen("WDOCLAW", [memory, &w](ScriptedWindows&) {
      base::ProcFrame outer("IPCBNS");
      base::ProcFrame inner("CLAWLISTVEWHS");
      // Rows in memory, which closing the tables gives back.
      w.store.USETABLE("bract3");
      w.store.LOCATEROW([](const tables::RowView& r) { return r.deleted(); });
      if (memory == Memory::RunsOut) testsupport::limitMemory(0);
      if (memory == Memory::StaysOut) testsupport::failAllocations();
      ::operator delete(::operator new(4096));
      throw std::bad_alloc();
    });
    // The toolkit has its own memory for the box.
    w.windows.atErrorBox = [] { testsupport::liftMemoryLimit(); };
    Run r;
    r.windows = windowsOfARunInAChild(w, {});
    if (fs::exists(w.dir / "ErrorLog.Htm")) r.log = testsupport::readBytes(w.dir / "ErrorLog.Htm");
    return r;
  };
  const Run spare = play(Memory::ToSpare);
  ASSERT_FALSE(spare.windows.empty());
  ASSERT_TRUE(spare.windows.back().starts_with(
      "error Program Error: Error BASE/9999  std::bad_alloc\n\nCalled from CLAWLISTVEWHS("))
      << spare.windows.back();
  ASSERT_NE(spare.log.find("Error BASE/9999  std::bad_alloc</p><BR>\r\nCalled from CLAWLISTVEWHS("), std::string::npos)
      << spare.log;
  const Run out = play(Memory::RunsOut);
  EXPECT_EQ(out.windows, spare.windows);
  EXPECT_EQ(out.log, spare.log);
  const Run gone = play(Memory::StaysOut);
  EXPECT_EQ(gone.windows, (std::vector<std::string>{"open WDOCLAW", "error Program Error: "}));
  EXPECT_EQ(gone.log, "");
}

// Whatever goes wrong while the failure is logged (memory, the file system) stays on the failure
// path: the run returns, the tables are closed and the box tells of the failure.
TEST(StartAndEnd, WhatGoesWrongWhileTheLogIsWrittenStaysOnTheFailurePath) {
  // The failure path's clock, read for the log's entry: the moment a case makes things go wrong.
  struct LogClock final : base::Clock {
    std::function<void()> whenRead;
    base::DateTime now() const override {
      if (whenRead) whenRead();
      return testsupport::christmas();
    }
  };
  const struct Case {
    const char* name;
    std::function<void()> whenRead;
  } cases[] = {
      {"nothing", {}},
      {"memory runs out", [] { testsupport::failAllocations(); }},
      {"a file system error",
       [] { throw fs::filesystem_error("ErrorLog.Htm", std::make_error_code(std::errc::io_error)); }},
  };
  std::string told;  // the box where nothing went wrong
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    testsupport::writeLawTable(w.store, "bract3", {"302. Punishment for murder."});
    w.windows.onOpen("WDOCLAW", [&w](ScriptedWindows&) {
      base::ProcFrame frame("IPCBNS");
      w.store.USETABLE("bract3");
      w.store.LOCATEROW([](const tables::RowView& r) { return r.deleted(); });  // rows in memory
      throw base::failures::readError("bract3.dbf", 5);
    });
    bool openAtBox = true;
    w.windows.atErrorBox = [&] {
      testsupport::liftMemoryLimit();
      openAtBox = w.store.isOpen();
    };
    LogClock clock;
    clock.whenRead = c.whenRead;
    const auto run = [&] {
      try {
        return shell::runProgram(w.procedures, w.state, w.store, w.windows, clock);
      } catch (...) {
        testsupport::liftMemoryLimit();
        throw;
      }
    };
    int code = -1;
    EXPECT_NO_THROW(code = run());
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(openAtBox);
    EXPECT_EQ(w.windows.count("error Program Error: *"), 1) << testing::PrintToString(w.windows.log);
    const std::string box = w.windows.log.back();
    EXPECT_TRUE(box.starts_with("error Program Error: Error DBFCDX/1010  Read error: bract3.dbf (DOS Error 5)\n\n"
                                "Called from IPCBNS("))
        << box;
    if (!c.whenRead) {
      told = box;
      EXPECT_TRUE(fs::exists(w.dir / "ErrorLog.Htm"));
    } else {
      EXPECT_EQ(box, told);
      EXPECT_FALSE(fs::exists(w.dir / "ErrorLog.Htm"));
    }
  }
}

// Memory that runs out at any moment of a whole road, while tables hold rows in memory, ends at
// the Program Error box or does not end the run at all; never the process. Where memory is found
// again after the one allocation that failed, the box tells of the failure and the log holds it.
TEST(StartAndEnd, MemoryThatRunsOutAnywhereOnAWholeRoadEndsAtTheBoxOrNotAtAll) {
  std::size_t road = 0;  // the allocations of the whole road
  {
    World w;
    murderActs(w);
    scriptWholeRoad(w);
    const std::size_t before = testsupport::allocationsSoFar();
    EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
    road = testsupport::allocationsSoFar() - before;
    ASSERT_EQ(w.windows.count("edit *"), 5) << testing::PrintToString(w.windows.log);
    ASSERT_EQ(w.windows.count("error *"), 0) << testing::PrintToString(w.windows.log);
  }
  // A failure at each of a few points spread over the road.
  const std::size_t stride = std::max<std::size_t>(road / 48, 1);
  for (const bool once : {true, false}) {
    for (std::size_t at = stride / 2; at < road; at += stride) {
      SCOPED_TRACE((once ? "only allocation " : "every allocation from ") + std::to_string(at));
      World w;
      murderActs(w);
      scriptWholeRoad(w);
      w.windows.atErrorBox = [] { testsupport::liftMemoryLimit(); };
      const std::vector<std::string> log = windowsOfARunInAChild(w, [&] {
        if (once)
          testsupport::failOneAllocation(at);
        else
          testsupport::failAllocations(at);
      });
      if (log.empty()) continue;  // ended by a signal, as reported above
      const auto boxes =
          std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.starts_with("error Program Error: "); });
      if (boxes == 0) {
        EXPECT_EQ(log.back(), "release WDOCLAW") << testing::PrintToString(log);
        continue;
      }
      EXPECT_EQ(boxes, 1) << testing::PrintToString(log);
      EXPECT_TRUE(log.back().starts_with("error Program Error: ")) << testing::PrintToString(log);
      if (!once) continue;
      EXPECT_TRUE(log.back().starts_with("error Program Error: Error ")) << log.back();
      const std::string entries =
          fs::exists(w.dir / "ErrorLog.Htm") ? testsupport::readBytes(w.dir / "ErrorLog.Htm") : "";
      EXPECT_EQ(occurrences(entries, "<p class=\"updated\">"), 1u) << entries;
    }
  }
}

TEST(StartAndEnd, AFifoUnderTheLogsNameHoldsUpNeitherTheLogNorTheBox) {
  World w;
  ASSERT_EQ(::mkfifo((w.dir / "errorlog.htm").c_str(), 0666), 0);
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows&) { throw base::failures::openError("bract3.dbf", 13); });
  // A failure path that waits for ever ends at the alarm.
  expectOneProgramErrorInAChild(w, [] { ::alarm(10); });
  EXPECT_FALSE(fs::exists(w.dir / "errorlog.htm"));
  EXPECT_NE(testsupport::readBytes(w.dir / "ErrorLog.Htm").find("Open error: bract3.dbf (DOS Error 13)"),
            std::string::npos);
}

TEST(StartAndEnd, SearchListCutShortByAnotherProgramIsReadAsItNowStandsByTheExtraction) {
  World w;
  murderActs(w);
  // While the user reads the list, another program cuts temp4 down to its first two rows.
  const std::vector<std::string> reports = playMurderRoad(w, [&] { fs::resize_file(w.dir / "temp4.dbf", 162 + 2 * 1701 + 1); });
  EXPECT_FALSE(fs::exists(w.dir / "ErrorLog.Htm"));
  ASSERT_EQ(reports.size(), 2u);
  // No entry for the choice is left: nothing extracted, and the list is what stands of it.
  EXPECT_EQ(reports[0].find("Extracted Pages Containing"), std::string::npos);
  EXPECT_NE(reports[1].find("Rubrics from :Indian Penal Code 1860"), std::string::npos);
  EXPECT_EQ(reports[1].find("IPC-302:Punishment for murder"), std::string::npos);
}

TEST(StartAndEnd, AWholeRoadWithALawTablesSecondNameUnderAWorkingTablesLeavesTheActAsItWas) {
  // A second name (hard link) of the old act's law table, under working tables' names.
  const std::vector<std::vector<const char*>> plantings = {
      {"temp4.dbf"}, {"TEMP5.DBF"}, {"dbnam12.dbf"}, {"Temp4.DBF", "temp5.dbf", "DBNAM12.dbf", "qztemp.dbf"}};
  for (const auto& names : plantings) {
    SCOPED_TRACE(names.front());
    World w;
    murderActs(w);
    const std::string act = testsupport::readBytes(w.dir / "bract3.dbf");
    for (const char* name : names) fs::create_hard_link(w.dir / "bract3.dbf", w.dir / name);
    const std::vector<std::string> reports = playMurderRoad(w);
    EXPECT_EQ(w.windows.count("error *"), 0) << testsupport::readBytes(w.dir / "ErrorLog.Htm");
    EXPECT_EQ(testsupport::readBytes(w.dir / "bract3.dbf"), act);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("302. Punishment for murder.--Whoever commits murder"), std::string::npos);
  }
}

TEST(StartAndEnd, AFileSizeLimitIsAWriteErrorNotTheEndOfTheProcess) {
  World w;
  std::vector<std::string> act;
  for (int i = 1; i <= 40; ++i) act.push_back(std::to_string(i) + ". Heading number " + std::to_string(i) + ".-Whoever");
  testsupport::writeLawTable(w.store, "bract3", act);
  testsupport::writeLawTable(w.store, "dact3249", act);
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows& s) {
    s.press("B2");
    s.press("B5");
  });
  // The run in a child with files limited to 64 KiB, as under "ulimit -f 64": the heading index
  // of 40 headings needs more.
  expectOneProgramErrorInAChild(w, [] {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  const std::string log = testsupport::readBytes(w.dir / "ErrorLog.Htm");
  EXPECT_NE(log.find("Write error: "), std::string::npos) << log;
  EXPECT_NE(log.find("(DOS Error 27)"), std::string::npos) << log;
}

// What a run killed while it wrote a report leaves where the file system has no unnamed
// temporary files: a named one.
std::string leftTemporary(const fs::path& report) {
  fs::path made;
  base::Fd fd = tables::createTemporary(report, made);
  EXPECT_TRUE(fd);
  return made.filename();
}

TEST(StartAndEnd, TheStartRemovesTheTemporaryFilesAKilledRunLeftAndNothingElse) {
  World w;
  const std::vector<std::string> left = {leftTemporary(w.dir / "Clawsect.prn"), leftTemporary(w.dir / "templist.txt"),
                                         leftTemporary(w.dir / "CLAWSECT.PRN")};
  const std::string held = leftTemporary(w.dir / "Clawsect.prn");  // still being written by someone
  const std::vector<std::string> others = {".Clawsect.prn.0123", ".notes.txt.0123456789abcdef", "Clawsect.prn",
                                           ".Clawsect.prn.0123456789ABCDEF"};
  for (const auto& name : others) touch(w.dir / name);
  fs::create_symlink(w.dir / "Clawsect.prn", w.dir / ".templist.txt.0123456789abcdef");
  std::vector<std::string> kept = others;
  kept.push_back(held);
  kept.push_back(".templist.txt.0123456789abcdef");
  std::sort(kept.begin(), kept.end());

  // A second start, while this run holds the directory, removes nothing.
  {
    tables::TableStore running(w.dir.path(), w.clock);
    ASSERT_EQ(running.claimWorkdir(), tables::TableStore::Mark::Held);
    OtherRun second(w.dir.path());
    EXPECT_EQ(second.run(), 0);
    EXPECT_EQ(listing(w.dir.path()).size(), kept.size() + left.size());
  }

  tabletest::HeldElsewhere writer(w.dir / held, tabletest::Hold::FlockExclusive, true);
  std::vector<std::string> atOpen;
  w.windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) {
    atOpen = listing(w.dir.path());
    s.press("B5");
  });
  EXPECT_EQ(shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock), 0);
  EXPECT_EQ(atOpen, kept);
}

TEST(StartAndEnd, AFailureWhileAReportIsOpenRemovesItsTemporaryFileBeforeTheBox) {
  testsupport::TempDir dir;
  base::FixedClock clock{testsupport::christmas()};
  tables::TableStore store(dir.path(), clock);
  engine::AppState state;
  ScriptedWindows windows;
  // Another program cuts the search list short once the list report has begun.
  struct CuttingConsole : engine::ConsoleSink {
    fs::path table;
    void write(std::string_view bytes) override {
      if (bytes.find("Comparison of Sections") != std::string_view::npos) fs::resize_file(table, 2000);
    }
  } console;
  console.table = dir / "temp4.dbf";
  shell::Procedures procedures{state, store, windows, {}, clock};
  engine::Comparison engine{store, state, procedures, console, clock};
  procedures.attach(engine);
  windows.setHandler([&](Action a) { procedures.handle(a); });

  // A search list longer than the rows the store reads at once.
  store.MAKETABLE("temp4", {{"symptoms", 'C', 100}});
  store.USETABLE("temp4");
  for (int i = 0; i < 2000; ++i) {
    store.APPENDROW();
    store.WRITEFIELD("SYMPTOMS", "IPC-302:punishment for murder");
  }
  store.CLOSEALLTABLES();
  testsupport::writeBytes(dir / "templist.txt", "the last whole list");

  std::vector<std::string> atBox;
  windows.atErrorBox = [&] { atBox = listing(dir.path()); };
  windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) { s.dispatch("WDOCLAW", Action::SAVECRLAWS); });
  EXPECT_EQ(shell::runProgram(procedures, state, store, windows, clock), 0);
  ASSERT_EQ(windows.count("error Program Error: Error *"), 1) << testing::PrintToString(windows.log);
  EXPECT_NE(windows.log.back().find("Read error: temp4.dbf"), std::string::npos) << windows.log.back();
  EXPECT_EQ(atBox, (std::vector<std::string>{"ErrorLog.Htm", "temp4.dbf", "templist.txt"}));
  EXPECT_EQ(testsupport::readBytes(dir / "templist.txt"), "the last whole list");
}

TEST(Highlights, OpensTheDocumentOrSaysItIsMissing) {
  for (bool present : {true, false}) {
    World w;
    if (present) touch(w.dir / "highkey.pdf");
    w.fromWindow("WDOCLAW", Action::PDFSHOW);
    std::vector<std::string> expected{"hide WDOCLAW", present ? "document highkey.pdf" : "message File not Found!",
                                      "show WDOCLAW"};
    EXPECT_EQ(w.windows.log, expected) << present;
  }
}

TEST(SectionListGrid, HintUntilAnEntryWasChosenThenCloses) {
  World w;
  w.fromWindow("WDOCLAWSYMLIS", Action::CLAWSYMLISTSHOWHS);
  EXPECT_EQ(w.windows.log, (std::vector<std::string>{"hide WDOCLAWSYMLIS", "progress",
                                                      "message Input Search Word above and Click Search Rubrics",
                                                      "show WDOCLAWSYMLIS"}));
  w.windows.log.clear();
  w.state.SRNAME = "Rubrics from :Indian Penal Code 1860";
  w.fromWindow("WDOCLAWSYMLIS", Action::CLAWSYMLISTSHOWHS);
  EXPECT_EQ(w.windows.log,
            (std::vector<std::string>{"hide WDOCLAWSYMLIS", "progress", "release WDOCLAWSYMLIS"}));
}

TEST(SectionListView, ShowsTheListDayFirstBetweenHidingAndShowingTheMainWindow) {
  World w;
  w.store.MAKETABLE("barsymdb", {{"SYMPTOMS", 'C', 254, 0}});
  w.store.USETABLE("barsymdb");
  for (const char* row : {"IPC-302:punishment for murder", "BNS-103:punishment for murder"}) {
    w.store.APPENDROW();
    w.store.WRITEFIELD("SYMPTOMS", row);
  }
  w.store.CLOSEALLTABLES();
  // The hand-over runs inside a handler of the main window, as the pair buttons start it.
  w.windows.setHandler([&](Action a) {
    if (a == Action::None)
      w.procedures.DBFVEWERCLAWHS();
    else
      w.procedures.handle(a);
  });
  std::string date;
  engine::GridRows rows;
  w.windows.onOpen("WDOCLAWSYMLIS", [&](ScriptedWindows& s) {
    date = s.top().spec.control("PAINLAB1")->text;
    rows = s.gridRows();
    s.press("B3");
  });
  w.fromWindow("WDOCLAW", Action::None);
  EXPECT_EQ(date, " Date: 25/12/2025");
  EXPECT_EQ(rows, (engine::GridRows{"IPC-302:punishment for murder", "BNS-103:punishment for murder"}));
  EXPECT_EQ(w.state.dateOrder, engine::DateOrder::DayFirst);
  EXPECT_EQ(w.windows.log,
            (std::vector<std::string>{"hide WDOCLAW", "progress", "hide WDOCLAW", "progress", "hide WDOCLAW",
                                      "progress", "open WDOCLAWSYMLIS", "release WDOCLAWSYMLIS", "show WDOCLAW",
                                      "show WDOCLAW", "show WDOCLAW"}));
}

TEST(WindowProcedures, OpenNothingWhileTheirWindowExists) {
  struct Case {
    const char* window;
    void (shell::Procedures::*open)();
    std::vector<std::string> calls;  // made while the window is already open
  } cases[] = {
      {"WDOCLAW", &shell::Procedures::WINPROCCLAW, {}},
      {"WDOCLAWSYMLIS", &shell::Procedures::WINPROCWDOCLAWSYMLISHS,
       {"hide wdoclawsymlis", "progress", "show wdoclawsymlis"}},
      {"WDOHELPEDVIEWHD", &shell::Procedures::WINPROCWDOHELPEDVIEWHEADHSCLAWS,
       {"hide wdohelpedviewhd", "progress", "show wdohelpedviewhd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    World w;
    engine::GridRows rows{"IPC-1:x"};
    engine::Scoped<engine::GridRows> owned(w.state.AROWSPL, rows);
    std::vector<std::string> calls;
    w.windows.onOpen(c.window, [&](ScriptedWindows& s) {
      s.log.clear();
      // Called from a handler of the open window itself, under a name in another letter case.
      w.windows.setHandler([&](Action) { (w.procedures.*c.open)(); });
      w.fromWindow(text::lower(c.window), Action::None);
      calls = s.log;
      s.release(c.window);
    });
    (w.procedures.*c.open)();
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(ResultsGrid, HeaderRowOnlySetsTheChosenEntry) {
  World w;
  engine::GridRows rows{"Rubrics from :Indian Penal Code 1860", "....", "IPC-302:punishment for murder"};
  engine::Scoped<engine::GridRows> owned(w.state.AROWSPL, rows);
  w.windows.onOpen("WDOHELPEDVIEWHD", [](ScriptedWindows& s) {
    s.select(1);
    s.activateGrid();
    s.press("B2");
  });
  w.procedures.WINPROCWDOHELPEDVIEWHEADHSCLAWS();
  EXPECT_EQ(w.state.SRNAME, "Rubrics from :Indian Penal Code 1860");
  EXPECT_EQ(w.windows.count("edit *"), 0);
  EXPECT_EQ(w.windows.log, (std::vector<std::string>{"progress", "open WDOHELPEDVIEWHD", "hide WDOHELPEDVIEWHD",
                                                      "progress", "show WDOHELPEDVIEWHD", "release WDOHELPEDVIEWHD"}));
}

}  // namespace
