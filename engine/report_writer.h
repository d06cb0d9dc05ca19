#pragma once
// Writes report text files line by line: every line is preceded by CR LF, closing adds 0x1A,
// and every byte is echoed to the console as well.

#include <string_view>

#include "engine/shell.h"
#include "tables/table_store.h"

namespace engine {

class ReportWriter {
 public:
  ReportWriter(tables::TableStore& store, ConsoleSink& console);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  void OPENREPORTFILE(std::string_view name);
  void REPORTOUTPUTON();
  void WRITEREPORTLINE(std::string_view text = {});
  // One line per row of the current table: a blank ("*" when deleted), the trimmed SYMPTOMS, a blank.
  void LISTTABLEROWS();
  void CLOSEREPORTFILE();

  bool outputOn() const { return outputOn_; }
  bool fileOpen() const { return fd_ >= 0; }

 private:
  void emit(std::string_view bytes);
  // Ends the open report file with 0x1A and closes it; nothing when none is open.
  void closeFile();

  tables::TableStore& store_;
  ConsoleSink& console_;
  bool outputOn_ = false;
  int fd_ = -1;
};

}  // namespace engine
