/*
 * Table-driven tests of the Board rules on fresh 5x5 boards: captures, occupied points, suicide, a
 * capture made by a move with no liberties, single-stone ko, and a two-stone capture that sets no
 * ban. Each step is turned from a text point into (x, y) with ParsePoint, so the tests also rely
 * on that parser. Separate tests check that captured stones leave the board, off-board points,
 * whole-chain removal, territory ownership codes, and round trips between ParsePoint and
 * PointName.
 */
#include "localserver/board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace localserver {
namespace {

struct Step {
  char color;         // 'B' or 'W'
  const char* point;  // "C3"
  PlayResult expect;
  // Its value is compared only when `expect` is kOk, because Play writes the count only then.
  int captured;       // checked on kOk only
};

struct RuleCase {
  const char* name;
  std::vector<Step> steps;
};

// Any letter other than 'B' is treated as white.
Stone ColorOf(char c) { return c == 'B' ? Stone::kBlack : Stone::kWhite; }

// Every step is played on one 5x5 board; each must give its result.
TEST(BoardTest, RulesTable) {
  // A trace of the ko case: black C4, B3 and C2, and white D4, E3 and D2, leave C3 and D3 as two
  // mouths side by side. White C3 is then captured by black D3, a lone stone with the single
  // liberty C3, so C3 is banned. After the exchange A5 and E5 the ban is gone; white retakes at
  // C3, which bans D3 in turn.
  const std::vector<RuleCase> cases = {
      {"corner capture",
       {{'W', "A1", PlayResult::kOk, 0}, {'B', "A2", PlayResult::kOk, 0},
        {'B', "B1", PlayResult::kOk, 1}}},
      {"occupied point",
       {{'B', "C3", PlayResult::kOk, 0}, {'W', "C3", PlayResult::kOccupied, 0},
        {'B', "C3", PlayResult::kOccupied, 0}}},
      {"single-stone suicide is refused",
       {{'B', "A2", PlayResult::kOk, 0}, {'B', "B1", PlayResult::kOk, 0},
        {'W', "A1", PlayResult::kSuicide, 0}}},
      {"chain suicide is refused",
       {{'B', "A3", PlayResult::kOk, 0}, {'B', "B2", PlayResult::kOk, 0},
        {'B', "C1", PlayResult::kOk, 0}, {'W', "A1", PlayResult::kOk, 0},
        {'W', "B1", PlayResult::kOk, 0}, {'W', "A2", PlayResult::kSuicide, 0}}},
      {"a move without liberties that captures is legal",
       {{'B', "A2", PlayResult::kOk, 0}, {'B', "B1", PlayResult::kOk, 0},
        {'W', "A3", PlayResult::kOk, 0}, {'W', "B2", PlayResult::kOk, 0},
        {'W', "C1", PlayResult::kOk, 0}, {'W', "A1", PlayResult::kOk, 2}}},
      {"ko: no immediate retake, retake after a move elsewhere",
       {{'B', "C4", PlayResult::kOk, 0}, {'B', "B3", PlayResult::kOk, 0},
        {'B', "C2", PlayResult::kOk, 0}, {'W', "D4", PlayResult::kOk, 0},
        {'W', "E3", PlayResult::kOk, 0}, {'W', "D2", PlayResult::kOk, 0},
        {'W', "C3", PlayResult::kOk, 0}, {'B', "D3", PlayResult::kOk, 1},
        {'W', "C3", PlayResult::kKo, 0}, {'W', "A5", PlayResult::kOk, 0},
        {'B', "E5", PlayResult::kOk, 0}, {'W', "C3", PlayResult::kOk, 1},
        {'B', "D3", PlayResult::kKo, 0}}},
      {"taking two stones is no ko",
       {{'W', "B3", PlayResult::kOk, 0}, {'W', "C3", PlayResult::kOk, 0},
        {'B', "B4", PlayResult::kOk, 0}, {'B', "C4", PlayResult::kOk, 0},
        {'B', "A3", PlayResult::kOk, 0}, {'B', "B2", PlayResult::kOk, 0},
        {'B', "C2", PlayResult::kOk, 0}, {'W', "E3", PlayResult::kOk, 0},
        {'W', "D4", PlayResult::kOk, 0}, {'W', "D2", PlayResult::kOk, 0},
        {'B', "D3", PlayResult::kOk, 2}, {'W', "C3", PlayResult::kOk, 1}}},
  };
  // Each case gets its own board, so the cases cannot affect one another.
  for (const RuleCase& c : cases) {
    Board board(5);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      int x = 0, y = 0;
      ASSERT_TRUE(ParsePoint(s.point, 5, &x, &y)) << c.name << ": " << s.point;
      // -1 is a sentinel, so a kOk result that left the count unwritten would show up.
      int captured = -1;
      EXPECT_EQ(s.expect, board.Play(ColorOf(s.color), x, y, &captured))
          << c.name << ", step " << i << " " << s.color << " " << s.point;
      if (s.expect == PlayResult::kOk) {
        EXPECT_EQ(s.captured, captured) << c.name << ", step " << i;
      }
    }
  }
}

TEST(BoardTest, CapturedStonesLeaveTheBoard) {
  Board board(5);
  // Only the B1 move is checked; A2 and B1 take white's last liberties at A1.
  board.Play(Stone::kWhite, 0, 0, nullptr);                // A1
  board.Play(Stone::kBlack, 0, 1, nullptr);                // A2
  ASSERT_EQ(PlayResult::kOk, board.Play(Stone::kBlack, 1, 0, nullptr));  // B1
  EXPECT_EQ(Stone::kEmpty, board.At(0, 0));
  EXPECT_EQ(Stone::kBlack, board.At(1, 0));
}

TEST(BoardTest, OffBoard) {
  Board board(5);
  // Each point lies one step outside a different edge of the board.
  const int points[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 5}};
  for (const auto& p : points)
    EXPECT_EQ(PlayResult::kOffBoard, board.Play(Stone::kBlack, p[0], p[1], nullptr));
}

TEST(BoardTest, RemoveChainTakesTheWholeChain) {
  Board board(5);
  // (2,2)-(2,3) are linked vertically and (2,3)-(3,3) horizontally, so the three stones form one
  // chain; the white stone at (0,0) is apart from it.
  board.Play(Stone::kBlack, 2, 2, nullptr);
  board.Play(Stone::kBlack, 2, 3, nullptr);
  board.Play(Stone::kBlack, 3, 3, nullptr);
  board.Play(Stone::kWhite, 0, 0, nullptr);
  EXPECT_EQ(3, board.RemoveChain(2, 3));
  EXPECT_EQ(Stone::kEmpty, board.At(2, 2));
  EXPECT_EQ(Stone::kEmpty, board.At(3, 3));
  EXPECT_EQ(Stone::kWhite, board.At(0, 0));
  // The chain is already gone, so the point is empty and nothing is removed.
  EXPECT_EQ(0, board.RemoveChain(2, 2));
}

TEST(BoardTest, TerritoryCount) {
  // Black wall on column B, white wall on column D: column A is Black's,
  // column E White's, column C touches both and is neutral.
  Board board(5);
  // The two walls never touch each other, so every Play here succeeds without a capture.
  for (int y = 0; y < 5; ++y) {
    board.Play(Stone::kBlack, 1, y, nullptr);
    board.Play(Stone::kWhite, 3, y, nullptr);
  }
  int black = -1, white = -1;
  std::vector<PointOwner> owners;
  board.CountTerritory(&black, &white, &owners);
  EXPECT_EQ(5, black);
  EXPECT_EQ(5, white);
  ASSERT_EQ(25u, owners.size());
  std::string row;
  // Row 0 read from A to E: Black territory '5', black stone '0', neutral '3', white stone '1' and
  // White territory '4'.
  for (int x = 0; x < 5; ++x) row += static_cast<char>(owners[x]);
  EXPECT_EQ("50314", row);

  // The empty board is a single region that touches no stone, so it counts as neutral and gives 0
  // to both sides.
  Board empty(5);
  empty.CountTerritory(&black, &white, nullptr);
  EXPECT_EQ(0, black);
  EXPECT_EQ(0, white);
}

TEST(BoardTest, ParsePoint) {
  const struct { const char* text; int size; bool ok; int x, y; } cases[] = {
      {"D4", 19, true, 3, 3},    {"d4", 19, true, 3, 3},   {"J1", 19, true, 8, 0},
      {"H8", 19, true, 7, 7},    {"T19", 19, true, 18, 18}, {"A1", 9, true, 0, 0},
      {"J9", 9, true, 8, 8},     {"I5", 19, false, 0, 0},  {"A0", 19, false, 0, 0},
      {"A20", 19, false, 0, 0},  {"U5", 19, false, 0, 0},  {"K9", 9, false, 0, 0},
      {"A10", 9, false, 0, 0},   {"Pass", 19, false, 0, 0}, {"", 19, false, 0, 0},
      {"A", 19, false, 0, 0},    {"A123", 19, false, 0, 0}, {"4D", 19, false, 0, 0},
  };
  for (const auto& c : cases) {
    int x = -1, y = -1;
    EXPECT_EQ(c.ok, ParsePoint(c.text, c.size, &x, &y)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.x, x) << c.text;
      EXPECT_EQ(c.y, y) << c.text;
      // PointName always writes an upper-case column, so "d4" must come back as "D4".
      EXPECT_EQ(std::string(1, static_cast<char>(toupper(c.text[0]))) + (c.text + 1),
                PointName(x, y));
    }
  }
}

}  // namespace
}  // namespace localserver
