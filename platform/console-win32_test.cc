// The Windows console's keyboard check, for real.  Under Wine _kbhit never
// sees a key, so only this can be checked here: the check returns (it does
// not wait for a key that never comes), with no key.  keyboard_test.cc
// tests its logic with fed keys.
#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleKeyboard, ReturnsWithoutAKey) {
  EXPECT_EQ(-1, platform::readkey(0));
  EXPECT_EQ(-1, platform::readkey(5));
  platform::endkeyboardcheck();
  EXPECT_EQ(0, platform::stopsignal());
}

}  // namespace
