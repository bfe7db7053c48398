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

// A call site names itself by its file's name and line alone: the same
// source gives the same report wherever it was checked out and built.
TEST(StepLocationTest, TheFoldersOfTheBuildDoNotChangeALocation) {
  const unsigned line = 41;
  const StepLocation here =
      stepLocationOf(CallSite("/work/quavrix/src/zzm/output_channel.cpp", line));
  for (const char* file :
       {"/home/someone/build/../quavrix-1.0/src/zzm/output_channel.cpp",
        "src/zzm/output_channel.cpp", "output_channel.cpp", "/tmp/x/output_channel.cpp"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(stepLocationOf(CallSite(file, line)), here);
  }
  EXPECT_NE(
      stepLocationOf(CallSite("/work/quavrix/src/zzm/output_channel.cpp", line + 1)).returnPoint,
      here.returnPoint);
  EXPECT_NE(stepLocationOf(CallSite("/work/quavrix/src/app/main_sequence.cpp", line)).returnPoint,
            here.returnPoint);
}

}  // namespace
}  // namespace quavrix
