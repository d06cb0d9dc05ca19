#pragma once
// The working tables' own layout and the one way the engine writes their rows.

#include <string_view>
#include <vector>

#include "tables/table_store.h"

namespace engine {

// indxtemp: the designation and the entry, each up to 1000 characters.
inline const std::vector<tables::FieldDef> kIndexLayout{
    {"organ", 'C', 100, 0}, {"indx", 'C', 1000, 0}, {"symptoms", 'C', 1000, 0}, {"remedy", 'C', 250, 0}};

// barsymdb, temp4, temp5, dbnam12, quizdb.
inline const std::vector<tables::FieldDef> kListLayout{
    {"organ", 'C', 100, 0}, {"indx", 'C', 250, 0}, {"symptoms", 'C', 1000, 0}, {"remedy", 'C', 350, 0}};

// A blank row at the end of the current table, holding the text in SYMPTOMS.
inline void appendText(tables::TableStore& store, std::string_view text) {
  store.APPENDROW();
  store.WRITEFIELD("SYMPTOMS", text);
}

}  // namespace engine
