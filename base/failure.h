#pragma once
// Fatal run-time failures and the chain of active procedures they report.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace base {

// One level of the "Called from" chain: a procedure and the line where its frame was entered.
struct CallFrame {
  std::string procedure;
  unsigned line = 0;
};

// Pushed at the top of every procedure; popped on the way out, also when a failure unwinds it.
// Popping allocates nothing and cannot throw, also when memory has run out.
class ProcFrame {
 public:
  // The name is kept as given: a string that lives for the whole run, such as a literal. The
  // default argument takes the caller's line (clang 14 has no std::source_location).
  explicit ProcFrame(const char* procedure, unsigned line = __builtin_LINE());
  ~ProcFrame();
  ProcFrame(const ProcFrame&) = delete;
  ProcFrame& operator=(const ProcFrame&) = delete;

  // The active procedures, innermost first.
  static std::vector<CallFrame> chain();
  // The chain as it stood in the innermost procedure that a failure not of our own (one that
  // carries no chain, such as std::bad_alloc) unwound since a procedure was last entered; taken
  // once, empty when there is none.
  static std::vector<CallFrame> takeUnwound();

 private:
  int uncaught_;  // exceptions already in flight when the procedure was entered
};

class FatalError;
namespace failures {
FatalError unexpected(const std::exception& e);
}

// An unexpected failure: only the failure path catches it. The chain is taken when it is thrown,
// before unwinding pops the frames.
class FatalError : public std::runtime_error {
 public:
  FatalError(std::string component, int number, std::string description, std::string subject = {},
             int osError = 0);

  const std::string& component() const { return component_; }
  int number() const { return number_; }
  const std::string& description() const { return description_; }
  // The file, or without a file the operation or field concerned; may be empty.
  const std::string& subject() const { return subject_; }
  // The operating system's error number; 0 when it gave none.
  int osError() const { return osError_; }
  const std::vector<CallFrame>& calledFrom() const { return chain_; }

  // "Error COMPONENT/NUMBER  Description: subject (DOS Error n)"
  std::string message() const;

 private:
  friend FatalError failures::unexpected(const std::exception& e);

  std::string component_;
  int number_;
  std::string description_;
  std::string subject_;
  int osError_;
  std::vector<CallFrame> chain_;
};

// The table store's failures, each with its fixed description.
namespace failures {
inline constexpr const char* kTableComponent = "DBFCDX";
inline constexpr const char* kBaseComponent = "BASE";
FatalError openError(const std::string& file, int osError);
FatalError createError(const std::string& file, int osError);
FatalError readError(const std::string& file, int osError);
FatalError writeError(const std::string& file, int osError);
FatalError corruption(const std::string& file);
FatalError noVariable(const std::string& field);
FatalError noWorkarea(const std::string& operation);
// A failure not of our own, with the chain of the procedures it unwound.
FatalError unexpected(const std::exception& e);
}  // namespace failures

}  // namespace base
