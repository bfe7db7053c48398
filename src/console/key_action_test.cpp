/*
 * Pins isCharacter() for the byte values 0 to 255 and for the key codes from kKeyLeft to
 * kKeyOther.
 */
#include "console/key_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/key.h"

namespace quavrix {
namespace {

TEST(KeyActionTest, WhichKeysAreCharacters) {
  const std::vector<int> controlCharacters = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  for (int key = 0; key < 256; ++key) {
    SCOPED_TRACE(key);
    // From 32 up every byte counts, 127 too; below that only the listed ones, so 13 and 27 do not.
    const bool expected = key >= 32 || std::find(controlCharacters.begin(), controlCharacters.end(),
                                                 key) != controlCharacters.end();
    EXPECT_EQ(isCharacter(key), expected);
  }
  for (int key = kKeyLeft; key <= kKeyOther; ++key) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(isCharacter(key));
  }
}

}  // namespace
}  // namespace quavrix
