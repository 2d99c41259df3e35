#include "link/coordinates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CoordinatesTest, LetterToX) {
  const struct { char letter; int x; } cases[] = {
      {'A', 1}, {'H', 8}, {'I', 0}, {'J', 9}, {'T', 19}, {'U', 0},
      {'a', 0}, {'5', 0}, {'\0', 0}, {static_cast<char>(0xFF), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.x, lettertox(c.letter)) << "letter " << static_cast<int>(c.letter);
}

TEST(CoordinatesTest, XToLetter) {
  // Every x outside 1 to 19, including 0 and INT32_MIN, comes back as 'U'.
  const struct { int x; char letter; } cases[] = {
      {1, 'A'}, {8, 'H'}, {9, 'J'}, {19, 'T'}, {0, 'U'}, {20, 'U'}, {-1, 'U'},
      {INT32_MIN, 'U'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.letter, xtoletter(c.x)) << "x " << c.x;
}

TEST(CoordinatesTest, MoveToXY) {
  // The y values follow 20 minus the number read, so "A0" gives 20, "A25" gives -5, "Q-3" gives
  // 23, and a text with no number reads as row 0 (y = 20).
  const struct { const char* move; int x, y; } cases[] = {
      {"Pass", 0, 0},   {"D4", 4, 16},   {"A1", 1, 19},  {"T19", 19, 1},
      {"J10", 9, 10},   {"I5", 0, 15},   {"A0", 1, 20},  {"A25", 1, -5},
      {"A", 1, 20},     // no number: row 0
      {"", 0, 20},      {"Q 16", 16, 4}, {"Q-3", 16, 23},
      {"pass", 0, 20},  {"Pass ", 15, 20},  // only exactly "Pass" is a pass
      {"A99999999999999", 1, 20 - INT32_MAX},
      {"A-99999999999999", 1, INT32_MAX},
  };
  for (const auto& c : cases) {
    // Both outputs start at -7 so that a field movetoxy leaves unwritten fails the check.
    int32_t x = -7, y = -7;
    movetoxy(c.move, &x, &y);
    EXPECT_EQ(c.x, x) << c.move;
    EXPECT_EQ(c.y, y) << c.move;
  }
}

TEST(CoordinatesTest, XYToMove) {
  // The inverse of the mapping above: (0, 5) gives "U15" because x 0 prints as 'U', and (1, 40)
  // gives row 20 - 40 = -20, so "A-20".
  const struct { int x, y; const char* move; } cases[] = {
      {0, 0, "Pass"}, {4, 16, "D4"}, {1, 19, "A1"}, {19, 1, "T19"},
      {0, 5, "U15"},  {5, 0, "E20"}, {3, 4, "C16"}, {1, 40, "A-20"},
  };
  for (const auto& c : cases) {
    char text[12];
    xytomove(c.x, c.y, text, sizeof text);
    EXPECT_STREQ(c.move, text) << c.x << "," << c.y;
  }
}

// Values far outside the board never overrun the caller's buffer, and a
// text cut to fit never reads as a move on the board.
TEST(CoordinatesTest, XYToMoveFarOutsideIsBoundedAndInvalid) {
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1000000, -99999, 20, 40, 99999,
                            1000000,   INT32_MAX};
  // Each value is tried with an 8-byte and a 12-byte limit, inside a 16-byte array, so there is
  // always room past the limit.
  for (size_t size : {size_t{8}, size_t{12}}) {
    for (int32_t x : values) {
      for (int32_t y : values) {
        char text[16];
        // The '#' fill shows a write past `size`: the byte at index `size` must still be '#'.
        memset(text, '#', sizeof text);
        xytomove(x, y, text, size);
        ASSERT_EQ('#', text[size]) << "overran a " << size << "-byte buffer";
        ASSERT_LT(strlen(text), size);
        int32_t backx, backy;
        movetoxy(text, &backx, &backy);
        // A cut text may still parse, but it must never land on columns and rows 1 to 19.
        bool onboard = backx >= 1 && backx <= 19 && backy >= 1 && backy <= 19;
        EXPECT_FALSE(onboard) << x << "," << y << " gave " << text;
      }
    }
  }
  char text[12];
  xytomove(1, INT32_MAX, text, sizeof text);
  EXPECT_STREQ("A-214748362", text);  // "A-2147483627" cut to 11 characters
  xytomove(1, INT32_MIN, text, sizeof text);
  EXPECT_STREQ("A2147483668", text);
}

TEST(CoordinatesTest, RoundTripOverTheWholeBoard) {
  // Covers all 361 points; 8 bytes is enough for the longest text, "T19".
  for (int x = 1; x <= 19; ++x) {
    for (int y = 1; y <= 19; ++y) {
      char text[8];
      xytomove(x, y, text, sizeof text);
      int32_t backx, backy;
      movetoxy(text, &backx, &backy);
      EXPECT_EQ(x, backx) << text;
      EXPECT_EQ(y, backy) << text;
    }
  }
}

TEST(CoordinatesTest, MoveErrorsCountEachFailingCheck) {
  // The cases count independent failures: "Z0" fails on both the column and the row, "" fails on
  // both, and "I5" or "A20" fails only one check.
  const struct { const char* move; int errors; } cases[] = {
      {"A1", 0}, {"H19", 0}, {"J1", 0}, {"T19", 0}, {"I5", 1}, {"U5", 1}, {"A0", 1},
      {"A20", 1}, {"Z0", 2}, {"a5", 1}, {"D", 1}, {"", 2}, {"D-4", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.errors, moveerrors(c.move)) << c.move;
}

// The moves a server may send, and texts that are no move on the board.
TEST(CoordinatesTest, BoardMoves) {
  // Only the exact "Pass" and column-plus-row texts with rows 1 to 19 are accepted; a leading
  // zero, a sign, a space, a trailing character or a lower-case letter all reject the text.
  for (const char* move : {"Pass", "A1", "T19", "J10", "H9", "Q16"})
    EXPECT_TRUE(isboardmove(move)) << move;
  for (const char* move : {"", "pass", "PASS", "Pass ", "q16", "I5", "U5", "Z99", "A0", "A20",
                           "A", "A01", "A1x", "A 1", "A-1", "A+1", "T190", "\xc1" "1"})
    EXPECT_FALSE(isboardmove(move)) << move;
}

}  // namespace
