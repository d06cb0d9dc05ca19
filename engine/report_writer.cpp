#include "engine/report_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tables/failure.h"
#include "tables/text.h"

namespace engine {

namespace {

std::string withTxt(std::string_view name) {
  std::string n(name);
  if (std::filesystem::path(n).extension().empty()) n += ".txt";
  return n;
}

// A failed write is not reported: the bytes are simply missing from the file.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

ReportWriter::ReportWriter(tables::TableStore& store, ConsoleSink& console) : store_(store), console_(console) {}

ReportWriter::~ReportWriter() { closeFile(); }

void ReportWriter::closeFile() {
  if (fd_ < 0) return;
  writeAll(fd_, "\x1A");
  ::close(fd_);
  fd_ = -1;
}

void ReportWriter::emit(std::string_view bytes) {
  console_.write(bytes);
  if (outputOn_ && fd_ >= 0) writeAll(fd_, bytes);
}

void ReportWriter::OPENREPORTFILE(std::string_view name) {
  tables::ProcFrame frame("OPENREPORTFILE");
  CLOSEREPORTFILE();
  std::string file = withTxt(name);
  std::filesystem::path path = store_.resolve(file);
  // Truncate only once the lock is ours, so a writer that holds the file keeps its contents.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw tables::failures::createError(file, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    throw tables::failures::createError(file, err);
  }
  fd_ = fd;
}

void ReportWriter::REPORTOUTPUTON() {
  tables::ProcFrame frame("REPORTOUTPUTON");
  outputOn_ = true;
}

void ReportWriter::WRITEREPORTLINE(std::string_view text) {
  tables::ProcFrame frame("WRITEREPORTLINE");
  std::string line = "\r\n";
  line.append(text);
  emit(line);
}

void ReportWriter::LISTTABLEROWS() {
  tables::ProcFrame frame("LISTTABLEROWS");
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
  tables::ProcFrame frame("CLOSEREPORTFILE");
  closeFile();
}

}  // namespace engine
