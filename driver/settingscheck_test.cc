#include "driver/settingscheck.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsCheckTest, NumbersAndPorts) {
  const struct {
    const char* text;
    bool number;  // a whole number from 0 to 9999999
    bool port;
  } cases[] = {
      {"0", true, false},      {"1", true, true},         {"9696", true, true},
      {"65535", true, true},   {"65536", true, false},    {"9999999", true, false},
      {"10000000", false, false}, {"", false, false},     {"abc", false, false},
      {"80x", false, false},   {" 80", false, false},     {"-1", false, false},
      {"+5", false, false},    {"999999999999", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.number, numberproblem(c.text, 0, 9999999) == nullptr) << c.text;
    EXPECT_EQ(c.port, portproblem(c.text) == nullptr) << c.text;
  }
  EXPECT_STREQ("is too small", numberproblem("0", 1, 255));
  EXPECT_STREQ("is too large", numberproblem("256", 1, 255));
  EXPECT_STREQ("is no whole number", numberproblem("COM1", 1, 255));
}

}  // namespace
