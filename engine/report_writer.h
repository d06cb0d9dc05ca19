#pragma once
// Writes report text files line by line: every line is preceded by CR LF, closing adds 0x1A,
// and every byte is echoed to the console as well.
//
// A report replaces the file under its name by the file level's one rule (tables::FileReplacement):
// written to a temporary file in its directory and renamed over the name once whole and closed,
// so the name holds the last whole version (or nothing), and the new file carries who may read
// the old one; written in place where the directory lets no name be replaced or those rights
// cannot be carried over. A report that may not be replaced is the fatal "Create error"; a write
// that fails, or a directory that cannot be synced after the rename (which a power cut could
// undo), the fatal "Write error"; both name the report.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/user_side.h"
#include "tables/file_io.h"
#include "tables/table_store.h"

namespace engine {

// The reports' file names: the temporary files a run killed while writing one may have left are
// removed at the next start.
inline constexpr std::string_view kReportFiles[] = {"Clawsect.prn", "templist.txt"};

class ReportWriter {
 public:
  ReportWriter(tables::TableStore& store, ConsoleSink& console);
  ~ReportWriter();  // an unfinished report is dropped; the name keeps what it held
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  void OPENREPORTFILE(std::string_view name);
  void REPORTOUTPUTON();
  void WRITEREPORTLINE(std::string_view text = {});
  // One line per row of the current table: a blank ("*" when deleted), the trimmed SYMPTOMS, a blank.
  void LISTTABLEROWS();
  void CLOSEREPORTFILE();

  bool outputOn() const { return outputOn_; }
  bool fileOpen() const { return file_.active(); }

  // Lets go of an unfinished report before a failure is shown: its temporary file is removed
  // (one written in place stays as far as it got).
  void abandon() noexcept;

 private:
  void emit(std::string_view bytes);
  // Ends the open report with 0x1A, closes it and puts it under its name; nothing when none is open.
  void closeFile();
  [[noreturn]] void writeFailed(int err);

  tables::TableStore& store_;
  ConsoleSink& console_;
  bool outputOn_ = false;
  tables::FileReplacement file_;
  std::string name_;  // as the report was asked for, for failure messages
};

}  // namespace engine
