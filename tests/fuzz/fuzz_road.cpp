// Any bytes as both law tables of a pair, played along the whole road through the scripted
// windows: the pair, the section list, a search, Save List, an extraction with both versions of
// its report, and the exits. A finding is a law table changed by even one byte, a failure other
// than the store's own reaching the failure path, or any crash or sanitizer report.
//
// Input: two bytes giving the old table's length (modulo what there is), one byte choosing the
// search word and the row to extract, then the old table's bytes and the new table's.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/world.h"

namespace {

std::string slurp(const std::filesystem::path& p) { return testsupport::readBytes(p); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t rest = size - 3;
  const std::size_t oldLen = (data[0] | (data[1] << 8)) % (rest + 1);
  const unsigned choice = data[2];
  const std::string oldAct(reinterpret_cast<const char*>(data + 3), oldLen);
  const std::string newAct(reinterpret_cast<const char*>(data + 3 + oldLen), rest - oldLen);

  testsupport::World w;
  testsupport::writeBytes(w.dir / "bract3.dbf", oldAct);
  testsupport::writeBytes(w.dir / "dact3249.dbf", newAct);

  using testsupport::ScriptedWindows;
  w.windows.onOpen("WDOCLAW", [](ScriptedWindows& s) {
    s.press("B2");
    s.press("B5");
  });
  w.windows.onOpen("WDOCLAWSYMLIS", [choice](ScriptedWindows& s) {
    // A piece of a heading the list shows, or (now and then) nothing at all.
    std::string word;
    const auto& rows = s.gridRows();
    if (!rows.empty() && choice % 8 != 0) {
      const std::string& row = rows[choice % rows.size()];
      const std::size_t colon = row.find(':');
      word = row.substr(colon == std::string::npos ? 0 : colon + 1, 1 + choice % 6);
    }
    s.type(word);
    s.press("B1");
    s.press("B3");
  });
  w.windows.onOpen("WDOHELPEDVIEWHD", [choice](ScriptedWindows& s) {
    s.press("B1");
    // One of the entries found, as a user would choose; a header or blank row when there is none.
    const auto& rows = s.gridRows();
    std::vector<int> entries;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(':') != std::string::npos && rows[i].rfind("Rubrics from :", 0) != 0)
        entries.push_back(static_cast<int>(i) + 1);
    if (!entries.empty())
      s.select(entries[choice % entries.size()]);
    else
      s.select(rows.empty() ? 0 : static_cast<int>(1 + choice % rows.size()));
    s.activateGrid();
    s.press("B2");
  });

  shell::runProgram(w.procedures, w.state, w.store, w.windows, w.clock);

  if (slurp(w.dir / "bract3.dbf") != oldAct || slurp(w.dir / "dact3249.dbf") != newAct) std::abort();
  if (w.windows.count("error *") > 1) std::abort();
  // The store's failures are expected of such tables; any other exception is a fault of ours.
  if (slurp(w.dir / "ErrorLog.Htm").find("BASE/9999") != std::string::npos) std::abort();
  return 0;
}
