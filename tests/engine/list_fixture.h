#pragma once
// Small helpers shared by the heading-index, section-list and search tests.

#include <set>
#include <string>
#include <vector>

#include "tests/support/world.h"

namespace testsupport {

// A law table with SYMPTOMS of the given width; the rows numbered in `deleted` (from 1) are
// marked deleted.
inline void writeWideLawTable(tables::TableStore& store, const std::string& name, int width,
                              const std::vector<std::string>& lines, const std::set<int>& deleted = {}) {
  store.MAKETABLE(name, {{"SYMPTOMS", 'C', width, 0}});
  store.USETABLE(name);
  int n = 0;
  for (const auto& line : lines) {
    store.APPENDROW();
    store.WRITEFIELD("SYMPTOMS", line);
    if (deleted.count(++n)) store.DELETEROW();
  }
  store.CLOSEALLTABLES();
}

// Every row's field, trimmed, in row order; the slot is left empty.
inline std::vector<std::string> column(tables::TableStore& store, const std::string& table,
                                       const std::string& field = "SYMPTOMS") {
  std::vector<std::string> out;
  store.USETABLE(table);
  for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW()) out.push_back(text::trim(store.READFIELD(field)));
  store.CLOSEALLTABLES();
  return out;
}

// The IPC/BNS law tables with the given lines.
inline void writePair(World& w, const std::vector<std::string>& oldAct, const std::vector<std::string>& newAct) {
  writeLawTable(w.store, "bract3", oldAct);
  writeLawTable(w.store, "dact3249", newAct);
}

// Presses the IPC/BNS button as the main window's handler would.
inline void choosePair(World& w, shell::Action pair = shell::Action::IPCBNS) { w.fromWindow(shell::kMainWindow, pair); }

}  // namespace testsupport
