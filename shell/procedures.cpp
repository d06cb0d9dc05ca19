#include "shell/procedures.h"

#include <csignal>
#include <optional>
#include <string>

#include "shell/error_log.h"
#include "shell/window_layouts.h"
#include "base/failure.h"
#include "tables/file_io.h"
#include "base/text.h"

namespace shell {

Procedures::Procedures(engine::AppState& state, tables::TableStore& store, WindowSystem& windows,
                       std::function<void()> progress, const base::Clock& clock)
    : state_(state), store_(store), windows_(windows), progress_(std::move(progress)), clock_(clock) {}

void Procedures::HIDETHISWINDOW() {
  if (!windows_.current().empty()) windows_.hide(windows_.current());
}

void Procedures::SHOWTHISWINDOW() {
  if (!windows_.current().empty()) windows_.show(windows_.current());
}

void Procedures::RELEASETHISWINDOW() {
  if (!windows_.current().empty()) windows_.release(windows_.current());
}

void Procedures::SHOWMESSAGE(const std::string& text) { windows_.message(text); }

engine::TypedText Procedures::SEARCHBOXTEXT() { return windows_.textBoxText(kSectionListWindow, "text1"); }

std::string Procedures::editorFileName(std::string_view commandLine) {
  std::string line = text::trim(commandLine);
  std::size_t gap = line.find(' ');
  if (gap == std::string::npos) return {};
  std::string name = text::trim(line.substr(gap));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

void Procedures::EDITFILEWAIT(const std::string& commandLine) {
  base::ProcFrame frame("EDITFILEWAIT");
  std::string name = editorFileName(commandLine);
  // The editor only ever shows a report file of the working directory.
  if (name.empty() || name.find('/') != std::string::npos) return;
  windows_.editFile(store_.resolve(name));
}

void Procedures::PROGRESSFILESEARCH() {
  base::ProcFrame frame("PROGRESSFILESEARCH");
  if (progress_) progress_();
}

void Procedures::DBFVEWERCLAWHS() {
  base::ProcFrame frame("DBFVEWERCLAWHS");
  HIDETHISWINDOW();
  PROGRESSFILESEARCH();
  state_.dateOrder = engine::DateOrder::DayFirst;
  store_.USETABLE("barsymdb");
  engine_->CLAWCLAWSYMLISHS();
  SHOWTHISWINDOW();
}

void Procedures::WINPROCWDOCLAWSYMLISHS() {
  base::ProcFrame frame("WINPROCWDOCLAWSYMLISHS");
  HIDETHISWINDOW();
  PROGRESSFILESEARCH();
  if (!windows_.exists(kSectionListWindow)) windows_.run(sectionListWindowSpec(state_, clock_.now()));
  SHOWTHISWINDOW();
}

void Procedures::WINPROCWDOHELPEDVIEWHEADHSCLAWS() {
  base::ProcFrame frame("WINPROCWDOHELPEDVIEWHEADHSCLAWS");
  HIDETHISWINDOW();
  PROGRESSFILESEARCH();
  if (!windows_.exists(kResultsWindow)) windows_.run(resultsWindowSpec(state_, clock_.now()));
  SHOWTHISWINDOW();
}

void Procedures::WINPROCCLAW() {
  base::ProcFrame frame("WINPROCCLAW");
  if (windows_.exists(kMainWindow)) return;
  windows_.run(mainWindowSpec(state_, clock_.now()));
}

void Procedures::PDFSHOW() {
  base::ProcFrame frame("PDFSHOW");
  HIDETHISWINDOW();
  std::string DBNAM = "highkey";
  std::string DCNAM = DBNAM + ".pdf";
  if (store_.FILEPRESENT(DCNAM))
    windows_.openDocument(store_.resolve(DCNAM));
  else
    SHOWMESSAGE("File not Found!");
  SHOWTHISWINDOW();
}

void Procedures::CLAWSYMLISTSHOWHS() {
  base::ProcFrame frame("CLAWSYMLISTSHOWHS");
  HIDETHISWINDOW();
  PROGRESSFILESEARCH();
  if (text::isEmpty(state_.SRNAME)) {
    SHOWMESSAGE("Input Search Word above and Click Search Rubrics");
    SHOWTHISWINDOW();
  } else {
    RELEASETHISWINDOW();
  }
}

void Procedures::PLQUIT() {
  base::ProcFrame frame("PLQUIT");
  RELEASETHISWINDOW();
}

void Procedures::HELPEDLISTSHOWHEADHSCLAWS() {
  base::ProcFrame frame("HELPEDLISTSHOWHEADHSCLAWS");
  HIDETHISWINDOW();
  PROGRESSFILESEARCH();
  std::string chosen = windows_.selectedRowText(windows_.current(), "GridPL");
  state_.SRNAME = text::trim(chosen);
  if (!text::contains(state_.SRNAME, "Rubrics from :")) engine_->CLAWEXTRACT();
  SHOWTHISWINDOW();
}

void Procedures::handle(Action action) {
  // Every event is a procedure of its own; the user may have been at work in between.
  store_.beginProcedure();
  switch (action) {
    case Action::None: break;
    case Action::PDFSHOW: PDFSHOW(); break;
    case Action::IPCBNS: engine_->IPCBNS(); break;
    case Action::CRPCBNSS: engine_->CRPCBNSS(); break;
    case Action::IEABSA: engine_->IEABSA(); break;
    case Action::RELEASETHISWINDOW: RELEASETHISWINDOW(); break;
    case Action::SEARCHCLAWVIEWHEADHS: engine_->SEARCHCLAWVIEWHEADHS(); break;
    case Action::PLQUIT: PLQUIT(); break;
    case Action::CLAWSYMLISTSHOWHS: CLAWSYMLISTSHOWHS(); break;
    case Action::SAVECRLAWS: engine_->SAVECRLAWS(); break;
    case Action::HELPEDLISTSHOWHEADHSCLAWS: HELPEDLISTSHOWHEADHSCLAWS(); break;
  }
}

void Procedures::abandonReport() noexcept {
  if (engine_) engine_->writer().abandon();
}

namespace {
// What a start says where it does not hold the working directory; null where it does.
const char* markRefused(tables::TableStore::Mark mark) {
  using Mark = tables::TableStore::Mark;
  switch (mark) {
    case Mark::Held: return nullptr;
    case Mark::HeldElsewhere: return kAlreadyRunning;
    case Mark::NoLocks: return kNoFileLocks;
    case Mark::LockFileUnusable: return kLockFileUnusable;
    case Mark::Unavailable: return kNoMark;
  }
  return kNoMark;
}
}  // namespace

void Procedures::COMPARECLAWS() {
  base::ProcFrame frame("COMPARECLAWS");
  store_.beginProcedure();
  // The working tables have fixed names: a second run here would destroy this one's.
  if (const char* refused = markRefused(store_.claimWorkdir())) {
    SHOWMESSAGE(refused);
    return;
  }
  // Only now is no other run writing here: the temporary files a killed one left go.
  tables::removeLeftTemporaries(store_.workdir(), engine::kReportFiles);
  state_ = engine::AppState{};
  store_.ERASEFILE("printemp.dbf");
  state_.fourDigitYears = true;
  WINPROCCLAW();
  store_.CLOSEALLTABLES();
  for (const char* name : kWorkingTables) store_.ERASEFILE(name);
}

int runProgram(Procedures& procedures, engine::AppState& state, tables::TableStore& store, WindowSystem& windows,
               const base::Clock& clock) {
  // A file grown to the size limit must fail its write (EFBIG), the fatal "Write error", rather
  // than end the process with no log and the working tables left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  windows.setHandler([&procedures](Action a) { procedures.handle(a); });
  // Each step is tried on its own: one that fails (no memory, a file system error) neither skips
  // the steps after it nor leaves this function.
  auto fail = [&](const base::FatalError* e) noexcept {
    // The box's text first, so that the log's writing cannot cost it.
    std::string text;
    try {
      if (e) text = programErrorText(*e);
    } catch (...) {
      // No memory for it: the box comes all the same, empty.
    }
    procedures.abandonReport();
    try {
      if (e) appendErrorLog(store.workdir(), *e, state, clock.now());
    } catch (...) {
      // The entry is lost, as where the log cannot be opened.
    }
    try {
      store.CLOSEALLTABLES();
    } catch (...) {
      // Pending writes of a failing table are lost; the report above stands.
    }
    try {
      windows.errorBox("Program Error", text);
    } catch (...) {
      // The box could not be made; nothing is left to tell the user with.
    }
  };
  try {
    procedures.COMPARECLAWS();
  } catch (const base::FatalError& e) {
    fail(&e);
  } catch (const std::exception& e) {
    std::optional<base::FatalError> f;
    try {
      f.emplace(base::failures::unexpected(e));
    } catch (...) {
      // No memory even for its message: nothing to log, an empty box.
    }
    fail(f ? &*f : nullptr);
  }
  return 0;
}

}  // namespace shell
