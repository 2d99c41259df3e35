// The bridge as a whole program against a scripted server and the test
// double of the link library: login, the match request in both styles,
// the relay of moves both ways, the counting stage, and how a game ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/bridge_fixture.h"
#include "tests/harness/bridge_process.h"
#include "tests/harness/scripted_server.h"
#include "tests/harness/server_texts.h"

namespace {

using BridgeGame = BridgeRun;

// Style 1: the program plays Black.  Its first move goes out at the game
// start; the server's echo of each own move is logged, not relayed; the
// opponent's moves, a pass among them, are relayed and answered.  The
// counting stage is answered with "done" each time it is announced.
// Messages that arrive together in one piece are each acted on.
TEST_F(BridgeGame, RequestingStyleWholeGame) {
  server_.scriptsession("alice", "alicepw")
      // The acknowledgement of our request and the opponent's instant
      // acceptance in one piece.
      .sendafter("match bob B 19 40 0\n", kRequesting + startpiece(1, "bob", "bob", "alice"))
      .expect("D4\n")
      // The echo of the program's move and the opponent's answer in one
      // piece: both are acted on.
      .send(gameline(1, "bob", "alice", 2400, 2398, 0, 'B', "D4") +
            gameline(1, "bob", "alice", 2399, 2398, 1, 'W', "Q16"))
      .expect("C3\n")
      .send(gameline(1, "bob", "alice", 2399, 2396, 2, 'B', "C3"))
      .send(gameline(1, "bob", "alice", 2390, 2396, 3, 'W', "Pass"))
      .expect("Pass\n")
      .send(kScore)  // the program's pass ended the game: no echo of it
      .expect("done\n")
      .send(kScore)
      .expect("done\n")
      .send("9 Removing @ C3\r\n1 7\r\n")
      .send(kScoredEnd);  // the run ends by itself: the server stays open
  startbridge("1", "4,16 3,17 0,0");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  EXPECT_TRUE(server_.waitclientclosed(5000));
  EXPECT_EQ("Result: White (bob) wins by 7.5 points, W 7.5 to B 0.0.\n"
            "The game is over; the bridge shuts down.\n",
            bridge_->errors());

  std::string out = bridge_->output();
  const char* expected =
      " x,y = 4 16\n\n"
      "Initializing SOCKET...OK\n"
      "Login NNGS\n"
      "Please input your password.\n"
      "Login Success!\n"
      "Sending match request\n"
      "bob vs alice Game Start!\n"
      "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2400\n"
      "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2399\n"
      "Program ---> NNGS: C3  Time for Black: 2396  Time for White: 2399\n"
      "Program <--- NNGS: Pass  Time for Black: 2396  Time for White: 2390\n"
      "Program ---> NNGS: Pass  Time for Black: 2396  Time for White: 2390\n"
      "The game is stopped\n"
      "Program ---> NNGS: Pass  Time for Black: 2396  Time for White: 2390\n"
      "The game is stopped\n"
      "Player alice resigned!\n";
  ASSERT_NE(std::string::npos, out.find(" x,y = ")) << out;
  EXPECT_EQ(expected, out.substr(out.find(" x,y = ")));
  EXPECT_EQ("initcom 1\nnewgame 2\nreceivexy 4 16\nsendxy 16 4\nreceivexy 3 17\nsendxy 0 0\n"
            "receivexy 0 0\nclosecom\n",
            calls());
}

// Style 2: the program plays White and accepts the opponent's request with
// the request's own command.  Black's first move arrives after the start.
// When the opponent's pass ends the game, the program is told of that pass
// before "done" goes out.
TEST_F(BridgeGame, WaitingStyleWholeGame) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(2, "bob", "alice", "bob"))
      .send(gameline(2, "alice", "bob", 2400, 2398, 0, 'B', "Q16"))
      .expect("D4\n")
      .send(gameline(2, "alice", "bob", 2397, 2398, 1, 'W', "D4"))
      .send(gameline(2, "alice", "bob", 2397, 2390, 2, 'B', "Pass"))
      .expect("Pass\n")
      // The echo of the program's pass, and Black's second pass, which has
      // no move line, only the score message; in one piece.
      .send(gameline(2, "alice", "bob", 2395, 2390, 3, 'W', "Pass") + kScore)
      .expect("done\n")
      .send("9 bob has resigned the game.\r\n9 {Game 2: alice vs bob : Black resigns.}\r\n"
            "1 6\r\n\r\n1 5\r\n");
  startbridge("2", "4,16 0,0");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  EXPECT_TRUE(server_.waitclientclosed(5000));
  EXPECT_EQ("Result: White (alice) wins by resignation.\n"
            "The game is over; the bridge shuts down.\n",
            bridge_->errors());

  std::string out = bridge_->output();
  const char* expected =
      "Waiting match request\n"
      "alice vs bob Game Start!\n"
      "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2400\n"
      "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2397\n"
      "Program <--- NNGS: Pass  Time for Black: 2390  Time for White: 2397\n"
      "Program ---> NNGS: Pass  Time for Black: 2390  Time for White: 2395\n"
      "Program <--- NNGS: Pass  Time for Black: 2390  Time for White: 2395\n"
      "The game is stopped\n"
      "Player bob resigned!\n";
  ASSERT_NE(std::string::npos, out.find("Waiting match request")) << out;
  EXPECT_EQ(expected, out.substr(out.find("Waiting match request")));
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 0 0\nreceivexy 0 0\n"
            "sendxy 0 0\nclosecom\n",
            calls());
}

// A start piece that already carries Black's first move relays it at once.
TEST_F(BridgeGame, WaitingStyleStartWithBlacksMove) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob") + "15   0(B): Q16\r\n\r\n1 6\r\n")
      .expect("D4\n")
      .close();
  startbridge("2", "4,16");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n", calls());
}

// The lines of a move exchange wait for the server's echo of the
// program's move, but not for long: with no echo, they are shown while
// the server is still silent, well before it closes.
TEST_F(BridgeGame, ExchangeIsShownWithoutItsEcho) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob") + "15   0(B): Q16\r\n\r\n1 6\r\n")
      .expect("D4\n")
      .expectquiet(5000)
      .close();
  startbridge("2", "4,16");
  EXPECT_TRUE(bridge_->waitforoutput("Program <--- NNGS: Q16", 4000)) << bridge_->output();
  EXPECT_TRUE(bridge_->running());
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());
  expectscriptran();
  std::string out = bridge_->output();
  EXPECT_LT(out.find("Program <--- NNGS: Q16"), out.find("The connection to the server was lost."))
      << out;
}

// A request that would make the program Black is declined; the bridge
// waits on for another.
TEST_F(BridgeGame, RequestForTheWrongColourIsDeclined) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(request("bob", "White", "B"))
      .expect("decline bob\n")
      .expectquiet(200)
      .close();
  startbridge("2", "");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
  EXPECT_TRUE(bridge_->waitforoutput(
      "Waiting match request\n"
      "I decline the match request, because the opponent requests as White player.\n", 0));
}

// The opponent declining our request ends the run with 0, in order: the
// connection is shut down and the COM port closed.  So does the decline
// that comes with a counter-offer, the one server line without a code.
TEST_F(BridgeGame, OpponentDeclinesOurRequest) {
  for (const char* decline : {"9 bob declines your request for a match.\r\n1 5\r\n",
                              "bob declines your request for a match.\r\n1 5\r\n"
                              "9 Match [19x19] in 30 minutes requested with bob as White.\r\n"
                              "9 Use <match bob B 19 30 0> or <decline bob> to respond.\r\n"
                              "1 5\r\n"}) {
    SCOPED_TRACE(decline);
    TempFolder folder;
    ScriptedServer server;
    server.scriptsession("alice", "alicepw")
        .sendafter("match bob B 19 40 0\n", decline)
        .silent();
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder.file("calls"),
             "FAKE_VRDCOM_MOVES=4,16"};
    BridgeProcess bridge(o);
    bridge.type("127.0.0.1\n" + std::to_string(server.port()) +
                "\nalice\n1\nbob\n\n\n1\n1\n\nalicepw\n");
    EXPECT_EQ(0, bridge.waitexit());
    EXPECT_TRUE(bridge.waitforoutput(
        "Sending match request\nThe opponent decline your match request\n", 0))
        << bridge.output();
    EXPECT_TRUE(server.waitclientclosed(5000));
    EXPECT_EQ("initcom 1\nnewgame 2\nreceivexy 4 16\nclosecom\n",
              readfile(folder.file("calls")));
  }
}

// Escape while the program's reply is awaited ends the run with 0: the
// connection is shut down and the COM port closed.
TEST_F(BridgeGame, EscapeWhileAReplyIsAwaited) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16"));
  startbridge("2", "");
  ASSERT_TRUE(bridge_->waitforoutput("Program <--- NNGS: Q16"));
  bridge_->type("\x1b");
  EXPECT_EQ(0, bridge_->waitexit());
  EXPECT_TRUE(server_.waitclientclosed(5000));
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nclosecom\n", calls());
}

TEST_F(BridgeGame, SendxyFailing) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16"));
  startbridge("2", "4,16", {"FAKE_VRDCOM_SENDXY_FAIL=1"});
  EXPECT_EQ(exitstatus(-1), bridge_->waitexit());
  EXPECT_TRUE(bridge_->waitforoutput("Program <--- NNGS: Q16  Time for Black: 2398  "
                                     "Time for White: 2400\nsendxy timeout\n", 0))
      << bridge_->output();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nclosecom\n", calls());
}

// Ctrl-C while the link library waits for the program to take a move: the
// library gives up the wait, and the run ends in order, not with a
// "sendxy timeout".
TEST_F(BridgeGame, StopSignalWhileTheProgramTakesAMove) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob") + "15   0(B): Q16\r\n\r\n1 6\r\n");
  startbridge("2", "", {"FAKE_VRDCOM_SENDXY_BLOCKS=1"});
  for (int i = 0; i < 2000 && calls().find("sendxy") == std::string::npos; ++i)
    usleep(5000);
  bridge_->sendsignal(SIGINT);
  EXPECT_EQ(128 + SIGINT, bridge_->waitexit());
  EXPECT_EQ(std::string::npos, bridge_->output().find("sendxy timeout"));
  EXPECT_TRUE(bridge_->waitforoutput("Stopped by Ctrl-C (SIGINT); the bridge shuts down.\n", 0));
  EXPECT_TRUE(server_.waitclientclosed(5000));
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nclosecom\n", calls());
}

// A connection that breaks during the game, with no try again allowed,
// ends the run in order with -8 and lines that say so.
TEST_F(BridgeGame, ConnectionLostDuringTheGame) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .pause(100)
      .reset();
  startbridge("2", "");
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());
  EXPECT_TRUE(bridge_->waitforoutput("The connection to the server was lost.\n", 0))
      << bridge_->output();
  EXPECT_EQ("The bridge does not connect again (--reconnect-limit 0).\n", bridge_->errors());
  EXPECT_EQ("initcom 1\nnewgame 1\nclosecom\n", calls());
}

TEST_F(BridgeGame, RefusedLogin) {
  server_.scriptgreeting().scriptwrongpassword("alice", "alicepw").silent();
  startbridge("2", "");
  EXPECT_EQ(exitstatus(-5), bridge_->waitexit());
  EXPECT_EQ("initcom 1\nnewgame 1\nclosecom\n", calls());
  EXPECT_TRUE(server_.waitclientclosed(5000));
}

// Ctrl-C while the bridge waits for the server: an orderly end.
TEST_F(BridgeGame, StopSignalWhileWaitingForTheServer) {
  server_.scriptsession("alice", "alicepw");
  startbridge("2", "");
  ASSERT_TRUE(bridge_->waitforoutput("Waiting match request\n"));
  bridge_->sendsignal(SIGINT);
  EXPECT_EQ(128 + SIGINT, bridge_->waitexit());
  EXPECT_TRUE(server_.waitclientclosed(5000));
  EXPECT_EQ("initcom 1\nnewgame 1\nclosecom\n", calls());
}

// The port: digits up to the first other character.  A port outside 1 to
// 65535 is refused, never cut to 16 bits (70000 would reach port 4464).
TEST_F(BridgeGame, PortTexts) {
  ScriptedServer server;
  server.scriptgreeting().close();
  const struct {
    std::string port;
    bool connects;
  } cases[] = {
      {std::to_string(server.port()) + "x", true},
      {std::to_string(server.port() + 65536), false},
      {"-1", false},
      {"0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder()};
    BridgeProcess bridge(o);
    bridge.type("127.0.0.1\n" + c.port + "\nalice\n2\n1\n\n");
    // The server closes at once: the login is lost (-4) when it connected.
    EXPECT_EQ(exitstatus(-4), bridge.waitexit());
    if (c.connects) {
      EXPECT_TRUE(server.accepted());
      EXPECT_TRUE(bridge.waitforoutput("The connection to the server was lost during the "
                                       "login.\n", 0))
          << bridge.output();
    } else {
      int port = atoi(c.port.c_str());
      EXPECT_EQ("fail to connect to server socket: 127.0.0.1 port " + std::to_string(port) +
                    ": the port is not within 1 to 65535\n",
                bridge.errors());
    }
  }
}

// A refused connection: one line with where and why, and one on what to
// check.
TEST_F(BridgeGame, ConnectionRefused) {
  RefusingPort refusing;
  BridgeProcess::Options o;
  o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder()};
  BridgeProcess bridge(o);
  bridge.type("127.0.0.1\n" + std::to_string(refusing.port()) + "\nalice\n2\n1\n\n");
  EXPECT_EQ(exitstatus(-4), bridge.waitexit());
  EXPECT_TRUE(bridge.waitforoutput("starts!\nInitializing SOCKET...", 0)) << bridge.output();
  std::string port = std::to_string(refusing.port());
  EXPECT_EQ("fail to connect to server socket: 127.0.0.1 port " + port +
                ": Connection refused\n(Is the server running there, and is " + port +
                " its port?)\n",
            bridge.errors());
}

// The socket cannot be created when the process may open no more files.
TEST_F(BridgeGame, SocketCannotBeCreated) {
  BridgeProcess::Options o;
  // Standard input, output and error, the two ends of the pipe that wakes
  // a wait on a stop signal, the run's log, and the COM port the link
  // library holds open: no room for a socket.
  // (A leak check at exit would need files too.)
  o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_DEVICE=/dev/null",
           "ASAN_OPTIONS=detect_leaks=0"};
  o.openfileslimit = 7;
  BridgeProcess bridge(o);
  bridge.type("127.0.0.1\n" + std::to_string(server_.port()) + "\nalice\n2\n1\n\n");
  EXPECT_EQ(exitstatus(-2), bridge.waitexit());
  EXPECT_EQ("can't open socket\n: Too many open files\n", bridge.errors());
}

}  // namespace
