#pragma once
// What the benchmarks share: a user side that does nothing, and the real law tables when they
// are at hand (copied into a scratch directory first; never written where they lie).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/user_side.h"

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

}  // namespace benchsupport
