#pragma once
// What the benchmarks share: a user side that does nothing, and the real law tables when they
// are at hand (copied into a scratch directory first; never written where they lie).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/user_side.h"
#include "tables/table_store.h"

namespace benchsupport {

namespace fs = std::filesystem;

// No progress screen, no windows, no editor.
class QuietUserSide : public engine::UserSide {
 public:
  void HIDETHISWINDOW() override {}
  void SHOWTHISWINDOW() override {}
  void RELEASETHISWINDOW() override {}
  void SHOWMESSAGE(const std::string& text) override { lastMessage = text; }
  engine::TypedText SEARCHBOXTEXT() override { return {}; }
  void EDITFILEWAIT(const std::string&) override {}
  void PROGRESSFILESEARCH() override {}
  void DBFVEWERCLAWHS() override {}
  void WINPROCWDOCLAWSYMLISHS() override {}
  void WINPROCWDOHELPEDVIEWHEADHSCLAWS() override {}
  std::string lastMessage;
};

class NullConsole : public engine::ConsoleSink {
 public:
  void write(std::string_view) override {}
};

// LAWCOMPARE_LAWDATA names another folder; by default the one beside the source tree.
inline fs::path lawData() {
  if (const char* env = std::getenv("LAWCOMPARE_LAWDATA")) return env;
  return fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "lawdata";
}

// Copies a real law table into dir, writable since the list builder opens law tables for
// writing. False when it is not at hand.
inline bool copyLawTable(const std::string& table, const fs::path& dir) {
  fs::path from = lawData() / (table + ".dbf");
  std::error_code ec;
  fs::copy_file(from, dir / from.filename(), fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::permissions(dir / from.filename(), fs::perms::owner_read | fs::perms::owner_write, ec);
  return true;
}

// A law table of the generated acts: SYMPTOMS C254, ORGAN C100, one row per line.
inline void writeLawTable(tables::TableStore& store, const std::string& name, const std::vector<std::string>& lines) {
  store.MAKETABLE(name, {{"SYMPTOMS", 'C', 254, 0}, {"ORGAN", 'C', 100, 0}});
  store.USETABLE(name);
  for (const auto& line : lines) {
    store.APPENDROW();
    store.WRITEFIELD("SYMPTOMS", line);
    store.WRITEFIELD("ORGAN", "Generated Act");
  }
  store.CLOSEALLTABLES();
}

// An act of the given length in the real layout: a section heading every 10 lines, numbered
// as the acts number them, and lines of body text between.
inline std::vector<std::string> numberedAct(int lines, unsigned seed) {
  static const char* kBody[] = {
      "shall be punished with imprisonment of either description for a term which may extend to",
      "three years, or with fine, or with both, and the court may direct that the property be",
      "(2) Nothing in this section applies to a person who acts in good faith in the course of his",
      "(b) where the offence is committed in any place of worship or in any building used as a",
      "Illustration.-A takes property belonging to Z out of Z's possession without his consent.",
      "Explanation.-It is not necessary that the thing taken should be moved by the offender.",
  };
  std::mt19937 rng(seed);
  std::vector<std::string> act;
  act.reserve(static_cast<std::size_t>(lines));
  for (int n = 0; n < lines; ++n) {
    if (n % 10 != 0) {
      act.push_back(kBody[rng() % std::size(kBody)]);
      continue;
    }
    const int s = n / 10 + 1;
    std::string number = std::to_string(s) + (s % 13 == 0 ? "A" : "");
    act.push_back(number + ". Offence number " + std::to_string(s) + " in relation to property.-Whoever commits it");
  }
  return act;
}

// The resident memory of this process in MB: the peak since the last reset (or the start),
// and now.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline double residentMB(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0 && line.size() > key.size() && line[key.size()] == ':')
      return std::strtod(line.c_str() + key.size() + 1, nullptr) * 1024 / 1e6;  // given in kB
  return 0;
}
inline double peakResidentMB() { return residentMB("VmHWM"); }
inline double residentNowMB() { return residentMB("VmRSS"); }

}  // namespace benchsupport
