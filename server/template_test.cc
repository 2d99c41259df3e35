/*
 * These tests exercise matchtemplate and matchwhole with fixed texts, checking the returned field
 * count, the stored fields, the fields left untouched after a mismatch, number saturation, token
 * cutting, high bytes and the end position matchwhole gives.
 */
#include "server/template.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

TEST(TemplateTest, WhiteSpaceInTheTemplateMatchesAnyRunEvenNone) {
  int32_t a = 0, b = 0;
  // "%d" reads 1, the line feed in the pattern absorbs the single blank, and the second "%d" reads
  // 5; the text after 5 is never looked at.
  EXPECT_EQ(2, matchtemplate("1 5\r\n\r\n 7", "%d\n%d", {numberfield(&a), numberfield(&b)}));
  EXPECT_EQ(1, a);
  EXPECT_EQ(5, b);
  // The blank between ")" and "(" in the pattern matches no white space at all.
  EXPECT_EQ(2, matchtemplate("(3)(4)", "(%d) (%d)", {numberfield(&a), numberfield(&b)}));
  EXPECT_EQ(4, b);
}

TEST(TemplateTest, CountsFieldsReadBeforeTheFirstMismatchAndKeepsThem) {
  char name[16] = "old";
  int32_t n = 0, m = -1;
  // "x" is no number, so the count stops at 2 and m keeps -1.
  EXPECT_EQ(2, matchtemplate("7 bob x", "%d %s %d", {numberfield(&n), textfield(name, 16),
                                                     numberfield(&m)}));
  EXPECT_EQ(7, n);
  EXPECT_STREQ("bob", name);
  EXPECT_EQ(-1, m);
  EXPECT_EQ(0, matchtemplate("", "%d", {numberfield(&n)}));
  // "%s" skips the blanks, finds the end of the text and reads nothing.
  EXPECT_EQ(0, matchtemplate("   ", "%s", {textfield(name, 16)}));
  // The literal "8" fails against "9" before any field is reached.
  EXPECT_EQ(0, matchtemplate("9 x", "8 %s", {textfield(name, 16)}));
}

TEST(TemplateTest, Numbers) {
  int32_t n = 0;
  // Reading stops at "x"; text left over after the pattern does not count against the match.
  EXPECT_EQ(1, matchtemplate("  -12x", "%d", {numberfield(&n)}));
  EXPECT_EQ(-12, n);
  EXPECT_EQ(1, matchtemplate("+8", "%d", {numberfield(&n)}));
  EXPECT_EQ(8, n);
  // A sign followed by a blank is no number.
  EXPECT_EQ(0, matchtemplate("- 8", "%d", {numberfield(&n)}));
  EXPECT_EQ(1, matchtemplate("99999999999999999999", "%d", {numberfield(&n)}));
  EXPECT_EQ(INT32_MAX, n);
  EXPECT_EQ(1, matchtemplate("-99999999999999999999", "%d", {numberfield(&n)}));
  EXPECT_EQ(INT32_MIN, n);
}

TEST(TemplateTest, CharacterIsReadWithoutSkippingWhiteSpace) {
  char c = 0;
  int32_t n = 0;
  // "%d" reads 3, "(" matches, and "%c" takes the blank that follows.
  EXPECT_EQ(2, matchtemplate("3( B)", "%d(%c", {numberfield(&n), characterfield(&c)}));
  EXPECT_EQ(' ', c);
}

// An over-long token is cut to its destination; the rest of it is
// skipped, and matching goes on after it.
TEST(TemplateTest, OverLongTokenIsCutAndTheRestSkipped) {
  char small[4];
  int32_t n = 0;
  EXPECT_EQ(2, matchtemplate("abcdefgh 42", "%s %d", {textfield(small, sizeof small),
                                                      numberfield(&n)}));
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(42, n);
  bool cut = false;
  EXPECT_EQ(1, matchtemplate("abcd", "%s", {textfield(small, sizeof small, &cut)}));
  EXPECT_TRUE(cut);
  // Exactly size - 1 bytes fit, so nothing is cut.
  EXPECT_EQ(1, matchtemplate("abc", "%s", {textfield(small, sizeof small, &cut)}));
  EXPECT_FALSE(cut);
}

// Bytes above 0x7F, telnet's 0xFF among them, are ordinary characters.
TEST(TemplateTest, HighBytesAreTokenCharacters) {
  char token[8];
  int32_t n = 0;
  EXPECT_EQ(2, matchtemplate("\xff\xfb\x01x 5", "%s %d", {textfield(token, sizeof token),
                                                        numberfield(&n)}));
  EXPECT_STREQ("\xff\xfb\x01x", token);
  // The literal 0x7F differs from 0xFF, so the count is 0.
  EXPECT_EQ(0, matchtemplate("\xff", "\x7f%d", {numberfield(&n)}));
}

// matchwhole succeeds only when every character of the template matched;
// what it read before a mismatch is stored all the same.
TEST(TemplateTest, WholeMatchGivesThePositionAfterIt) {
  char name[16] = "";
  const char text[] = "9 bob declines your request for a match.\r\n1 5";
  const char* end = matchwhole(text, "9 %s declines your request for a match.",
                               {textfield(name, sizeof name)});
  ASSERT_NE(nullptr, end);
  // The position points just past the matched sentence, at its CR LF.
  EXPECT_STREQ("\r\n1 5", end);
  EXPECT_STREQ("bob", name);
  // The text runs out before the pattern does, so the result is null.
  EXPECT_EQ(nullptr, matchwhole("9 bob declines your request", "9 %s declines your request for",
                                {textfield(name, sizeof name)}));
  // "carol" is stored before "accepts" fails against "declines".
  EXPECT_EQ(nullptr, matchwhole("9 carol accepts", "9 %s declines", {textfield(name, sizeof name)}));
  EXPECT_STREQ("carol", name);
}

}  // namespace
