// The bridge as a whole program against server text as it really comes:
// cut by TCP anywhere, with requests of other users, error lines, and the
// game's end.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/bridge_fixture.h"
#include "tests/harness/server_texts.h"

namespace {

using ServerText = BridgeRun;

// The pause between the two parts of a cut message: well within the time
// the bridge holds a message without its end.
const int kCutPauseMs = 50;

// Style 2: a request cut in the middle of its hint is answered once whole.
TEST_F(ServerText, RequestCutInTheMiddleIsAnswered) {
  std::string r = request("bob", "Black", "W");
  size_t cut = r.find("<match bob") + 8;
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(r.substr(0, cut))
      .expectquiet(kCutPauseMs)
      .send(r.substr(cut))
      .expect("match bob W 19 40 0\n")
      .close();
  startbridge("2", "");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
}

// Game lines cut after their header and inside the move: each move is
// relayed once, whole, and never the move before it again.
TEST_F(ServerText, GameLinesCutAnywhereAreRelayedOnce) {
  std::string first = gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16");
  std::string third = gameline(1, "alice", "bob", 2397, 2396, 2, 'B', "Q4");
  size_t afterheader = first.find("15   0(B)");
  size_t insidemove = third.find("Q4") + 1;
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(first.substr(0, afterheader))
      .pause(kCutPauseMs)
      .send(first.substr(afterheader))
      .expect("D4\n")
      .send(gameline(1, "alice", "bob", 2397, 2398, 1, 'W', "D4"))
      .send(third.substr(0, insidemove))
      .pause(kCutPauseMs)
      .send(third.substr(insidemove))
      .expect("C3\n")
      .expectquiet(200)
      .close();
  startbridge("2", "4,16 3,17");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 16 16\nreceivexy 3 17\n"
            "closecom\n",
            calls());
  std::string out = bridge_->output();
  ASSERT_NE(std::string::npos, out.find("alice vs bob")) << out;
  EXPECT_EQ("alice vs bob Game Start!\n"
            "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2400\n"
            "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2397\n"
            "Program <--- NNGS: Q4  Time for Black: 2396  Time for White: 2397\n"
            "The connection to the server was lost.\n",
            out.substr(out.find("alice vs bob")));
}

// Style 1: while our request waits, and during the game, other users'
// requests are declined with a notice that names them; the program stays
// Black.  Another user's words holding a decline do not end the run.  The
// opponent's resignation tells the result and ends the run.
TEST_F(ServerText, RequestingStyleDeclinesEveryOtherRequest) {
  server_.scriptsession("alice", "alicepw")
      .sendafter("match bob B 19 40 0\n", kRequesting)
      .send(request("carol", "Black", "W"))
      .expect("decline carol\n")
      .send("\r\n24 *dave*: 9 bob declines your request for a match.\r\n1 5\r\n")
      .send(startpiece(1, "bob", "bob", "alice"))
      .expect("D4\n")
      .send(gameline(1, "bob", "alice", 2400, 2398, 0, 'B', "D4"))
      .send(request("dave", "White", "B"))
      .expect("decline dave\n")
      .send("9 bob has resigned the game.\r\n9 {Game 1: bob vs alice : White resigns.}\r\n"
            "1 6\r\n\r\n1 5\r\n");
  startbridge("1", "4,16");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  EXPECT_TRUE(server_.waitclientclosed(5000));
  EXPECT_EQ("initcom 1\nnewgame 2\nreceivexy 4 16\nclosecom\n", calls());
  std::string out = bridge_->output();
  EXPECT_NE(std::string::npos,
            out.find("Sending match request\n"
                     "bob vs alice Game Start!\n"
                     "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2400\n"
                     "Player bob resigned!\n"))
      << out;
  EXPECT_EQ("Declined a match request from carol: our own request to the opponent is waiting "
            "for an answer.\n"
            "Another user: *dave*: 9 bob declines your request for a match.\n"
            "Declined a match request from dave: the program is playing its game.\n"
            "Result: Black (alice) wins by resignation.\n"
            "The game is over; the bridge shuts down.\n",
            bridge_->errors());
}

// Style 2: once the game runs, a request that offers White is declined
// too.  The server's error lines and an adjournment are told, and the
// bridge waits for the opponent.
TEST_F(ServerText, WaitingStyleDuringTheGame) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(request("carol", "Black", "W"))
      .expect("decline carol\n")
      .send(gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16"))
      .expect("D4\n")
      .send("5 Your move is not valid.\r\n5 Illegal Move!\r\n1 6\r\n")
      .send("9 Game has been adjourned.\r\n9 Game 1: alice vs bob : has adjourned.\r\n"
            "9 {Game 1: alice vs bob : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n")
      .expect("set pin TRUE\n")
      .close();
  startbridge("2", "4,16");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
  EXPECT_EQ("Declined a match request from carol: the program is playing its game.\n"
            "The server says: Your move is not valid. Illegal Move!\n"
            "The server adjourned the game (Game 1: alice vs bob): the opponent's connection "
            "was lost.\n"
            "Waiting for bob to come back (at most 30 minutes; Escape or Ctrl-C ends the "
            "wait).\n"
            "The bridge does not connect again (--reconnect-limit 0).\n",
            bridge_->errors());
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n", calls());
}

// Requests the program cannot take are declined with the reason: a board
// other than 19x19, and the opponent's counter-offer to our request, which
// comes with its decline (the run then ends as the decline says).
TEST_F(ServerText, OtherBoardsAndCounterOffersAreDeclined) {
  std::string nine = request("bob", "Black", "W");
  nine.replace(nine.find("[19x19]"), 7, "[9x9]");
  nine.replace(nine.find("W 19 40 0"), 9, "W 9 40 0");
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(nine)
      .expect("decline bob\n")
      .close();
  startbridge("2", "");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
  EXPECT_EQ(0u, bridge_->errors().find("Declined a match request from bob: the program plays "
                                       "only on the 19x19 board, not 9x9.\n"))
      << bridge_->errors();

  // The counter-offer of section 2.5, bytes as the server sends them.
  ScriptedServer server;
  server.scriptsession("alice", "alicepw")
      .sendafter("match bob B 19 40 0\n",
                 "bob declines your request for a match.\r\n1 5\r\n"
                 "9 Match [19x19] in 30 minutes requested with bob as White.\r\n"
                 "9 Use <match bob B 19 30 0> or <decline bob> to respond.\r\n1 5\r\n")
      .expect("decline bob\n")
      .silent();
  BridgeProcess::Options o;
  o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_MOVES=4,16"};
  BridgeProcess bridge(o);
  bridge.type("127.0.0.1\n" + std::to_string(server.port()) +
              "\nalice\n1\nbob\n\n\n1\n1\n\nalicepw\n");
  EXPECT_EQ(0, bridge.waitexit());
  EXPECT_TRUE(server.waitdone(10000));
  for (const std::string& failure : server.failures())
    ADD_FAILURE() << failure;
  EXPECT_TRUE(bridge.waitforoutput("The opponent decline your match request\n", 0));
  EXPECT_EQ("Declined a match request from bob: a counter-offer; the program plays on the "
            "terms set for this run (match bob B 19 40 0).\n",
            bridge.errors());
}

// On a terminal, the keys are not echoed during the game, and an Escape
// typed while the opponent thinks is said at once and taken at the
// program's next move: the run then ends, as Escape always ended it.
TEST_F(ServerText, EscapeWhileTheOpponentThinks) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .pause(300)  // the test types Escape meanwhile
      .send(gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16"))
      .expectquiet(300);
  BridgeProcess::Options o;
  o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder_.file("calls"),
           "FAKE_VRDCOM_MOVES=4,16"};
  o.terminal = true;
  bridge_.reset(new BridgeProcess(o));
  bridge_->type("127.0.0.1\n" + std::to_string(server_.port()) + "\nalice\n2\n1\n\n");
  ASSERT_TRUE(bridge_->waitforoutput("Please input your password.\r\n"));
  bridge_->type("alicepw\n");
  ASSERT_TRUE(bridge_->waitforoutput("Game Start!"));
  ASSERT_TRUE(bridge_->waitforkeymode());  // no echo while the server is awaited
  bridge_->type("\x1b");
  EXPECT_EQ(0, bridge_->waitexit());
  EXPECT_NE(std::string::npos,
            bridge_->errors().find("Escape: the bridge stops once the program is next to move; "
                                   "the server will then adjourn the game.\n"))
      << bridge_->errors();
  EXPECT_EQ(std::string::npos, bridge_->output().find("^[")) << bridge_->output();
  // The opponent's move reached the program; its reply was never asked.
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nclosecom\n", calls());
}

}  // namespace
