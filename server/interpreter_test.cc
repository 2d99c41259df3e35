#include "server/interpreter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Real server text (NNGS 1.1.22 in client mode), one whole message each.
const char kRequestAsBlack[] =
    "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
    "9 Use <match alice W 19 40 0> or <decline alice> to respond.\r\n1 5\r\n";
const char kStartGame1[] =
    "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n1 5\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n\r\n1 6\r\n";
const char kStartGame2[] =
    "9 Match [2] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [2] with bob.\r\n1 5\r\n"
    "15 Game 2 I: alice (0 2400 -1) vs bob (0 2390 -1)\r\n"
    "15 Game 2 I: alice (0 2400 -1) vs bob (0 2390 -1)\r\n\r\n\r\n1 6\r\n";
const char kMoveD4[] =
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   0(B): D4\r\n\r\n1 6\r\n";
const char kScore[] =
    "9 You can check your score with the score command, type 'done' when finished.\r\n1 7\r\n";
const char kScoredEnd[] =
    "\r\n22 bob  NR  1 2398 -1 T 6.5 0\r\n22 alice  NR  0 2396 -1 T 6.5 0\r\n"
    "22  0: 3333333333333333333\r\n22 18: 3333333333333333333\r\n"
    "20 bob (W:O): 7.5 to alice (B:#): 0.0\r\n9 alice has resigned the game.\r\n"
    "9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}\r\n1 7\r\n";
const char kResigned[] =
    "9 alice has resigned the game.\r\n9 {Game 2: alice vs bob : White resigns.}\r\n1 6\r\n";
const char kAdjourned[] =
    "9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n"
    "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n";

struct Parsed {
  int result;
  ServerMessage message;
};

Parsed parse(const std::string& text) {
  Parsed p;
  p.result = parsemessage(text.c_str(), &p.message);
  return p;
}

// Messages the bridge has nothing to do with.
TEST(InterpreterTest, MessagesThatAreNothing) {
  const char* cases[] = {
      "",
      "\r\n1 5\r\n",
      "9 1 7\r\n",
      "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n",
      "\xff\xfc\x01\r\n\r\n>>messages/motd\r\n#> ",
      // A start without the prompt of a game in play is not yet a start.
      "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n1 5\r\n",
  };
  for (const char* text : cases)
    EXPECT_EQ(kMessageNone, parse(text).result) << text;
}

// Other users' words, a server text among them, are shown as words and
// never read as the server's own text.
TEST(InterpreterTest, OtherUsersWordsAreNeverServerText) {
  const struct {
    const char* text;
    const char* words;
  } cases[] = {
      {"\r\n24 *dave*: 9 bob declines your request for a match.\r\n1 5\r\n",
       "*dave*: 9 bob declines your request for a match."},
      {"\r\n21 dave -->> 9 You can check your score with the score command, type 'done' when "
       "finished.\r\n1 5\r\n",
       "dave -->> 9 You can check your score with the score command, type 'done' when "
       "finished."},
      {"\r\n24 *dave*: 15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n1 6\r\n",
       "*dave*: 15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)"},
      {"\r\n24 *dave*: 9 alice has resigned the game.\r\n1 6\r\n",
       "*dave*: 9 alice has resigned the game."},
      {"\r\n24 *dave*: 9 {Game 1: bob vs alice : White resigns.}\r\n1 6\r\n",
       "*dave*: 9 {Game 1: bob vs alice : White resigns.}"},
      {"\r\n24 *dave*: 9 Removing @ C3\r\n1 7\r\n", "*dave*: 9 Removing @ C3"},
      {"\r\n32 !dave!: 9 Match [19x19] in 40 minutes requested with dave as Black.\r\n1 5\r\n",
       "!dave!: 9 Match [19x19] in 40 minutes requested with dave as Black."},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(kMessageWords, p.result) << c.text;
    EXPECT_STREQ(c.words, p.message.words);
  }
}

TEST(InterpreterTest, RequestFieldsAreReadNothingIsAnswered) {
  Parsed p = parse(kRequestAsBlack);
  ASSERT_EQ(kMessageRequest, p.result);
  const MatchRequest& r = p.message.request;
  EXPECT_STREQ("alice", r.requester);
  EXPECT_STREQ("Black.", r.requestercolor);
  EXPECT_STREQ("alice", r.replyname);
  EXPECT_STREQ("W", r.offeredcolor);
  EXPECT_EQ(19, r.width);
  EXPECT_EQ(40, r.minutes);
  EXPECT_EQ(19, r.first);
  EXPECT_EQ(40, r.second);
  EXPECT_EQ(0, r.third);

  // An updated request carries a line of its own before the request.
  p = parse("9 alice updates the match request.\r\n" + std::string(kRequestAsBlack));
  EXPECT_EQ(kMessageRequest, p.result);
}

// A request that falls short of its eleven fields is none.
TEST(InterpreterTest, RequestWithoutItsHintIsNone) {
  EXPECT_EQ(kMessageNone, parse("9 Match [19x19] in 40 minutes requested with alice as "
                                "Black.\r\n9 Use <match alice W 19 40 0> or <decline ")
                              .result);
}

TEST(InterpreterTest, OverLongRequestTokensAreBounded) {
  std::string name(300, 'n');
  std::string colour = "W" + std::string(40, 'x');
  Parsed p = parse("9 Match [19x19] in 40 minutes requested with " + name +
                   " as Black.\r\n9 Use <match " + name + " " + colour + " 19 40 0> or "
                   "<decline " + name + "> to respond.\r\n1 5\r\n");
  ASSERT_EQ(kMessageRequest, p.result);
  EXPECT_EQ(std::string(31, 'n'), p.message.request.replyname);
  EXPECT_STREQ("Wxxxxxx", p.message.request.offeredcolor);
  EXPECT_EQ(40, p.message.request.second);
}

TEST(InterpreterTest, GameStartReadsTheHeaderInAnyGameSlot) {
  Parsed p = parse(kStartGame1);
  ASSERT_EQ(kMessageGameStart, p.result);
  EXPECT_TRUE(p.message.gamestart);
  EXPECT_TRUE(p.message.hasheader);
  EXPECT_EQ(0, p.message.movecount);
  EXPECT_STREQ("bob", p.message.header.whitename);
  EXPECT_STREQ("alice", p.message.header.blackname);

  p = parse(kStartGame2);
  ASSERT_EQ(kMessageGameStart, p.result);
  EXPECT_EQ(2, p.message.header.game);
  EXPECT_STREQ("alice", p.message.header.whitename);
  EXPECT_EQ(2400, p.message.header.whitetime);
  EXPECT_EQ(2390, p.message.header.blacktime);
}

// Black's first move right behind the start, in the same message or as a
// move line of its own.
TEST(InterpreterTest, FirstMoveWithTheStart) {
  Parsed p = parse(std::string(kStartGame1) + "15   0(B): D4\r\n\r\n1 6\r\n");
  ASSERT_EQ(kMessageMove, p.result);
  EXPECT_TRUE(p.message.gamestart);
  ASSERT_EQ(1, p.message.movecount);
  EXPECT_STREQ("D4", p.message.moves[0].text);

  p = parse("15   0(B): Pass\r\n\r\n1 6\r\n");
  ASSERT_EQ(kMessageMove, p.result);
  EXPECT_FALSE(p.message.gamestart);
  EXPECT_FALSE(p.message.hasheader);
  EXPECT_STREQ("Pass", p.message.moves[0].text);
  EXPECT_EQ('B', p.message.moves[0].color);
  // Without a header before it, a move carries no clocks.
  EXPECT_FALSE(p.message.moves[0].timed);
}

// Every move line of a message counts, in order, each with the clocks of
// the header before it: an echo and the opponent's answer with no prompt
// between them, and the list of moves that "moves" answers.
TEST(InterpreterTest, EveryMoveLineCounts) {
  Parsed p = parse("15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   0(B): D4\r\n"
                   "\r\n15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n"
                   "15   1(W): Q16\r\n\r\n1 6\r\n");
  ASSERT_EQ(kMessageMove, p.result);
  ASSERT_EQ(2, p.message.movecount);
  EXPECT_STREQ("D4", p.message.moves[0].text);
  EXPECT_EQ(2400, p.message.moves[0].whitetime);
  EXPECT_EQ(1, p.message.moves[1].number);
  EXPECT_EQ('W', p.message.moves[1].color);
  EXPECT_EQ(2399, p.message.moves[1].whitetime);
  EXPECT_EQ(2398, p.message.moves[1].blacktime);

  p = parse("15 Game 2 I: bob (0 2395 -1) vs alice (0 2393 -1)\r\n15   0(B): D4\r\n"
            "15   1(W): Q16\r\n15   2(B): Q4\r\n1 6\r\n");
  ASSERT_EQ(kMessageMove, p.result);
  ASSERT_EQ(3, p.message.movecount);
  EXPECT_STREQ("Q4", p.message.moves[2].text);
}

TEST(InterpreterTest, GameLinesGiveHeaderAndMove) {
  const struct {
    std::string text;
    int32_t number;
    char color;
    const char* move;
  } cases[] = {
      {kMoveD4, 0, 'B', "D4"},
      // White's view of the same line has one more blank line.
      {"15 Game 2 I: alice (0 2400 -1) vs bob (0 2398 -1)\r\n15   5(W): Pass\r\n\r\n\r\n1 6\r\n",
       5, 'W', "Pass"},
      // The interpreter reads; validating the point is not its business.
      {"15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15 100(W): Z99\r\n\r\n1 6\r\n", 100,
       'W', "Z99"},
      // The move is the rest of the line, whatever it holds.
      {"15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   4(B): \r\n\r\n1 6\r\n", 4, 'B',
       ""},
      {"15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   4(B): Q 16\r\n\r\n1 6\r\n", 4,
       'B', "Q 16"},
      // A server that sends no prompt lines.
      {"15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   2(B): Q4\r\n", 2, 'B', "Q4"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.text);
    ASSERT_EQ(kMessageMove, p.result) << c.text;
    EXPECT_TRUE(p.message.hasheader);
    ASSERT_EQ(1, p.message.movecount);
    EXPECT_EQ(c.number, p.message.moves[0].number);
    EXPECT_EQ(c.color, p.message.moves[0].color);
    EXPECT_STREQ(c.move, p.message.moves[0].text);
  }
  Parsed p = parse(kMoveD4);
  EXPECT_STREQ("bob", p.message.header.whitename);
  EXPECT_EQ(2398, p.message.header.blacktime);
}

// A header without its move line gives no move to relay.
TEST(InterpreterTest, HeaderWithoutAMoveLineIsNoMove) {
  Parsed p = parse("15 Game 1 I: bob (0 2390 -1) vs alice (0 2380 -1)\r\n\r\n1 6\r\n");
  EXPECT_EQ(kMessageNone, p.result);
  EXPECT_TRUE(p.message.hasheader);
  EXPECT_EQ(2390, p.message.header.whitetime);
  EXPECT_EQ(0, p.message.movecount);
}

TEST(InterpreterTest, Counting) {
  EXPECT_EQ(kMessageScore, parse(kScore).result);
  EXPECT_EQ(kMessageRemoval, parse("9 Removing @ C3\r\n1 7\r\n").result);
  EXPECT_EQ(kMessageDoneAgain,
            parse("9 bob was not finished removing stones.  Please type \"done\" again.\r\n"
                  "1 7\r\n")
                .result);
  EXPECT_EQ(kMessageWords,
            parse("\r\n24 *dave*: 9 bob was not finished removing stones.  Please type "
                  "\"done\" again.\r\n1 7\r\n")
                .result);
}

// The resigner's name comes from its own line, wherever it stands; the
// final line tells the result.
TEST(InterpreterTest, EndsOfTheGame) {
  Parsed p = parse(kScoredEnd);
  ASSERT_EQ(kMessageResignation, p.result);
  EXPECT_STREQ("alice", p.message.resigner);
  ASSERT_TRUE(p.message.hasend);
  EXPECT_EQ(1, p.message.end.game);
  EXPECT_STREQ("bob", p.message.end.whitename);
  EXPECT_STREQ("alice", p.message.end.blackname);
  EXPECT_STREQ("Black resigns. W 7.5 B 0.0", p.message.end.words);
  EXPECT_EQ(GameEnd::kResigns, p.message.end.reason);
  EXPECT_EQ('B', p.message.end.loser);
  EXPECT_TRUE(p.message.end.scored);
  EXPECT_STREQ("7.5", p.message.end.whitescore);
  EXPECT_STREQ("0.0", p.message.end.blackscore);
  // The players' lines name the komi; the board's lines (also "22") do not
  // pass for them.
  EXPECT_STREQ("6.5", p.message.end.komi);

  p = parse(kResigned);
  ASSERT_EQ(kMessageResignation, p.result);
  EXPECT_STREQ("alice", p.message.resigner);
  EXPECT_EQ('W', p.message.end.loser);
  EXPECT_FALSE(p.message.end.scored);
  EXPECT_STREQ("", p.message.end.komi);

  p = parse("9 {Game 3: alice vs bob : Black forfeits on time.}\r\n1 6\r\n");
  ASSERT_EQ(kMessageGameEnd, p.result);
  EXPECT_EQ(GameEnd::kTime, p.message.end.reason);
  EXPECT_EQ('B', p.message.end.loser);

  p = parse("9 {Game 3: alice vs bob : the sky fell.}\r\n1 6\r\n");
  ASSERT_EQ(kMessageGameEnd, p.result);
  EXPECT_EQ(GameEnd::kOther, p.message.end.reason);
  EXPECT_STREQ("the sky fell.", p.message.end.words);
}

// The resignation text without a line the name can be read from: no
// name, so that the last one known stands.
TEST(InterpreterTest, ResignationWithoutReadableName) {
  Parsed p = parse("9 Somebody resigned the game, it seems.\r\n1 6\r\n");
  EXPECT_EQ(kMessageResignation, p.result);
  EXPECT_STREQ("", p.message.resigner);
  EXPECT_FALSE(p.message.hasend);
}

TEST(InterpreterTest, AdjournmentIsNoResult) {
  Parsed p = parse(kAdjourned);
  ASSERT_EQ(kMessageAdjourned, p.result);
  EXPECT_EQ(GameEnd::kAdjourned, p.message.end.reason);
  EXPECT_STREQ("bob", p.message.end.whitename);
}

TEST(InterpreterTest, DeclinesNameTheDecliner) {
  Parsed p = parse("9 bob declines your request for a match.\r\n1 5\r\n");
  ASSERT_EQ(kMessageDeclined, p.result);
  EXPECT_STREQ("bob", p.message.name);
  // With a counter-offer, the server's one line without a code.
  p = parse("bob declines your request for a match.\r\n1 5\r\n");
  ASSERT_EQ(kMessageDeclined, p.result);
  EXPECT_STREQ("bob", p.message.name);
}

TEST(InterpreterTest, ErrorLinesGiveTheServersWords) {
  Parsed p = parse("5 Your move is not valid.\r\n5 Illegal Move!\r\n1 6\r\n");
  ASSERT_EQ(kMessageError, p.result);
  EXPECT_STREQ("Your move is not valid. Illegal Move!", p.message.error);
  p = parse("5 " + std::string(400, 'e') + "\r\n1 6\r\n");
  ASSERT_EQ(kMessageError, p.result);
  EXPECT_EQ(std::string(255, 'e'), p.message.error);
}

}  // namespace
