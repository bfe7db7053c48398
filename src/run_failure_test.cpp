#include "run_failure.h"

#include <gtest/gtest.h>

namespace quavrix {
namespace {

QUAVRIX_STEP StepLocation whereCalled() {
  return QUAVRIX_CALLER_LOCATION();
}

TEST(StepLocationTest, EachCallSiteHasItsOwnReturnPointAndOneCodeBase) {
  const StepLocation first = whereCalled();
  const StepLocation second = whereCalled();
  EXPECT_EQ(first.codeBase, second.codeBase);
  EXPECT_NE(first.returnPoint, second.returnPoint);
  EXPECT_EQ(first, first);
}

}  // namespace
}  // namespace quavrix
