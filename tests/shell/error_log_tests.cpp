/*
 * Checks that appendErrorLog adds one HTML entry for a fatal error to ErrorLog.Htm in a directory.
 * The entry holds the date in the state's order, the time, the error's code and text, and its
 * procedure frames, innermost first; a new file gets the header first. A replacement opendir, set
 * per test, makes listings fail or lets another run create the log while this one lists. Support
 * helpers cap file size, memory and rights. The cases check that a log in any letter case is
 * appended to, that failing disk, memory or listing leaves no log or the log as it was, and that
 * links, FIFOs, devices and second names under the log's name are replaced, not written through.
 */
#include "shell/error_log.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/file_limit.h"
#include "tests/support/file_rights.h"
#include "tests/support/memory_limit.h"
#include "tests/support/temp_dir.h"

// Directory listings of this test program: beforeNextOpendir, where a test sets it, runs once before
// the next one begins (another program at work in the directory); where opendirFails is set, every
// listing fails with it.
namespace {
// std::exchange clears it before it runs, so it acts on exactly one listing.
std::function<void()> beforeNextOpendir;
// The errno value every listing fails with; 0 lets the library's opendir run.
int opendirFails = 0;
}  // namespace

// This definition, with C linkage in the test program, takes the place of the library's opendir
// for the calls this process makes to it.
extern "C" DIR* opendir(const char* name) {
  if (beforeNextOpendir) std::exchange(beforeNextOpendir, nullptr)();
  if (opendirFails != 0) {
    errno = opendirFails;
    return nullptr;
  }
  using Real = DIR* (*)(const char*);
  // RTLD_NEXT finds the next opendir after this one, which is the library's. The static local
  // looks it up once.
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "opendir"));
  return real(name);
}

namespace {

using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// The exact bytes a new log starts with. The tests compare whole files byte for byte, CRLF line
// ends included.
const std::string kHeader =
    "<HTML><HEAD><TITLE>Errorlog File</TITLE></HEAD><style> body{ font-family: sans-serif;background-color: "
    "#ffffff;font-size: 75%;color: #000000;}h1{font-family: sans-serif;font-size: 150%;color: "
    "#0000cc;font-weight: bold;background-color: #f0f0f0;}.updated{font-family: sans-serif;color: "
    "#cc0000;font-size: 110%;}.normaltext{font-family: sans-serif;font-size: 100%;color: #000000;font-weight: "
    "normal;text-transform: none;text-decoration: none;}</style><BODY>\r\n"
    "<H1 Align=Center>Errorlog File</H1><BR>\r\n"
    "<HR>\r\n";

// With this moment, MonthFirst prints 12/25/2025 and DayFirst prints 25/12/2025, both at 10:11:12.
const base::DateTime kNow{2025, 12, 25, 10, 11, 12};

// A failure thrown two procedures deep, with the lines the frames were entered on.
struct Thrown {
  // A placeholder, replaced by the caught error in throwTwoDeep.
  base::FatalError error{"X", 0, "x"};
  unsigned outerLine = 0, innerLine = 0;
};

Thrown throwTwoDeep() {
  Thrown t;
  // __LINE__ stands on the frame's own line because the expected entry names that line. Moving the
  // statement to another line breaks the expected text.
  base::ProcFrame outer("COMPARECLAWS"); t.outerLine = __LINE__;
  {
    base::ProcFrame inner("USETABLE"); t.innerLine = __LINE__;
    try {
      // Thrown and caught while both frames are live; the copy kept in t carries the frame lines
      // the entry later prints.
      throw base::failures::openError("bract3.dbf", 2);
    } catch (const base::FatalError& e) {
      t.error = e;
    }
  }
  return t;
}

// The inner frame comes before the outer. Every line ends in CRLF, and each frame line is followed
// by its own <BR> line.
std::string expectedEntry(const std::string& date, const Thrown& t) {
  return "<p class=\"updated\">Date:" + date + "  Time: 10:11:12<BR>\r\n"
         "Error DBFCDX/1001  Open error: bract3.dbf (DOS Error 2)</p><BR>\r\n"
         "Called from USETABLE(" + std::to_string(t.innerLine) + ")\r\n<BR>\r\n"
         "Called from COMPARECLAWS(" + std::to_string(t.outerLine) + ")\r\n<BR>\r\n"
         "<HR>\r\n";
}

// Four-digit years print 2025 in full in every date these tests expect.
engine::AppState stateWith(engine::DateOrder order) {
  engine::AppState s;
  s.fourDigitYears = true;
  s.dateOrder = order;
  return s;
}

TEST(ErrorLog, NewFileGetsHeaderAndOneEntryMonthFirst) {
  TempDir dir;
  Thrown t = throwTwoDeep();
  shell::appendErrorLog(dir.path(), t.error, stateWith(engine::DateOrder::MonthFirst), kNow);
  EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), kHeader + expectedEntry("12/25/2025", t));
}

TEST(ErrorLog, ExistingFileInAnyCaseGetsOnlyTheEntryDayFirst) {
  TempDir dir;
  // The log is lower-cased here, yet the entry goes into it and no file under the standard
  // spelling is made.
  writeBytes(dir / "errorlog.htm", "earlier run\r\n");
  Thrown t = throwTwoDeep();
  shell::appendErrorLog(dir.path(), t.error, stateWith(engine::DateOrder::DayFirst), kNow);
  EXPECT_EQ(readBytes(dir / "errorlog.htm"), "earlier run\r\n" + expectedEntry("25/12/2025", t));
  EXPECT_FALSE(std::filesystem::exists(dir / "ErrorLog.Htm"));
}

TEST(ErrorLog, SecondEntryAppendsWithoutSecondHeader) {
  TempDir dir;
  Thrown t = throwTwoDeep();
  auto state = stateWith(engine::DateOrder::MonthFirst);
  shell::appendErrorLog(dir.path(), t.error, state, kNow);
  shell::appendErrorLog(dir.path(), t.error, state, kNow);
  EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), kHeader + expectedEntry("12/25/2025", t) + expectedEntry("12/25/2025", t));
}

TEST(ErrorLog, NoFramesAndNoSubjectGiveBareLines) {
  TempDir dir;
  base::FatalError e("BASE", 2001, "Workarea not in use");
  // Without frames there are no "Called from" lines. Fields are zero-padded: {2025,1,2,3,4,5}
  // month first gives 01/02/2025 and 03:04:05.
  shell::appendErrorLog(dir.path(), e, stateWith(engine::DateOrder::MonthFirst), {2025, 1, 2, 3, 4, 5});
  EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), kHeader +
                                                 "<p class=\"updated\">Date:01/02/2025  Time: 03:04:05<BR>\r\n"
                                                 "Error BASE/2001  Workarea not in use</p><BR>\r\n"
                                                 "<HR>\r\n");
}

TEST(ErrorLog, UnwritableDirectoryLosesTheEntryQuietly) {
  TempDir dir;
  Thrown t = throwTwoDeep();
  // The directory does not exist. The append neither throws nor creates it.
  EXPECT_NO_THROW(shell::appendErrorLog(dir / "missing", t.error, stateWith(engine::DateOrder::MonthFirst), kNow));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Where the directory cannot be listed, the log is found under its own name, and another run's
// log made while this one looked is appended to: every failure has its entry.
TEST(ErrorLog, EveryFailureHasItsEntryAlsoWhereTheDirectoryCannotBeListed) {
  Thrown t = throwTwoDeep();
  const auto state = stateWith(engine::DateOrder::MonthFirst);
  const std::string entry = expectedEntry("12/25/2025", t);
  struct Case {
    const char* name;
    void (*around)(const std::filesystem::path& dir, const std::function<void()>& appends);
    std::string before;  // another run's log, made as this one first lists the directory
  } cases[] = {
      {"a directory of mode 0300, as its owner who is not root",
       [](const std::filesystem::path& dir, const std::function<void()>& appends) {
         // With owner nobody and mode 0300 the directory can be written and searched but not read.
         // Listing fails with EACCES, while a file under its known name can still be opened.
         testsupport::giveToNobody(dir, 0300);
         testsupport::AsNobody nobody;
         appends();
       },
       ""},
      {"no memory for the listing",
       [](const std::filesystem::path&, const std::function<void()>& appends) {
         // Reset at once so later cases list normally.
         opendirFails = ENOMEM;
         appends();
         opendirFails = 0;
       },
       ""},
      {"another run makes the log meanwhile",
       [](const std::filesystem::path& dir, const std::function<void()>& appends) {
         // The other run's log, header and all, appears just as this append first lists. The
         // append must add to that file rather than start one with a second header.
         beforeNextOpendir = [dir] { writeBytes(dir / "ErrorLog.Htm", kHeader + "theirs\r\n"); };
         appends();
         beforeNextOpendir = nullptr;
       },
       kHeader + "theirs\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.around(dir.path(), [&] {
      // Three appends per case: a header once, followed by three entries.
      for (int run = 0; run < 3; ++run) shell::appendErrorLog(dir.path(), t.error, state, kNow);
    });
    // Where no other log was made, this run's own header leads; otherwise the other run's bytes
    // do.
    EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), (c.before.empty() ? kHeader : c.before) + entry + entry + entry);
  }
}

// A disk with room for no file beyond its size in bytes.
using FullDisk = testsupport::FileSizeLimit;

TEST(ErrorLog, AFullDiskNeverLeavesALogWithoutItsHeader) {
  Thrown t = throwTwoDeep();
  const auto state = stateWith(engine::DateOrder::MonthFirst);
  const std::string entry = expectedEntry("12/25/2025", t);
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the log before the failure, if any
    rlim_t room;                        // the largest file the disk takes
    std::optional<std::string> after;   // the log after the failed append, if any
  } cases[] = {
      {"new log, no room at all", std::nullopt, 0, std::nullopt},
      {"new log, room for part of the header", std::nullopt, 100, std::nullopt},
      {"new log, room for the header only", std::nullopt, kHeader.size() + 10, std::nullopt},
      {"empty log, room for part of the header", "", 100, ""},
      {"log with entries, room for part of one more", "earlier\r\n", 20, "earlier\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.before) writeBytes(dir / "ErrorLog.Htm", *c.before);
    {
      // The limit lasts only for this block; the follow-up append below runs with room again.
      FullDisk full(c.room);
      shell::appendErrorLog(dir.path(), t.error, state, kNow);
    }
    EXPECT_EQ(std::filesystem::exists(dir / "ErrorLog.Htm"), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), *c.after);
    }
    // With room again, the next failure's entry stands in a log with its header.
    shell::appendErrorLog(dir.path(), t.error, state, kNow);
    // An existing empty log counts as having no header, so the next append writes one.
    const std::string kept = c.before.value_or("");
    EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), (kept.empty() ? kHeader : kept) + entry);
  }
}

// Memory that runs out at any point of an append leaves the log as it was; with one more
// allocation allowed each time, the append comes to write the whole entry.
TEST(ErrorLog, MemoryThatRunsOutWhileTheEntryIsMadeLeavesTheLogAsItWas) {
  Thrown t = throwTwoDeep();
  const auto state = stateWith(engine::DateOrder::MonthFirst);
  const std::string entry = expectedEntry("12/25/2025", t);
  for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("earlier\r\n")}) {
    SCOPED_TRACE(before ? "a log with entries" : "no log");
    // Starting from 0, the number of allowed allocations grows until an append gets through. Every
    // round uses a fresh directory.
    for (std::size_t allowed = 0;; ++allowed) {
      TempDir dir;
      if (before) writeBytes(dir / "ErrorLog.Htm", *before);
      bool ranOut = false;
      testsupport::failAllocations(allowed);
      try {
        shell::appendErrorLog(dir.path(), t.error, state, kNow);
      } catch (const std::bad_alloc&) {
        ranOut = true;
      }
      // Lifted before the file is checked, since reading and asserting allocate too.
      testsupport::liftMemoryLimit();
      const bool exists = std::filesystem::exists(dir / "ErrorLog.Htm");
      if (!ranOut) {
        EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), before.value_or(kHeader) + entry);
        break;
      }
      // With no log before, a failed append must leave no file; with one, its bytes must be
      // unchanged.
      ASSERT_EQ(exists, before.has_value()) << allowed << " allocations allowed" << (exists ? readBytes(dir / "ErrorLog.Htm") : "");
      if (before) {
        ASSERT_EQ(readBytes(dir / "ErrorLog.Htm"), *before) << allowed << " allocations allowed";
      }
    }
  }
}

TEST(ErrorLog, ALinkUnderTheLogsNameIsReplacedAndItsTargetLeftAlone) {
  Thrown t = throwTwoDeep();
  for (bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "link to a file" : "dangling link");
    TempDir dir, outside;
    if (targetExists) writeBytes(outside / "elsewhere.htm", "theirs");
    // The log's name is made a symbolic link into another directory, to an existing file or to
    // nothing.
    std::filesystem::create_symlink(outside / "elsewhere.htm", dir / "ErrorLog.Htm");
    shell::appendErrorLog(dir.path(), t.error, stateWith(engine::DateOrder::MonthFirst), kNow);
    if (targetExists) {
      EXPECT_EQ(readBytes(outside / "elsewhere.htm"), "theirs");
    } else {
      EXPECT_FALSE(std::filesystem::exists(outside / "elsewhere.htm"));
    }
    // After the append the name holds a regular file, not the link.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "ErrorLog.Htm"));
    EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), kHeader + expectedEntry("12/25/2025", t));
  }
}

// Runs f in a child process that an alarm ends unless it is done within ten seconds; whether
// it was done.
template <class F>
bool doneInTime(F&& f) {
  // Runs in a forked child, so an append that blocks takes only the child. The alarm's default
  // action ends it, and it then does not count as exited.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::alarm(10);
    f();
    ::_exit(0);
  }
  int status = 0;
  // A failed fork or waitpid also counts as not done in time.
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ErrorLog, WhatIsNotAFileOfItsOwnUnderTheLogsNameIsReplacedWithoutWaitingOrWritingThroughIt) {
  Thrown t = throwTwoDeep();
  struct Case {
    const char* name;
    const char* planted;  // the name it stands under
    void (*plant)(const std::filesystem::path& at, const std::filesystem::path& other);
  } cases[] = {
      {"FIFO", "ErrorLog.Htm", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"FIFO in another letter case", "errorlog.HTM",
       [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"device", "ErrorLog.Htm",
       [](const auto& at, const auto&) { ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }},
      {"second name of another file", "ERRORLOG.htm",
       [](const auto& at, const auto& other) {
         writeBytes(other, "their notes");
         // A hard link gives notes.htm a second name that differs from the log's only in letter
         // case.
         std::filesystem::create_hard_link(other, at);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.plant(dir / c.planted, dir / "notes.htm");
    EXPECT_TRUE(doneInTime([&] {
      shell::appendErrorLog(dir.path(), t.error, stateWith(engine::DateOrder::MonthFirst), kNow);
    })) << "the failure path waits for ever";
    struct stat st;
    ASSERT_EQ(::lstat((dir / "ErrorLog.Htm").c_str(), &st), 0);
    // A link count of 1 shows the log is a file of its own, not a second name of notes.htm.
    ASSERT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << "not a log of its own";  // reading a FIFO would wait
    EXPECT_EQ(readBytes(dir / "ErrorLog.Htm"), kHeader + expectedEntry("12/25/2025", t));
    // A planted name in another letter case is removed, leaving ErrorLog.Htm as the only log.
    if (std::string(c.planted) != "ErrorLog.Htm") {
      EXPECT_FALSE(std::filesystem::exists(dir / c.planted));
    }
    if (std::filesystem::exists(dir / "notes.htm")) {
      EXPECT_EQ(readBytes(dir / "notes.htm"), "their notes");
    }
  }
}

TEST(ErrorLog, ProgramErrorTextHasMessageEmptyLineAndFrames) {
  Thrown t = throwTwoDeep();
  // The same message and frames as the log, joined with "\n" and with an empty line after the
  // message, without HTML or a final newline.
  EXPECT_EQ(shell::programErrorText(t.error),
            "Error DBFCDX/1001  Open error: bract3.dbf (DOS Error 2)\n\n"
            "Called from USETABLE(" + std::to_string(t.innerLine) + ")\n"
            "Called from COMPARECLAWS(" + std::to_string(t.outerLine) + ")");
}

}  // namespace
