#include <cstdint>
#include <string>
#include <string_view>

#include "engine/comparison.h"
#include "engine/working_tables.h"
#include "base/failure.h"
#include "base/text.h"

namespace engine {

namespace {


// The report's heading always puts the month first, whatever order is in force.
std::string headingLine(const base::DateTime& t) {
  return std::string(11, ' ') + "Date: " + twoDigits(t.month) + "/" + twoDigits(t.day) + "/" +
         std::to_string(t.year) + std::string(4, ' ') + "Time: " + twoDigits(t.hour) + ":" + twoDigits(t.minute) +
         ":" + twoDigits(t.second);
}

bool notBlank(const tables::RowView& row) { return !text::isEmpty(row.field("SYMPTOMS")); }

// Shrinks every run of three or more blank rows that follows a text row to the run's last row;
// blank rows ahead of the first text row stay.
void compactBlankRuns(tables::TableStore& store) {
  store.APPENDROW();
  store.LOCATEROW(notBlank);
  while (store.ROWFOUND()) {
    std::int64_t r1 = store.ROWNUMBER();
    store.CONTINUELOCATE();
    std::int64_t r2 = store.ROWFOUND() ? store.ROWNUMBER() : store.ROWCOUNT() + 1;
    if (r2 - r1 > 3) {
      store.GOTOROW(r1 + 1);
      store.DELETEROWS(r2 - r1 - 2);
    }
    store.GOTOROW(r1 + 1);
    store.LOCATEROW(notBlank, true);
  }
  store.PACKTABLE();
}

}  // namespace

void Comparison::PRINTERFINALHSCLAW() {
  base::ProcFrame frame("PRINTERFINALHSCLAW");
  state_.dateOrder = DateOrder::DayFirst;
  compactBlankRuns(store_);

  writer_.WRITEREPORTLINE("\x12");
  store_.GOTOFIRSTROW();
  writer_.OPENREPORTFILE("Clawsect.prn");
  writer_.REPORTOUTPUTON();
  writer_.WRITEREPORTLINE(headingLine(clock_.now()));
  writer_.WRITEREPORTLINE(std::string(11, ' ') + std::string(34, '-'));
  writer_.WRITEREPORTLINE();
  writer_.WRITEREPORTLINE(std::string(20, ' ') + "Extracted Rubrics");
  writer_.WRITEREPORTLINE(std::string(20, ' ') + std::string(17, '-'));
  writer_.WRITEREPORTLINE();
  writer_.LISTTABLEROWS();
  writer_.WRITEREPORTLINE();
  writer_.WRITEREPORTLINE(std::string(14, ' ') + "End of Extracted Pages of Criminal Laws");
  writer_.WRITEREPORTLINE();
  writer_.CLOSEREPORTFILE();
  writer_.WRITEREPORTLINE("\x12");

  user_.EDITFILEWAIT("notepad \"Clawsect.prn\"");

  // printemp gathers every extraction since the pair was chosen; the final version shows them all.
  store_.USETABLE("printemp");
  auto add = [this](std::string_view text) { appendText(store_, text); };
  add("");
  add("Extracted List from Both Criminal Laws");
  add(std::string(38, '-'));
  store_.APPENDFROMTABLE("temp4");
  add("");

  add("");
  add("COMPARISON OF CRIMINAL LAWS 2023");
  add(std::string(32, '-'));
  add("");
  const std::string search = "Search  :" + text::upper(text::trim(state_.SRNAME));
  add(search);
  add(std::string(search.size(), '-'));
  add("");

  // What the user saved in the editor is what goes in.
  store_.IMPORTTEXTLINES("Clawsect.prn");

  store_.USETABLE("printemp");
  writer_.OPENREPORTFILE("Clawsect.prn");
  writer_.REPORTOUTPUTON();
  writer_.LISTTABLEROWS();
  writer_.CLOSEREPORTFILE();

  if (!store_.FILEPRESENT("Clawsect.prn")) {
    user_.SHOWMESSAGE("File not Found!");
    return;
  }
  user_.EDITFILEWAIT("notepad  Clawsect.prn");
  user_.SHOWMESSAGE("Extracted Pages are Saved in this Directory");
  state_.SRNAME.clear();
  store_.CLOSEALLTABLES();
}

}  // namespace engine
