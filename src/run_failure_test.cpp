#include "run_failure.h"

#include <gtest/gtest.h>

#include <vector>

namespace quavrix {
namespace {

StepLocation whereCalled(CallSite call = CallSite()) {
  return stepLocationOf(call);
}

TEST(StepLocationTest, EachCallSiteHasItsOwnReturnPointAndOneCodeBase) {
  const StepLocation first = whereCalled();
  const StepLocation second = whereCalled();
  std::vector<StepLocation> again;
  for (int pass = 0; pass < 2; ++pass) again.push_back(whereCalled());

  EXPECT_EQ(first.codeBase, second.codeBase);
  EXPECT_NE(first.returnPoint, second.returnPoint);
  EXPECT_EQ(again[0], again[1]) << "one call site, one location";
}

}  // namespace
}  // namespace quavrix
