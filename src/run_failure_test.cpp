#include "run_failure.h"

#include <gtest/gtest.h>

#include <vector>

namespace quavrix {
namespace {

StepLocation whereCalled(CallSite call = CallSite::current()) {
  return stepLocationOf(call);
}

TEST(StepLocationTest, EachCallSiteHasItsOwnReturnPointAndOneCodeBase) {
  const StepLocation first = whereCalled();
  const StepLocation second = whereCalled();
  // clang-format off
  const StepLocation left = whereCalled(), right = whereCalled();  // one line, two calls
  // clang-format on
  std::vector<StepLocation> again;
  for (int pass = 0; pass < 2; ++pass) again.push_back(whereCalled());

  EXPECT_EQ(first.codeBase, second.codeBase);
  EXPECT_EQ(first.codeBase, left.codeBase);
  EXPECT_NE(first.returnPoint, second.returnPoint);
  EXPECT_NE(left.returnPoint, right.returnPoint);
  EXPECT_EQ(again[0], again[1]) << "one call site, one location";
}

}  // namespace
}  // namespace quavrix
