#include "platform/host_io.h"

#include <gtest/gtest.h>

#include <string>

namespace quavrix {
namespace {

// A message is the program's name, a colon and the text on one line, the
// longest ones too, which go out in pieces.
TEST(HostIoTest, AMessageIsOneWholeLineWhateverItsLength) {
  for (const std::size_t length : {0u, 10u, 1017u, 1018u, 5000u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    testing::internal::CaptureStderr();
    sayOnStandardError("prog", text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: " + text + "\n");
  }
}

}  // namespace
}  // namespace quavrix
