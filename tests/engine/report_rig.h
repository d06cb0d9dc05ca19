#pragma once
// A run of the reports with a user-side double that records the exact editor command lines and
// messages, a captured console and a fixed clock, in a fresh temporary directory.

#include <functional>
#include <string>
#include <vector>

#include "engine/comparison.h"
#include "tests/support/world.h"

namespace reporttest {

class RecordingUserSide : public engine::UserSide {
 public:
  std::vector<std::string> log;
  // Runs while the editor would show the file: the command line it was started with.
  std::function<void(const std::string&)> onEdit;

  void HIDETHISWINDOW() override { log.push_back("hide"); }
  void SHOWTHISWINDOW() override { log.push_back("show"); }
  void RELEASETHISWINDOW() override { log.push_back("release"); }
  void SHOWMESSAGE(const std::string& text) override { log.push_back("message " + text); }
  engine::TypedText SEARCHBOXTEXT() override { return {}; }
  void EDITFILEWAIT(const std::string& commandLine) override {
    log.push_back("edit " + commandLine);
    if (onEdit) onEdit(commandLine);
  }
  void PROGRESSFILESEARCH() override { log.push_back("progress"); }
  void DBFVEWERCLAWHS() override {}
  void WINPROCWDOCLAWSYMLISHS() override {}
  void WINPROCWDOHELPEDVIEWHEADHSCLAWS() override {}
};

inline const std::vector<tables::FieldDef>& layoutB() {
  static const std::vector<tables::FieldDef> f{
      {"organ", 'C', 100, 0}, {"indx", 'C', 250, 0}, {"symptoms", 'C', 1000, 0}, {"remedy", 'C', 350, 0}};
  return f;
}

// A table of layout B holding the given SYMPTOMS texts. The slot is emptied first: the table
// may be the one an extraction left open.
inline void writeLayoutB(tables::TableStore& store, const std::string& name, const std::vector<std::string>& rows) {
  store.CLOSEALLTABLES();
  store.MAKETABLE(name, layoutB());
  store.USETABLE(name);
  for (const auto& r : rows) {
    store.APPENDROW();
    store.WRITEFIELD("SYMPTOMS", r);
  }
  store.CLOSEALLTABLES();
}

// The trimmed SYMPTOMS of every row of a table.
inline std::vector<std::string> symptomsOf(tables::TableStore& store, const std::string& name) {
  store.USETABLE(name);
  std::vector<std::string> out;
  for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW()) out.push_back(text::trim(store.READFIELD("SYMPTOMS")));
  store.CLOSEALLTABLES();
  return out;
}

// A report file from its lines: each preceded by CR LF, then 0x1A.
inline std::string reportFile(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "\r\n" + l;
  return s + "\x1A";
}

// A table row as the listing writes it.
inline std::string listed(const std::string& text) { return " " + text + " "; }

inline std::string dots(std::size_t n) { return std::string(n, '.'); }
inline std::string dashes(std::size_t n) { return std::string(n, '-'); }

struct Rig {
  testsupport::TempDir dir;
  base::FixedClock clock{testsupport::christmas()};
  tables::TableStore store{dir.path(), clock};
  engine::AppState state;
  RecordingUserSide user;
  testsupport::CapturedConsole console;
  engine::Comparison engine{store, state, user, console, clock};

  Rig() { state.fourDigitYears = true; }
};

}  // namespace reporttest
