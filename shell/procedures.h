#pragma once
// The shell's procedures: the services the engine calls, the window procedures and handlers,
// start-up and shut-down. Windows are reached only through WindowSystem, so the same code runs
// under Qt and under the tests' scripted double.

#include <functional>
#include <string>
#include <string_view>

#include "engine/comparison.h"
#include "engine/user_side.h"
#include "engine/app_state.h"
#include "shell/window_system.h"
#include "base/clock.h"
#include "tables/table_store.h"

namespace shell {

class Procedures final : public engine::UserSide {
 public:
  Procedures(engine::AppState& state, tables::TableStore& store, WindowSystem& windows, std::function<void()> progress,
             const base::Clock& clock);

  void attach(engine::Comparison& engine) { engine_ = &engine; }

  // Services.
  void HIDETHISWINDOW() override;
  void SHOWTHISWINDOW() override;
  void RELEASETHISWINDOW() override;
  void SHOWMESSAGE(const std::string& text) override;
  engine::TypedText SEARCHBOXTEXT() override;
  void EDITFILEWAIT(const std::string& commandLine) override;
  void PROGRESSFILESEARCH() override;

  // Window procedures.
  void DBFVEWERCLAWHS() override;
  void WINPROCWDOCLAWSYMLISHS() override;
  void WINPROCWDOHELPEDVIEWHEADHSCLAWS() override;
  void WINPROCCLAW();

  // Handlers.
  void PDFSHOW();
  void CLAWSYMLISTSHOWHS();
  void PLQUIT();
  void HELPEDLISTSHOWHEADHSCLAWS();
  void handle(Action action);

  // Start-up, the main window's loop, shut-down.
  void COMPARECLAWS();
  // On the failure path, before anything is shown: the engine lets go of an unfinished report.
  void abandonReport() noexcept;

  // The file an editor command line names: the text after the program, quotes removed.
  static std::string editorFileName(std::string_view commandLine);

 private:
  engine::AppState& state_;
  tables::TableStore& store_;
  WindowSystem& windows_;
  std::function<void()> progress_;
  const base::Clock& clock_;
  engine::Comparison* engine_ = nullptr;
};

// The working tables the normal end erases, in order.
inline constexpr const char* kWorkingTables[] = {"dbnam12.dbf", "indxtemp.dbf", "printemp.dbf", "quizdb.dbf",
                                                 "qztemp.dbf",  "temp4.dbf",    "temp5.dbf",    "barsymdb.dbf"};

// What a start says where another run holds the working directory.
inline constexpr const char* kAlreadyRunning = "lawcompare is already running in this directory.";
// What it says where the directory's file system locks no files, or where the directory cannot
// be marked as in use for another reason; it ends then too, changing nothing.
inline constexpr const char* kNoFileLocks =
    "lawcompare cannot work in this directory: its file system cannot lock files, which the program needs.";
inline constexpr const char* kNoMark =
    "lawcompare cannot mark this directory as in use by this run, so it does not start here.";
// What it says where what stands under the lock file's name cannot be opened or locked (a link,
// a FIFO, another user's file this one may not open): it ends, removing nothing.
inline constexpr const char* kLockFileUnusable =
    "lawcompare cannot mark this directory as in use: it cannot lock the file .lawcompare.lock there, so it does "
    "not start here. If no run of lawcompare works in this directory, remove that file.";

// The whole run under the failure path: a fatal failure is logged to ErrorLog.Htm, every table
// is closed and the "Program Error" box shown. The exit code is 0 either way.
int runProgram(Procedures& procedures, engine::AppState& state, tables::TableStore& store, WindowSystem& windows,
               const base::Clock& clock);

}  // namespace shell
