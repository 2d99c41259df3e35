#include "driver/gamerecord.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/gamestate.h"

namespace {

std::string readall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The move nodes of an SGF text, without the root node and line ends.
std::string movesof(const std::string& sgf) {
  std::string moves;
  size_t start = sgf.find("\n;");
  if (start == std::string::npos)
    return "";
  for (size_t i = start; i < sgf.size(); ++i) {
    if (sgf[i] != '\n')
      moves += sgf[i];
  }
  return moves;
}

ServerMove move(int32_t number, char color, const char* text) {
  ServerMove m = ServerMove();
  m.number = number;
  m.color = color;
  snprintf(m.text, sizeof m.text, "%s", text);
  return m;
}

class GameRecordTest : public testing::Test {
 protected:
  GameRecordTest() {
    // A name of this test's own in the test runner's temporary folder.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    sgf_ = testing::TempDir() + "gamerecord-" + test->name() + ".sgf";
    std::remove(sgf_.c_str());
    files_.path = sgf_;
    record_.setsgfpath(sgf_.c_str());
    GameState game = GameState();
    snprintf(game.mycolor, sizeof game.mycolor, "B");
    snprintf(game.whitename, sizeof game.whitename, "bob");
    snprintf(game.blackname, sizeof game.blackname, "alice");
    game.whitetime = game.blacktime = 2400;
    record_.gamestart(game);
  }

  std::string moves() { return movesof(readall(sgf_)); }

  // The relay takes a move of the server's, and the record follows.
  void play(int32_t number, char color, const char* text) {
    list_.place(move(number, color, text));
    list_.take(number);
    record_.update(list_);
  }

  // Removes the record's files once the record (declared after it) has
  // closed them.
  struct Files {
    std::string path;
    ~Files() {
      std::remove(path.c_str());
      std::remove((path + ".tmp").c_str());
    }
  };

  std::string sgf_;
  Files files_;
  MoveList list_;
  GameRecord record_;
};

// After every step the file is a whole record of the moves so far.
TEST_F(GameRecordTest, WholeAfterEveryMove) {
  EXPECT_EQ("", moves());
  EXPECT_EQ(")\n", readall(sgf_).substr(readall(sgf_).size() - 2));
  const char* moves12[] = {"D4", "Q16", "C3", "R4", "D16", "Q3", "E17", "C15", "F3", "O17",
                           "K10", "Pass"};
  std::string expected;
  // O is the 14th column: there is no I.
  const char* nodes[] = {";B[dp]", ";W[pd]", ";B[cq]", ";W[qp]", ";B[dd]", ";W[pq]",
                         ";B[ec]", ";W[ce]", ";B[fq]", ";W[nc]", ";B[jj]", ";W[]"};
  for (int i = 0; i < 12; ++i) {
    play(i, i % 2 == 0 ? 'B' : 'W', moves12[i]);
    expected += nodes[i];
    EXPECT_EQ(expected + ")", moves()) << i;
  }
  // Ten moves to a line.
  EXPECT_NE(std::string::npos, readall(sgf_).find(";W[nc]\n;B[jj];W[])\n"));
}

// The counting stage's pass is added once, however often the server calls
// for "done"; a game resumed one pass before its end goes on from there.
TEST_F(GameRecordTest, CountingPassAndResumption) {
  play(0, 'B', "D4");
  play(1, 'W', "Pass");
  for (int calls = 0; calls < 2; ++calls) {
    list_.setcountingpass('B');
    record_.update(list_);
  }
  EXPECT_EQ(";B[dp];W[];B[])", moves());
  // Back in play one pass before the end, as a resumed game comes back.
  list_.setcountingpass(0);
  record_.update(list_);
  EXPECT_EQ(";B[dp];W[])", moves());
  play(2, 'B', "Q16");
  EXPECT_EQ(";B[dp];W[];B[pd])", moves());

  GameEnd end = GameEnd();
  end.reason = GameEnd::kResigns;
  end.loser = 'W';
  snprintf(end.words, sizeof end.words, "White resigns.");
  record_.result(end, list_);
  std::string sgf = readall(sgf_);
  EXPECT_NE(std::string::npos, sgf.find("PB[alice]PW[bob]TM[2400]RE[B+Resign]")) << sgf;
  EXPECT_EQ(";B[dp];W[];B[pd])", moves());
}

}  // namespace
