/*
 * Tests the settings checks: which texts numberproblem and portproblem take and the reasons they
 * give. Each kind's check is reached through its table entry, and the readings that readrange and
 * nameinlist make are tested too.
 */
#include "driver/settings.h"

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
    // Each text is tried against the widest minute bound and as a port. "10000000" passes the
    // nine-digit test but exceeds 9999999, "999999999999" fails the length test, and "0" is a
    // number but no port.
    EXPECT_EQ(c.number, numberproblem(c.text, 0, 9999999) == nullptr) << c.text;
    EXPECT_EQ(c.port, portproblem(c.text) == nullptr) << c.text;
  }
  // Against 1 to 255, each reason shows which test a text fails.
  EXPECT_STREQ("is too small", numberproblem("0", 1, 255));
  EXPECT_STREQ("is too large", numberproblem("256", 1, 255));
  EXPECT_STREQ("is no whole number", numberproblem("COM1", 1, 255));
}

// The settings the dialog never asks: games in a row, and the filters of
// the requests taken.
TEST(SettingsCheckTest, CountsListsAndRanges) {
  const struct {
    const char* name;
    const char* text;
    bool good;
  } cases[] = {
      {"games", "0", true},           {"games", "5", true},           {"games", "-1", false},
      {"accept-from", "bob", true},   {"accept-from", "bob,carol", true},
      {"accept-from", "", false},     {"accept-from", "bob,,carol", false},
      {"accept-from", "bob, carol", false},
      {"accept-time", "10-60", true}, {"accept-time", "0-0", true},   {"accept-time", "60-10", false},
      {"accept-time", "10", false},   {"accept-time", "-60", false},  {"accept-time", "10-", false},
      {"accept-byoyomi", "0-5", true}, {"accept-byoyomi", "a-b", false},
  };
  for (const auto& c : cases) {
    const SettingSpec* spec = settingspec(c.name);
    ASSERT_NE(nullptr, spec) << c.name;
    // settingproblem reaches each kind's check through the table entry, so "bob, carol" fails on
    // its blank and "a-b" fails on its digits.
    EXPECT_EQ(c.good, settingproblem(*spec, c.text) == nullptr) << c.name << " " << c.text;
  }
  MinuteRange range;
  ASSERT_TRUE(readrange("10-60", &range));
  EXPECT_EQ(10, range.lowest);
  EXPECT_EQ(60, range.highest);
  EXPECT_TRUE(nameinlist("bob,Carol", "carol"));
  EXPECT_TRUE(nameinlist("bob,carol", "BOB"));
  EXPECT_FALSE(nameinlist("bob,carol", "bo"));
  // Entries are compared whole, so a name that is only a prefix of an entry is not found, and
  // neither is an entry that is a prefix of a name.
  EXPECT_FALSE(nameinlist("bobby", "bob"));
}

}  // namespace
