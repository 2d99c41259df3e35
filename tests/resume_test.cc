// The bridge as a whole program when the game's connections drop: our own
// (the bridge connects again, loads the adjourned game and re-syncs it by
// the server's moves) and the opponent's (the bridge waits for them), with
// the real server's texts for the adjournment, load and moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/bridge_fixture.h"
#include "tests/harness/server_texts.h"

namespace {

// Style 2: the program plays White as alice; bob plays Black.
std::string black(int number, const std::string& move, int game = 1) {
  return gameline(game, "alice", "bob", 2390, 2380, number, 'B', move);
}
std::string white(int number, const std::string& move, int game = 1) {
  return gameline(game, "alice", "bob", 2390, 2380, number, 'W', move);
}

// The answer to "moves": the header and every move line, then the prompt.
std::string movelist(const std::vector<std::string>& moves, int game = 2) {
  std::string text = "15 Game " + std::to_string(game) +
                     " I: alice (0 2390 -1) vs bob (0 2380 -1)\r\n";
  for (size_t i = 0; i < moves.size(); ++i) {
    char line[64];
    snprintf(line, sizeof line, "15 %3zu(%c): %s\r\n", i, i % 2 == 0 ? 'B' : 'W',
             moves[i].c_str());
    text += line;
  }
  return text + "1 6\r\n";
}

const char kAdjourned[] =
    "9 Game has been adjourned.\r\n9 Game 1: alice vs bob : has adjourned.\r\n"
    "9 {Game 1: alice vs bob : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n";
const char kBlackResigns[] =
    "9 bob has resigned the game.\r\n9 {Game 2: alice vs bob : Black resigns.}\r\n1 6\r\n";

// The login, the start, Black's Q16 and the program's answer D4 with its
// echo: where each game here begins.
ScriptedServer& opening(ScriptedServer& s) {
  return s.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(black(0, "Q16"))
      .expect("D4\n")
      .send(white(1, "D4"));
}

class Resume : public BridgeRun {
 protected:
  // The bridge in style 2, trying a lost connection again.
  void start(const std::string& moves, std::vector<std::string> args = {}) {
    reconnectlimit_ = 60;
    args_ = args;
    startbridge("2", moves);
  }
};

// Our connection drops right after the program's move left: the server
// never had it.  The bridge connects again, logs in with the password
// typed at the start, loads the game, re-syncs, and sends the move again;
// every move reaches the program once, and the program is asked for each
// of its moves once.
TEST_F(Resume, OurDropLosesTheProgramsMove) {
  opening(server_)
      .send(black(2, "Q4"))
      .expect("C3\n")
      .reset()
      .acceptnext()
      .scriptsession("alice", "alicepw")
      .expect("load alice-bob\n")
      .send(black(2, "Q4", 2))
      .expect("moves\n")
      .send(movelist({"Q16", "D4", "Q4"}))
      .expect("C3\n")  // again: the server never had it
      .expectquiet(300)
      .send(white(3, "C3", 2))
      .send(black(4, "D16", 2))
      .expect("E5\n")
      .send(kBlackResigns);
  start("4,16 3,17 5,15");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 16 16\nreceivexy 3 17\n"
            "sendxy 4 4\nreceivexy 5 15\nclosecom\n",
            calls());
  std::string errors = bridge_->errors();
  EXPECT_NE(std::string::npos, errors.find("Connected to the server again.\n")) << errors;
  EXPECT_NE(std::string::npos, errors.find("The game is back, at move 3.\n")) << errors;
  EXPECT_NE(std::string::npos,
            errors.find("The program's move C3 never reached the server: it goes again.\n"))
      << errors;
  EXPECT_NE(std::string::npos, errors.find("Result: White (alice) wins by resignation.\n"))
      << errors;
  // The password was typed once, and never shown.
  EXPECT_EQ(std::string::npos, bridge_->output().find("alicepw")) << bridge_->output();
}

// Our connection drops after the server had the program's move and the
// opponent's answer, whose lines never came: the program's move is taken
// as its echo, and the opponent's is relayed once.
TEST_F(Resume, OurDropLosesTheServersLines) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(black(0, "Q16"))
      .expect("D4\n")
      .reset()
      .acceptnext()
      .scriptsession("alice", "alicepw")
      .expect("load alice-bob\n")
      // A low clock pauses the game at the load.
      .send(black(2, "Q4", 2) + "9 Black has only 25 seconds left.\r\n"
                                "9 Game clock paused. Use \"unpause\" to resume.\r\n")
      .expect("moves\n")
      .expect("unpause\n")
      .send(movelist({"Q16", "D4", "Q4"}))
      .expect("C3\n")
      .expectquiet(300)  // once: it answers the move relayed
      .send(white(3, "C3", 2))
      .send(kBlackResigns);
  start("4,16 3,17");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 16 16\nreceivexy 3 17\n"
            "closecom\n",
            calls());
}

// A drop during counting comes back one pass before the end: the program,
// whose game is over, passes again without being asked; then counting
// starts over.
TEST_F(Resume, DropDuringCounting) {
  opening(server_)
      .send(black(2, "Pass"))
      .expect("Pass\n")
      .send(kScore)
      .expect("done\n")
      .close()
      .acceptnext()
      .scriptsession("alice", "alicepw")
      .expect("load alice-bob\n")
      .send(black(2, "Pass", 2))
      .expect("moves\n")
      .send(movelist({"Q16", "D4", "Pass"}))
      .expect("Pass\n")
      .send(kScore)
      .expect("done\n")
      .send("\r\n20 alice (W:O): 7.5 to bob (B:#): 0.0\r\n9 bob has resigned the game.\r\n"
            "9 {Game 2: alice vs bob : Black resigns. W 7.5 B 0.0}\r\n1 7\r\n");
  start("4,16 0,0");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  // The program heard of Black's pass once, and passed once.
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 0 0\nreceivexy 0 0\n"
            "closecom\n",
            calls());
  EXPECT_NE(std::string::npos, bridge_->errors().find("the program passes again"))
      << bridge_->errors();
}

// Before the game: the connection drops while our request waits; the
// bridge connects again and sends it again.
TEST_F(Resume, DropBeforeTheGameSendsTheRequestAgain) {
  server_.scriptsession("alice", "alicepw")
      .expect("match bob B 19 40 0\n")
      .send(kRequesting)
      .close()
      .acceptnext()
      .scriptsession("alice", "alicepw")
      .expect("match bob B 19 40 0\n")
      .send(kRequesting + startpiece(1, "bob", "bob", "alice"))
      .expect("D4\n")
      .send("9 bob has resigned the game.\r\n9 {Game 1: bob vs alice : White resigns.}\r\n"
            "1 6\r\n");
  reconnectlimit_ = 60;
  startbridge("1", "4,16");
  EXPECT_EQ(0, bridge_->waitexit());
  expectscriptran();
  EXPECT_TRUE(bridge_->waitforoutput("Sending match request\nThe connection to the server was "
                                     "lost.\nSending match request\n",
                                     0))
      << bridge_->output();
}

// The opponent's connection drops: the bridge says so, watches arrivals,
// and loads the game when the opponent is back; or takes the game back
// from the opponent's own load.
TEST_F(Resume, OpponentLeavesAndComesBack) {
  for (bool theirload : {false, true}) {
    SCOPED_TRACE(theirload ? "the opponent loads" : "the bridge loads on the arrival");
    TempFolder folder;
    ScriptedServer server;
    opening(server)
        .send(black(2, "Q4"))
        .expect("C3\n")
        .send(white(3, "C3"))
        .send(kAdjourned)
        .expect("set pin TRUE\n");
    if (theirload) {
      server.send("9 bob has restored your old game.\r\n9 bob has restarted your game.\r\n" +
                  white(3, "C3", 2));
    } else {
      server.send("\r\n21 {bob [ NR ] has connected.}\r\n1 5\r\n")
          .expect("load alice-bob\n")
          .send(white(3, "C3", 2));
    }
    server.expect("moves\n")
        .send(movelist({"Q16", "D4", "Q4", "C3"}))
        .expect("set pin FALSE\n")
        .send(black(4, "D16", 2))
        .expect("E5\n")
        .send(kBlackResigns);
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder.file("calls"),
             "FAKE_VRDCOM_MOVES=4,16 3,17 5,15"};
    BridgeProcess bridge(o);
    bridge.type("127.0.0.1\n" + std::to_string(server.port()) + "\nalice\n2\n1\n\nalicepw\n");
    EXPECT_EQ(0, bridge.waitexit());
    EXPECT_TRUE(server.waitdone(10000));
    for (const std::string& failure : server.failures())
      ADD_FAILURE() << failure;
    EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 16 16\nreceivexy 3 17\n"
              "sendxy 4 4\nreceivexy 5 15\nclosecom\n",
              readfile(folder.file("calls")));
    std::string errors = bridge.errors();
    EXPECT_NE(std::string::npos,
              errors.find("The server adjourned the game (Game 1: alice vs bob): the opponent's "
                          "connection was lost.\nWaiting for bob to come back"))
        << errors;
  }
}

// The endings where the game cannot come back: each ends the run in
// order with -8 and the server's words.
TEST_F(Resume, WhenTheGameCannotComeBack) {
  const struct {
    const char* name;
    std::string answer;  // to our "load"; empty: the opponent never comes back
    const char* told;
  } cases[] = {
      {"fewer than 3 moves", "5 There is no stored game alice vs. bob\r\n\r\n1 5\r\n",
       "The game cannot be resumed: the server stored no game (it keeps only games of 3 moves "
       "or more): \"There is no stored game alice vs. bob\""},
      {"the stock server's fault", "5 No player named -bob is logged in.\r\n1 5\r\n",
       "The game cannot be resumed: the server refused to load it: \"No player named -bob is "
       "logged in.\""},
      {"a refusal of another kind", "5 You cannot load that game now.\r\n1 5\r\n",
       "The game cannot be resumed: the server refused to load it: \"You cannot load that game "
       "now.\""},
      {"the opponent never comes back", "", "The game cannot be resumed: bob did not come back "
                                            "within 2 seconds."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScriptedServer server;
    opening(server)
        .send(kAdjourned)
        .expect("set pin TRUE\n");
    if (!c.answer.empty())
      server.send("\r\n21 {bob [ NR ] has connected.}\r\n1 5\r\n")
          .expect("load alice-bob\n")
          .send(c.answer);
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder.file("calls"),
             "FAKE_VRDCOM_MOVES=4,16"};
    o.args = {"--adjourned-limit", "2"};
    BridgeProcess bridge(o);
    bridge.type("127.0.0.1\n" + std::to_string(server.port()) + "\nalice\n2\n1\n\nalicepw\n");
    EXPECT_EQ(exitstatus(-8), bridge.waitexit());
    EXPECT_TRUE(server.waitdone(10000));
    for (const std::string& failure : server.failures())
      ADD_FAILURE() << failure;
    EXPECT_TRUE(server.waitclientclosed(5000));
    EXPECT_NE(std::string::npos, bridge.errors().find(c.told)) << bridge.errors();
    EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n",
              readfile(folder.file("calls")));
  }
}

}  // namespace
