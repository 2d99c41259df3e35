#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// Server text reaches the terminal with nothing it could act on.
TEST(TextTest, ShownTextHasNoControlCharacters) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain Q16", "plain Q16"},
      {"\x1b[31mred\x1b[0m", "^[[31mred^[[0m"},
      {"bell\x07", "bell^G"},
      {"del\x7f", "del^?"},
      {"\x9b" "2J", "\\x9B2J"},
      {"tab\there", "tab^Ihere"},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_STREQ(c.shown, platform::showtext(c.text, out, sizeof out));
  }
  // Cut to fit, never in the middle of a shown character.
  char small[6];
  EXPECT_STREQ("ab^[", platform::showtext("ab\x1b\x1b", small, sizeof small));
}

TEST(TextTest, NumbersAsTyped) {
  EXPECT_EQ(80, platform::numberfromtext("80x"));
  EXPECT_EQ(-12, platform::numberfromtext("  -12"));
  EXPECT_EQ(0, platform::numberfromtext("abc"));
  EXPECT_EQ(2147483647, platform::numberfromtext("99999999999"));
}

}  // namespace
