#pragma once
// Writes report text files line by line: every line is preceded by CR LF, closing adds 0x1A,
// and every byte is echoed to the console as well.
//
// A report is written to a file of its own beside its name and moved over the name only once it
// is whole and closed, so the name always holds the last whole version (or nothing). A write
// that fails is the fatal "Write error" naming the report.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/user_side.h"
#include "tables/file_io.h"
#include "tables/table_store.h"

namespace engine {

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
  bool fileOpen() const { return static_cast<bool>(fd_); }

 private:
  void emit(std::string_view bytes);
  // Ends the open report with 0x1A, closes it and puts it under its name; nothing when none is open.
  void closeFile();
  // Closes and removes the unfinished report.
  void discard() noexcept;
  [[noreturn]] void writeFailed(int err);

  tables::TableStore& store_;
  ConsoleSink& console_;
  bool outputOn_ = false;
  tables::Fd fd_;
  std::string name_;             // as the report was asked for, for failure messages
  std::filesystem::path target_;  // the name it goes under
  std::filesystem::path temp_;    // where it is written meanwhile
};

}  // namespace engine
