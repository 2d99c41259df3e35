#include "server/interpreter.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "driver/gamestate.h"

namespace {

// Real server text (NNGS 1.1.22 in client mode), as one receive each.
const char kRequestAsBlack[] =
    "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
    "9 Use <match alice W 19 40 0> or <decline alice> to respond.\r\n1 5\r\n";
const char kRequestAsWhite[] =
    "9 Match [19x19] in 40 minutes requested with alice as White.\r\n"
    "9 Use <match alice B 19 40 0> or <decline alice> to respond.\r\n1 5\r\n";
const char kStartGame1[] =
    "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n1 5\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n\r\n1 6\r\n";
const char kStartGame2[] =
    "9 Match [2] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [2] with bob.\r\n1 5\r\n"
    "15 Game 2 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n"
    "15 Game 2 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n\r\n\r\n1 6\r\n\r\n1 6\r\n";
const char kMoveD4[] =
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   0(B): D4\r\n\r\n1 6\r\n";
const char kMovePass[] =
    "15 Game 1 I: bob (0 2398 -1) vs alice (0 2397 -1)\r\n15   5(W): Pass\r\n\r\n1 6\r\n";
const char kScore[] =
    "9 You can check your score with the score command, type 'done' when finished.\r\n1 7\r\n";
const char kRemoval[] = "9 Removing @ C3\r\n1 7\r\n";
const char kResign[] =
    "9 alice has resigned the game.\r\n9 {Game 2: alice vs bob : White resigns.}\r\n1 6\r\n"
    "\r\n1 5\r\n\r\n1 5\r\n";
const char kDecline[] = "9 bob declines your request for a match.\r\n1 5\r\n";

class InterpreterTest : public testing::Test {
 protected:
  void SetUp() override {
    memset(&gamestate, 0, sizeof gamestate);
    memset(resigner, 0, sizeof resigner);
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_));
  }
  void TearDown() override {
    close(sockets_[0]);
    close(sockets_[1]);
  }

  // Runs the interpreter on `block` and keeps what it printed.
  int parse(const std::string& block) {
    testing::internal::CaptureStdout();
    int result = parsemessage(block.c_str(), sockets_[0]);
    printed_ = testing::internal::GetCapturedStdout();
    return result;
  }

  // Everything the interpreter sent to the server so far.
  std::string sent() {
    std::string all;
    char buffer[512];
    ssize_t n;
    while ((n = recv(sockets_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      all.append(buffer, static_cast<size_t>(n));
    return all;
  }

  int sockets_[2];
  std::string printed_;
};

TEST_F(InterpreterTest, EmptyAndUnknownBlocksYieldNothing) {
  for (const char* block : {"", "\r\n1 5\r\n", "5 It is not your move.\r\n1 6\r\n",
                            "9 alice updates the match request.\r\n"}) {
    EXPECT_EQ(kMessageNone, parse(block)) << block;
    EXPECT_EQ("", printed_);
  }
  EXPECT_EQ("", sent());
}

TEST_F(InterpreterTest, RequestOfferingWhiteIsAcceptedWithTheHintsOwnCommand) {
  EXPECT_EQ(kMessageRequest, parse(kRequestAsBlack));
  EXPECT_EQ("match alice W 19 40 0\n", sent());
  EXPECT_EQ("", printed_);
  EXPECT_STREQ("W", gamestate.mycolor);
}

TEST_F(InterpreterTest, RequestOfferingBlackIsDeclined) {
  EXPECT_EQ(kMessageRequest, parse(kRequestAsWhite));
  EXPECT_EQ("decline alice\n", sent());
  EXPECT_EQ("I decline the match request, because the opponent requests as White player.\n",
            printed_);
  EXPECT_STREQ("B", gamestate.mycolor);
}

TEST_F(InterpreterTest, OfferedColourIsJudgedByItsFirstCapitalLetter) {
  std::string lower = kRequestAsBlack;
  lower.replace(lower.find("alice W"), 7, "alice w");
  EXPECT_EQ(kMessageRequest, parse(lower));
  EXPECT_EQ("decline alice\n", sent());

  std::string longer = kRequestAsBlack;
  longer.replace(longer.find("alice W"), 7, "alice White");
  EXPECT_EQ(kMessageRequest, parse(longer));
  EXPECT_EQ("match alice White 19 40 0\n", sent());
  EXPECT_STREQ("White", gamestate.mycolor);
}

// A request cut before its eleventh field gets no reply, but the colour
// offered has been stored the moment it was read.
TEST_F(InterpreterTest, PartialRequestGetsNoReplyButKeepsTheOfferedColour) {
  const char* cuts[] = {
      "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
      "9 Use <match alice W",
      "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
      "9 Use <match alice W 19 40 0> or <decline ",
  };
  for (const char* cut : cuts) {
    strcpy(gamestate.mycolor, "B");
    EXPECT_EQ(kMessageNone, parse(cut));
    EXPECT_STREQ("W", gamestate.mycolor);
  }
  EXPECT_EQ("", sent());
}

TEST_F(InterpreterTest, OverLongRequestTokensAreBoundedAndTheReplyStillGoesOut) {
  std::string name(300, 'n');
  std::string colour = "W" + std::string(40, 'x');
  std::string block = "9 Match [19x19] in 40 minutes requested with " + name +
                      " as Black.\r\n9 Use <match " + name + " " + colour + " 19 40 0> or "
                      "<decline " + name + "> to respond.\r\n";
  EXPECT_EQ(kMessageRequest, parse(block));
  EXPECT_EQ("match " + std::string(31, 'n') + " Wxxxxxx 19 40 0\n", sent());
  EXPECT_STREQ("Wxxxxxx", gamestate.mycolor);
}

TEST_F(InterpreterTest, GameStartWithoutFirstMove) {
  EXPECT_EQ(kMessageGameStart, parse(kStartGame1));
  EXPECT_EQ("bob vs alice Game Start!\n", printed_);
  EXPECT_STREQ("bob", gamestate.whitename);
  EXPECT_STREQ("alice", gamestate.blackname);
  EXPECT_EQ(2400, gamestate.whitetime);
  EXPECT_EQ(2400, gamestate.blacktime);
}

// The server numbers games by free slot: game 2 when another game runs.
TEST_F(InterpreterTest, GameStartInAnyGameSlotStoresTheNames) {
  EXPECT_EQ(kMessageGameStart, parse(kStartGame2));
  EXPECT_EQ("alice vs bob Game Start!\n", printed_);
}

TEST_F(InterpreterTest, GameStartWithFirstMove) {
  std::string withmove = std::string(kStartGame1) + "15   0(B): D4\r\n\r\n1 6\r\n";
  EXPECT_EQ(kMessageMove, parse(withmove));
  EXPECT_STREQ("D4", gamestate.servermove);
  EXPECT_EQ("bob vs alice Game Start!\n", printed_);

  std::string withpass = std::string(kStartGame1) + "15   0(B): Pass\r\n\r\n1 6\r\n";
  EXPECT_EQ(kMessageMove, parse(withpass));
  EXPECT_STREQ("Pass", gamestate.servermove);

  std::string withbad = std::string(kStartGame1) + "15   0(B): Z0\r\n\r\n1 6\r\n";
  EXPECT_EQ(kMessageMove, parse(withbad));
  EXPECT_EQ("bob vs alice Game Start!\nMove Error!\nMove Error!\n", printed_);
}

// Without "\n1 6" the acceptance is not yet a game start; nothing else
// matches it either.
TEST_F(InterpreterTest, GameStartNeedsTheMarkerOfAGameInPlay) {
  std::string cut = kStartGame1;
  cut = cut.substr(0, cut.find("\r\n1 6"));
  EXPECT_EQ(kMessageNone, parse(cut));
  EXPECT_EQ("", printed_);
}

TEST_F(InterpreterTest, GameLines) {
  EXPECT_EQ(kMessageMove, parse(kMoveD4));
  EXPECT_STREQ("D4", gamestate.servermove);
  EXPECT_STREQ("bob", gamestate.whitename);
  EXPECT_STREQ("alice", gamestate.blackname);
  EXPECT_EQ(2400, gamestate.whitetime);
  EXPECT_EQ(2398, gamestate.blacktime);
  EXPECT_EQ("", printed_);

  EXPECT_EQ(kMessageMove, parse(kMovePass));
  EXPECT_STREQ("Pass", gamestate.servermove);
  EXPECT_EQ("", printed_);

  EXPECT_EQ(kMessageMove, parse("15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n"
                                "15  10(W): I5\r\n\r\n1 6\r\n"));
  EXPECT_STREQ("I5", gamestate.servermove);
  EXPECT_EQ("Move Error!\n", printed_);
}

// A game line cut after its header still counts as a move line; the move
// text is the one read before.
TEST_F(InterpreterTest, GameLineCutAfterTheHeader) {
  strcpy(gamestate.servermove, "Q16");
  EXPECT_EQ(kMessageMove, parse("15 Game 1 I: bob (0 2390 -1) vs alice"));
  EXPECT_STREQ("Q16", gamestate.servermove);
  EXPECT_STREQ("alice", gamestate.blackname);
  EXPECT_EQ(kMessageNone, parse("15 Game 1 I: bob (0"));
}

TEST_F(InterpreterTest, ScoreRemovalAndResignation) {
  EXPECT_EQ(kMessageScore, parse(kScore));
  EXPECT_EQ(kMessageRemoval, parse(kRemoval));
  EXPECT_EQ(kMessageResignation, parse(kResign));
  EXPECT_EQ("Player alice resigned!\n", printed_);
  EXPECT_STREQ("alice", resigner);
  EXPECT_EQ("", sent());
}

// A game line comes first: the score message behind it is not seen.
TEST_F(InterpreterTest, GameLineAndScoreInOnePieceIsAMove) {
  EXPECT_EQ(kMessageMove, parse(std::string(kMovePass) + kScore));
}

// A scored game ends with "... has resigned the game." inside a longer
// piece; the name is not at the start, so the last one stays.
TEST_F(InterpreterTest, ResignationWithoutReadableNameKeepsTheLastOne) {
  const char block[] = "\r\n20 bob (W:O): 7.5 to alice (B:#): 0.0\r\n"
                       "9 alice has resigned the game.\r\n";
  EXPECT_EQ(kMessageResignation, parse(block));
  EXPECT_EQ("Player  resigned!\n", printed_);
  strcpy(resigner, "bob");
  EXPECT_EQ(kMessageResignation, parse(block));
  EXPECT_EQ("Player bob resigned!\n", printed_);
}

TEST_F(InterpreterTest, TelnetBytesAndLongPiecesAreHarmless) {
  EXPECT_EQ(kMessageNone, parse("\xff\xfc\x01\r\n\r\n>>messages/motd\r\n#> "));
  EXPECT_EQ(kMessageNone, parse(std::string(1023, 'x')));
  // Beyond 1,023 bytes the text is not read at all.
  EXPECT_EQ(kMessageNone, parse(std::string(1023, ' ') + kScore));
  std::string hugemove = std::string(kStartGame1) + "15   0(B): " + std::string(3000, 'Q');
  EXPECT_EQ(kMessageMove, parse(hugemove));
  EXPECT_STREQ("QQQQQQQ", gamestate.servermove);
}

TEST(InterpreterDeathTest, DeclinedRequestEndsTheProcessWithZero) {
  EXPECT_EXIT(parsemessage(kDecline, -1), testing::ExitedWithCode(0),
              "");
}

TEST(InterpreterDeathTest, DeclineNoticeReachesTheConsole) {
  // The notice goes to standard output, which the exit flushes; the death
  // test sees standard error only, so copy one to the other.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        parsemessage(kDecline, -1);
      },
      testing::ExitedWithCode(0), "The opponent decline your match request\n");
}

}  // namespace
