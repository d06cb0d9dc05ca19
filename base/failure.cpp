#include "base/failure.h"

#include <utility>

namespace base {

namespace {
struct Entry {
  const char* procedure;
  unsigned line;
};
// The active procedures, outermost first, in the first `depth` places. A popped place keeps its
// entry until a push takes it, so the chain a failure unwound stays readable without a copy.
struct Frames {
  std::vector<Entry> places;
  std::size_t depth = 0;
  // The depth where the failure now on its way out left its innermost procedure; 0 when none.
  std::size_t unwound = 0;
};
Frames& frames() {
  static Frames f;
  return f;
}
std::vector<CallFrame> innermostFirst(std::size_t depth) {
  const auto& places = frames().places;
  std::vector<CallFrame> out;
  out.reserve(depth);
  for (std::size_t i = depth; i-- > 0;) out.push_back({places[i].procedure, places[i].line});
  return out;
}
}  // namespace

ProcFrame::ProcFrame(const char* procedure, unsigned line) : uncaught_(std::uncaught_exceptions()) {
  Frames& f = frames();
  // A procedure runs: any failure unwound before was handled.
  f.unwound = 0;
  if (f.depth == f.places.size()) {
    f.places.push_back({procedure, line});
  } else {
    f.places[f.depth] = {procedure, line};
  }
  ++f.depth;
}

ProcFrame::~ProcFrame() {
  Frames& f = frames();
  // The first frame a failure unwinds is the innermost: the whole chain still stands.
  if (std::uncaught_exceptions() > uncaught_ && f.unwound == 0) f.unwound = f.depth;
  --f.depth;
}

std::vector<CallFrame> ProcFrame::takeUnwound() {
  std::vector<CallFrame> out = innermostFirst(frames().unwound);
  frames().unwound = 0;
  return out;
}

std::vector<CallFrame> ProcFrame::chain() { return innermostFirst(frames().depth); }

FatalError::FatalError(std::string component, int number, std::string description, std::string subject,
                       int osError)
    : std::runtime_error(description),
      component_(std::move(component)),
      number_(number),
      description_(std::move(description)),
      subject_(std::move(subject)),
      osError_(osError),
      chain_(ProcFrame::chain()) {}

std::string FatalError::message() const {
  std::string m = "Error " + component_ + "/" + std::to_string(number_) + "  " + description_;
  if (!subject_.empty()) m += ": " + subject_;
  if (osError_ != 0) m += " (DOS Error " + std::to_string(osError_) + ")";
  return m;
}

namespace failures {
FatalError openError(const std::string& file, int osError) {
  return {kTableComponent, 1001, "Open error", file, osError};
}
FatalError createError(const std::string& file, int osError) {
  return {kTableComponent, 1004, "Create error", file, osError};
}
FatalError readError(const std::string& file, int osError) {
  return {kTableComponent, 1010, "Read error", file, osError};
}
FatalError writeError(const std::string& file, int osError) {
  return {kTableComponent, 1011, "Write error", file, osError};
}
FatalError corruption(const std::string& file) { return {kTableComponent, 1012, "Corruption detected", file}; }
FatalError noVariable(const std::string& field) { return {kBaseComponent, 1003, "Variable does not exist", field}; }
FatalError noWorkarea(const std::string& operation) {
  return {kBaseComponent, 2001, "Workarea not in use", operation};
}
FatalError unexpected(const std::exception& e) {
  FatalError f(kBaseComponent, 9999, e.what());
  std::vector<CallFrame> left = ProcFrame::takeUnwound();
  if (!left.empty()) f.chain_ = std::move(left);
  return f;
}
}  // namespace failures

}  // namespace base
