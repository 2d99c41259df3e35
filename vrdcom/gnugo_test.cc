// A short real game with GNU Go on a pseudo-terminal, through the five
// entry points: a few moves each way, then we pass until GNU Go passes
// too, which ends the game; its extra pass must stay inside the library.
// GNU Go's own SGF record then referees every move.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/gnugo_on_pty.h"
#include "tests/harness/sgf_record.h"
#include "vrdcom/vrdcom.h"

namespace {

const char* const kGnuGo = GnuGoOnPty::kGnuGo;
const int kPatienceMs = 30000;  // a bound on waiting, not a claim about speed

int64_t wallms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using Move = SgfMove;

bool pollmove(int32_t* x, int32_t* y) {
  const int64_t end = wallms() + kPatienceMs;
  while (wallms() < end) {
    if (receivexy(x, y))
      return true;
  }
  return false;
}

class GnuGoGame : public ::testing::TestWithParam<int> {};

TEST_P(GnuGoGame, FewMovesThenPassesToTheEnd) {
  if (access(kGnuGo, X_OK) != 0)
    GTEST_SKIP() << "GNU Go is not installed at " << kGnuGo << " (Debian package gnugo)";
  const int colorcode = GetParam();  // the engine's colour: 2 Black, 1 White
  const char engine = colorcode == 2 ? 'B' : 'W';
  const char us = colorcode == 2 ? 'W' : 'B';
  const std::string sgf =
      testing::TempDir() + "vrdcom_gnugo_" + std::to_string(getpid()) + "_" + engine + ".sgf";
  unlink(sgf.c_str());
  GnuGoOnPty gnugo(colorcode == 2 ? "black" : "white", sgf);
  ASSERT_TRUE(gnugo.started());
  setenv("VRDCOM_COM1", gnugo.path().c_str(), 1);
  ASSERT_EQ(initcom(1), 1);
  ASSERT_EQ(newgame(colorcode), 1);

  std::vector<Move> game;
  std::set<std::pair<int, int>> taken;
  auto engineplays = [&]() -> bool {
    int32_t x = -1, y = -1;
    if (!pollmove(&x, &y))
      return false;
    game.push_back({engine, x, y});
    taken.insert({x, y});
    return true;
  };
  auto weplay = [&](int x, int y) -> bool {
    if (sendxy(x, y) != 1)
      return false;
    game.push_back({us, x, y});
    taken.insert({x, y});
    return true;
  };

  if (engine == 'B') {
    ASSERT_TRUE(engineplays());
  }
  // A few moves of ours on points far apart, skipping any GNU Go took.
  const std::pair<int, int> candidates[] = {{4, 16}, {16, 4}, {10, 10}, {4, 4}, {16, 16},
                                            {10, 3}, {3, 10}, {17, 10}, {10, 17}};
  int played = 0;
  for (const auto& c : candidates) {
    if (played == 3)
      break;
    if (taken.count(c))
      continue;
    ASSERT_TRUE(weplay(c.first, c.second));
    ASSERT_TRUE(engineplays());
    ++played;
  }
  // Now we pass every turn; GNU Go passes too once nothing is worth a
  // move, and the two passes end its game.
  bool over = false;
  for (int turn = 0; turn < 150 && !over; ++turn) {
    ASSERT_TRUE(weplay(0, 0));
    ASSERT_TRUE(engineplays());
    over = game.back().x == 0 && game.back().y == 0;
  }
  ASSERT_TRUE(over) << "GNU Go never passed";

  // GNU Go records the result once its game is over, after its extra pass.
  const int64_t end = wallms() + kPatienceMs;
  int32_t x, y;
  int handedon = 0;
  while (readwholefile(sgf).find("RE[") == std::string::npos && wallms() < end)
    handedon += receivexy(&x, &y);
  for (int i = 0; i < 50; ++i)  // whatever else is on the line
    handedon += receivexy(&x, &y);
  EXPECT_EQ(handedon, 0) << "a move was handed on after the game ended";

  const std::string record = readwholefile(sgf);
  ASSERT_NE(record.find("RE["), std::string::npos) << record;
  std::vector<Move> recorded = sgfmoves(record);
  // GNU Go's record holds every move exactly as it went through the
  // library, in order, and at most its one extra pass beyond.
  ASSERT_GE(recorded.size(), game.size()) << record;
  EXPECT_EQ(std::vector<Move>(recorded.begin(), recorded.begin() + game.size()), game);
  ASSERT_LE(recorded.size(), game.size() + 1);
  if (recorded.size() == game.size() + 1) {
    EXPECT_EQ(recorded.back(), (Move{engine, 0, 0}));
  }

  closecom();
  unsetenv("VRDCOM_COM1");
  unlink(sgf.c_str());
}

INSTANTIATE_TEST_SUITE_P(EngineColour, GnuGoGame, ::testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 2 ? "EngineBlack" : "EngineWhite");
                         });

}  // namespace
