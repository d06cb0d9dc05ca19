#include "base/failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/support/memory_limit.h"

namespace {

std::string lines(const std::vector<base::CallFrame>& chain) {
  std::string s;
  for (const auto& f : chain) s += f.procedure + "(" + std::to_string(f.line) + ")\n";
  return s;
}

// Procedures that returned before the failure came leave nothing in its chain, and the chain is
// taken once.
TEST(ProcFrame, TheUnwoundChainHoldsOnlyTheProceduresTheFailureLeft) {
  unsigned outerLine = 0, innerLine = 0;
  try {
    base::ProcFrame outer("WINPROCCLAW"); outerLine = __LINE__;
    {
      base::ProcFrame returned("IPCBNS");
      base::ProcFrame deeper("CLAWLISTVEWHS");
    }
    base::ProcFrame inner("CRPCBNSS"); innerLine = __LINE__;
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  EXPECT_EQ(lines(base::ProcFrame::takeUnwound()),
            "CRPCBNSS(" + std::to_string(innerLine) + ")\nWINPROCCLAW(" + std::to_string(outerLine) + ")\n");
  EXPECT_EQ(lines(base::ProcFrame::takeUnwound()), "");
  EXPECT_EQ(lines(base::ProcFrame::chain()), "");
}

// Memory runs out two procedures deep and stays out while the failure unwinds them; then it comes
// back. Ends the process: 0 when the frames came off and left the whole chain.
[[noreturn]] void unwindWithNoMemoryLeft() {
  unsigned outerLine = 0, innerLine = 0;
  try {
    base::ProcFrame outer("CLAWLISTVEWHS"); outerLine = __LINE__;
    base::ProcFrame inner("DISTINCTROWTEXTS"); innerLine = __LINE__;
    testsupport::failAllocations();
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  testsupport::liftMemoryLimit();
  const std::string left = lines(base::ProcFrame::takeUnwound());
  const std::string expected =
      "DISTINCTROWTEXTS(" + std::to_string(innerLine) + ")\nCLAWLISTVEWHS(" + std::to_string(outerLine) + ")\n";
  if (left != expected) std::fprintf(stderr, "chain left:\n%sexpected:\n%s", left.c_str(), expected.c_str());
  std::_Exit(left == expected && base::ProcFrame::chain().empty() ? 0 : 1);
}

TEST(ProcFrame, MemoryThatStaysOutWhileAFailureUnwindsLeavesTheWholeChain) {
  EXPECT_EXIT(unwindWithNoMemoryLeft(), testing::ExitedWithCode(0), "");
}

}  // namespace
