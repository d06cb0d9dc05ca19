#include "base/failure.h"

#include <utility>

namespace base {

namespace {
std::vector<CallFrame>& frames() {
  static std::vector<CallFrame> stack;
  return stack;
}
// The chain where the failure now on its way out left its innermost procedure.
std::vector<CallFrame>& unwound() {
  static std::vector<CallFrame> chain;
  return chain;
}
}  // namespace

ProcFrame::ProcFrame(const char* procedure, unsigned line) : uncaught_(std::uncaught_exceptions()) {
  // A procedure runs: any failure unwound before was handled.
  unwound().clear();
  frames().push_back({procedure, line});
}

ProcFrame::~ProcFrame() {
  // The first frame a failure unwinds is the innermost: the whole chain still stands.
  if (std::uncaught_exceptions() > uncaught_ && unwound().empty()) unwound() = chain();
  frames().pop_back();
}

std::vector<CallFrame> ProcFrame::takeUnwound() { return std::exchange(unwound(), {}); }

std::vector<CallFrame> ProcFrame::chain() {
  const auto& s = frames();
  return {s.rbegin(), s.rend()};
}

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
