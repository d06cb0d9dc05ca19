/*
 * Echoes every emitted byte to the console, and also writes it to the open report once
 * REPORTOUTPUTON has been called. OPENREPORTFILE closes any report still open, then starts one
 * under the asked name with a .txt extension. CLOSEREPORTFILE ends the report with 0x1A and
 * commits it. A failed write or commit abandons the report and throws a write error naming it.
 */
#include "engine/report_writer.h"

#include "base/failure.h"
#include "base/text.h"
#include "tables/workdir.h"

namespace engine {

ReportWriter::ReportWriter(tables::TableStore& store, ConsoleSink& console) : store_(store), console_(console) {}

ReportWriter::~ReportWriter() { abandon(); }

void ReportWriter::abandon() noexcept { file_.abandon(); }

void ReportWriter::writeFailed(int err) {
  // Abandoned first, so the unfinished report is let go before the failure propagates.
  abandon();
  throw base::failures::writeError(name_, err);
}

void ReportWriter::closeFile() {
  if (!file_.active()) return;
  if (!file_.write("\x1A") || !file_.commit()) writeFailed(tables::osErr());
}

void ReportWriter::emit(std::string_view bytes) {
  console_.write(bytes);
  // The console gets the bytes even when output is off or no report is open.
  if (outputOn_ && file_.active() && !file_.write(bytes)) writeFailed(tables::osErr());
}

void ReportWriter::OPENREPORTFILE(std::string_view name) {
  base::ProcFrame frame("OPENREPORTFILE");
  CLOSEREPORTFILE();
  const std::string file = tables::withExtension(name, ".txt");
  // An existing report keeps the spelling it has. Others may read the report while it is
  // written, not write it.
  if (const int err = file_.begin(store_.resolve(file)); err != 0) throw base::failures::createError(file, err);
  name_ = file;
}

void ReportWriter::REPORTOUTPUTON() {
  base::ProcFrame frame("REPORTOUTPUTON");
  outputOn_ = true;
}

void ReportWriter::WRITEREPORTLINE(std::string_view text) {
  base::ProcFrame frame("WRITEREPORTLINE");
  std::string line = "\r\n";
  line.append(text);
  emit(line);
}

void ReportWriter::LISTTABLEROWS() {
  base::ProcFrame frame("LISTTABLEROWS");
  store_.GOTOFIRSTROW();
  std::string line;
  while (!store_.ATTABLEEND()) {
    line.assign("\r\n");
    line += store_.ROWDELETED() ? '*' : ' ';
    line += text::trim(store_.READFIELD("SYMPTOMS"));
    line += ' ';
    emit(line);
    store_.SKIPROW();
  }
}

void ReportWriter::CLOSEREPORTFILE() {
  base::ProcFrame frame("CLOSEREPORTFILE");
  closeFile();
}

}  // namespace engine
