// The result lines in the real server's layout, and the files that keep
// them: only games of two registered players are written, a player's
// file keeps its newest 23 lines and the server's its newest 250.

#include "localserver/results.h"

#include <gtest/gtest.h>

#include <string>

namespace localserver {
namespace {

const int64_t kJune1st1230 = 1717245000;  // 2024-06-01 12:30:00 UTC

FinishedGame Game(const std::string& white, const std::string& black, char winner,
                  FinishedGame::How how, double margin = 0, int size = 19) {
  FinishedGame g;
  g.white = white;
  g.black = black;
  g.winner = winner;
  g.how = how;
  g.margin = margin;
  g.size = size;
  g.unix_seconds = kJune1st1230 + 59;  // the seconds are not shown
  return g;
}

TEST(ResultLineTest, WinnerFirstInTheServersLayout) {
  const struct {
    FinishedGame game;
    const char* line;
  } cases[] = {
      {Game("bob", "alice", 'B', FinishedGame::How::kResign),
       "alice      [ NR ](B) : bob        [ NR ](W) H 0 K 6.5 19x19 B+Resign 202406011230"},
      {Game("bob", "alice", 'W', FinishedGame::How::kTime, 0, 9),
       "bob        [ NR ](W) : alice      [ NR ](B) H 0 K 6.5 9x9 W+Time 202406011230"},
      {Game("bob", "alice", 'W', FinishedGame::How::kCount, 7.5),
       "bob        [ NR ](W) : alice      [ NR ](B) H 0 K 6.5 19x19 W+7.5 202406011230"},
      // A name longer than the column pushes the rest along.
      {Game("Longername12", "alice", 'B', FinishedGame::How::kCount, 12.5, 13),
       "alice      [ NR ](B) : Longername12 [ NR ](W) H 0 K 6.5 13x13 B+12.5 202406011230"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, ResultLine(c.game));
}

TEST(ResultBookTest, FilesKeepTheNewestLinesOfRegisteredPlayersGames) {
  ResultBook book;
  EXPECT_EQ(nullptr, book.Of("alice"));
  EXPECT_EQ(nullptr, book.All());

  // A game with a guest opens the files and writes nothing.
  book.Record(Game("gx", "alice", 'B', FinishedGame::How::kResign), false);
  ASSERT_NE(nullptr, book.Of("ALICE"));
  EXPECT_TRUE(book.Of("alice")->empty());
  ASSERT_NE(nullptr, book.Of("gx"));
  ASSERT_NE(nullptr, book.All());
  EXPECT_TRUE(book.All()->empty());
  EXPECT_EQ(nullptr, book.Of("bob"));

  for (int i = 0; i < 251; ++i)
    book.Record(Game("bob", "alice", i % 2 ? 'W' : 'B', FinishedGame::How::kCount, i + 0.5),
                true);
  const std::vector<std::string>* alice = book.Of("alice");
  ASSERT_EQ(ResultBook::kPlayerLines, alice->size());
  EXPECT_EQ(*alice, *book.Of("bob"));
  EXPECT_NE(std::string::npos, alice->front().find("B+228.5 ")) << alice->front();
  EXPECT_NE(std::string::npos, alice->back().find("B+250.5 ")) << alice->back();
  ASSERT_EQ(ResultBook::kServerLines, book.All()->size());
  EXPECT_NE(std::string::npos, book.All()->front().find("W+1.5 ")) << book.All()->front();
}

TEST(ResultListingTest, ClientModeWrapsTheLinesInFileMarks) {
  std::vector<std::string> lines = {"one", "two"};
  EXPECT_EQ("25 File\r\none\r\ntwo\r\n25 File\r\n", ResultListing(true, lines));
  EXPECT_EQ("one\r\ntwo\r\n", ResultListing(false, lines));
  EXPECT_EQ("25 File\r\n25 File\r\n", ResultListing(true, {}));
}

}  // namespace
}  // namespace localserver
