#include "engine/report_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tables/failure.h"
#include "tables/text.h"

namespace engine {

namespace {

std::string withTxt(std::string_view name) {
  std::string n(name);
  if (std::filesystem::path(n).extension().empty()) n += ".txt";
  return n;
}

}  // namespace

ReportWriter::ReportWriter(tables::TableStore& store, ConsoleSink& console) : store_(store), console_(console) {}

ReportWriter::~ReportWriter() { discard(); }

void ReportWriter::discard() noexcept {
  if (temp_.empty()) return;
  fd_.reset();
  ::unlink(temp_.c_str());
  temp_.clear();
}

void ReportWriter::writeFailed(int err) {
  discard();
  throw tables::failures::writeError(name_, err);
}

void ReportWriter::closeFile() {
  if (!fd_) return;
  if (!tables::writeFull(fd_.get(), "\x1A")) writeFailed(tables::osErr());
  // On disk before it replaces the last whole version: a crash must not leave an empty name.
  if (::fsync(fd_.get()) != 0) writeFailed(tables::osErr());
  if (!fd_.close()) writeFailed(tables::osErr());
  if (::rename(temp_.c_str(), target_.c_str()) != 0) writeFailed(tables::osErr());
  temp_.clear();
}

void ReportWriter::emit(std::string_view bytes) {
  console_.write(bytes);
  if (outputOn_ && fd_ && !tables::writeFull(fd_.get(), bytes)) writeFailed(tables::osErr());
}

void ReportWriter::OPENREPORTFILE(std::string_view name) {
  tables::ProcFrame frame("OPENREPORTFILE");
  CLOSEREPORTFILE();
  const std::string file = withTxt(name);
  // An existing report keeps the spelling it has.
  std::filesystem::path target = store_.resolve(file);
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw tables::failures::createError(file, EISDIR);
    // A report another program holds, by either kind of lock, is not ours to replace. A link
    // under the name is simply replaced; what it points to is never touched.
    if (S_ISREG(st.st_mode)) {
      tables::Fd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
      if (old && tables::heldElsewhere(old.get())) throw tables::failures::createError(file, EWOULDBLOCK);
    }
  }
  std::filesystem::path temp;
  tables::Fd fd = tables::createBeside(target, temp);
  if (!fd) throw tables::failures::createError(file, tables::osErr());
  // Others may read the report while it is written, not write it.
  if (tables::takeLock(fd.get(), true) != tables::Lock::Taken) {
    const int err = tables::osErr();
    fd.reset();
    ::unlink(temp.c_str());
    throw tables::failures::createError(file, err);
  }
  fd_ = std::move(fd);
  name_ = file;
  target_ = std::move(target);
  temp_ = std::move(temp);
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
