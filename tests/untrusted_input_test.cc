// The bridge as a whole program against what other users, the server, the
// program and the operator's terminal can throw at it: nothing steers the
// bridge but the server's own lines for the game, and every failure is
// told.  One row per fault, built from real server bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_fixture.h"
#include "tests/harness/server_texts.h"
#include "vrdcom/fakegmponpty.h"

namespace {

struct Row {
  const char* name;
  const char* style;  // "1": the program plays Black and asks; "2": White, waits
  const char* moves;  // the program's moves, handed out in order
  // What the server does; it ends with the connection closed or the run's
  // own end.
  std::function<void(ScriptedServer&)> script;
  int exitcode;        // -8 where the server closes at the end (not tried again)
  const char* calls;   // the link library's calls, all of them
  const char* notice;  // standard error holds it
  const char* output;  // standard output holds it
};

const std::string kStart2 = startpiece(1, "bob", "alice", "bob");
const std::string kStart1 = startpiece(1, "bob", "bob", "alice");

std::string blackmove(int number, const std::string& move) {
  return gameline(1, "alice", "bob", 2400, 2398, number, 'B', move);
}

const std::string kCounting =
    "9 bob was not finished removing stones.  Please type \"done\" again.\r\n1 7\r\n";

// The greeting, the login and the settings; then, with the program as
// White, a pause, so that the opponent's text comes once the bridge waits.
ScriptedServer& session(ScriptedServer& s, bool white = true) {
  s.scriptsession("alice", "alicepw");
  if (white)
    s.pause(100);
  return s;
}

class UntrustedInput : public BridgeRun {};

TEST_F(UntrustedInput, EachFaultIsHarmlessAndTold) {
  const Row rows[] = {
      {"a tell holding a decline, in the middle of the game", "2", "4,16",
       [](ScriptedServer& s) {
         session(s)
             .send(kStart2)
             .send("\r\n24 *dave*: 9 bob declines your request for a match.\r\n1 6\r\n")
             .send(blackmove(0, "Q16"))
             .expect("D4\n")
             .close();
       },
       -8, "initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n",
       "Another user: *dave*: 9 bob declines your request for a match.\n", ""},
      {"a shout holding the score message", "2", "4,16",
       [](ScriptedServer& s) {
         session(s)
             .send(kStart2)
             .send(blackmove(0, "Q16"))
             .expect("D4\n")
             .send("\r\n21 dave -->> 9 You can check your score with the score command, type "
                   "'done' when finished.\r\n1 6\r\n")
             .expectquiet(400)
             .close();
       },
       -8, "initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n",
       "Another user: dave -->> 9 You can check your score", ""},
      {"the echo of our own move, twice", "1", "4,16 3,17",
       [](ScriptedServer& s) {
         std::string echo = gameline(1, "bob", "alice", 2400, 2398, 0, 'B', "D4");
         session(s, false)
             .expect("match bob B 19 40 0\n")
             .send(kRequesting + kStart1)
             .expect("D4\n")
             .send(echo)
             .send(echo)
             .expectquiet(300)
             .send(gameline(1, "bob", "alice", 2399, 2398, 1, 'W', "Q16"))
             .expect("C3\n")
             .close();
       },
       -8, "initcom 1\nnewgame 2\nreceivexy 4 16\nsendxy 16 4\nreceivexy 3 17\nclosecom\n", "",
       "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2400\n"
       "Program <--- NNGS: Q16"},
      {"a NUL byte in the server's text", "2", "4,16",
       [](ScriptedServer& s) {
         std::string line = blackmove(0, "Q16");
         line.insert(5, 1, '\0');
         session(s).send(kStart2).send(line).expect("D4\n").close();
       },
       -8, "initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n", "", ""},
      {"malformed moves from the server", "2", "4,16",
       [](ScriptedServer& s) {
         session(s)
             .send(kStart2);
         for (const char* bad : {"Z99", "q16", "A0", ""})
           s.send(blackmove(0, bad));
         s.expectquiet(300).send(blackmove(0, "Q16")).expect("D4\n").close();
       },
       -8, "initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n",
       "The server's move 0 (B Z99) is no move on the board; it was not relayed, and the "
       "bridge waits for the next.\n"
       "The server's move 0 (B q16) is no move on the board; it was not relayed, and the "
       "bridge waits for the next.\n"
       "The server's move 0 (B A0) is no move on the board; it was not relayed, and the "
       "bridge waits for the next.\n"
       "The server's move 0 (B ) is no move on the board; it was not relayed, and the "
       "bridge waits for the next.\n",
       "Move Error!\nMove Error!\n"},
      {"counting: a mark after our done, twice", "2", "4,16 0,0",
       [](ScriptedServer& s) {
         session(s)
             .send(kStart2)
             .send(blackmove(0, "Q16"))
             .expect("D4\n")
             .send(gameline(1, "alice", "bob", 2397, 2398, 1, 'W', "D4"))
             .send(blackmove(2, "Pass"))
             .expect("Pass\n")
             .send(kScore)
             .expect("done\n")
             // The call for "done" and the mark come together: one answer.
             .send(kCounting + "9 Removing @ C3\r\n1 7\r\n")
             .expect("done\n")
             .expectquiet(300)
             .send(kCounting)
             .send("9 Removing @ D4\r\n1 7\r\n")
             .expect("done\n")
             .send("\r\n20 alice (W:O): 7.5 to bob (B:#): 0.0\r\n9 bob has resigned the game."
                   "\r\n9 {Game 1: alice vs bob : Black resigns. W 7.5 B 0.0}\r\n1 7\r\n");
       },
       0,
       "initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 0 0\nreceivexy 0 0\n"
       "closecom\n",
       "Result: White (alice) wins by 7.5 points", ""},
      {"the server resets the connection during the login", "2", "",
       [](ScriptedServer& s) { s.scriptgreeting().expect("alice\n").reset(); }, -4,
       "initcom 1\nnewgame 1\nclosecom\n", "",
       "The connection to the server was lost during the login.\n"},
      {"a request from a name too long to answer", "2", "",
       [](ScriptedServer& s) {
         session(s).send(request(std::string(40, 'c'), "Black", "W")).expectquiet(300).close();
       },
       -8, "initcom 1\nnewgame 1\nclosecom\n",
       "A match request from a user whose name is too long (ccccccccccccccccccccccccccccccc...) "
       "was not answered.\n",
       ""},
      {"control characters in server text", "2", "",
       [](ScriptedServer& s) {
         session(s)
             .send("\r\n24 *dave*: \x1b[2Jgone\x07\r\n1 5\r\n")
             .send("5 \x1b]0;owned\x07\r\n1 5\r\n")
             .pause(100)
             .close();
       },
       -8, "initcom 1\nnewgame 1\nclosecom\n",
       "Another user: *dave*: ^[[2Jgone^G\nThe server says: ^[]0;owned^G\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    ScriptedServer server;
    row.script(server);
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder.file("calls"),
             "FAKE_VRDCOM_MOVES=" + std::string(row.moves)};
    BridgeProcess bridge(o);
    std::string answers = "127.0.0.1\n" + std::to_string(server.port()) + "\nalice\n";
    answers += std::string(row.style) == "1" ? "1\nbob\n\n\n1\n" : "2\n";
    bridge.type(answers + "1\n\nalicepw\n");
    EXPECT_EQ(exitstatus(row.exitcode), bridge.waitexit());
    EXPECT_TRUE(server.waitdone(10000));
    for (const std::string& failure : server.failures())
      ADD_FAILURE() << failure;
    EXPECT_EQ(row.calls, readfile(folder.file("calls")));
    EXPECT_NE(std::string::npos, bridge.errors().find(row.notice)) << bridge.errors();
    EXPECT_NE(std::string::npos, bridge.output().find(row.output)) << bridge.output();
    EXPECT_EQ(std::string::npos, bridge.output().find("sendxy timeout")) << bridge.output();
  }
}

// Every signal that ends a console program stops the bridge in order: the
// connection shut down, the COM port closed, 128 + the signal.
TEST_F(UntrustedInput, EverySignalStopsInOrder) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGHUP, "SIGHUP (the terminal was closed)"},
               {SIGQUIT, "Ctrl-\\ (SIGQUIT)"},
               {SIGTERM, "SIGTERM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScriptedServer server;
    server.scriptsession("alice", "alicepw");
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder.file("calls")};
    BridgeProcess bridge(o);
    bridge.type("127.0.0.1\n" + std::to_string(server.port()) + "\nalice\n2\n1\n\nalicepw\n");
    ASSERT_TRUE(bridge.waitforoutput("Waiting match request\n"));
    bridge.sendsignal(c.signal);
    EXPECT_EQ(128 + c.signal, bridge.waitexit());
    EXPECT_TRUE(server.waitclientclosed(5000));
    EXPECT_EQ("initcom 1\nnewgame 1\nclosecom\n", readfile(folder.file("calls")));
    EXPECT_TRUE(bridge.waitforoutput(std::string("Stopped by ") + c.name, 0)) << bridge.output();
  }
}

// The console's reader goes away (a pager that is quit): the game goes on,
// and what cannot be shown is dropped.
TEST_F(UntrustedInput, ConsoleReaderGoneTheGameGoesOn) {
  server_.scriptsession("alice", "alicepw")
      .pause(100)
      .send(kStart2)
      .expectquiet(300)  // the test closes the console's reader meanwhile
      .send(blackmove(0, "Q16"))
      .expect("D4\n")
      .close();
  startbridge("2", "4,16");
  ASSERT_TRUE(bridge_->waitforoutput("alice vs bob Game Start!\n"));
  bridge_->closeoutput();
  EXPECT_EQ(exitstatus(-8), bridge_->waitexit());  // the server closes: not tried again
  expectscriptran();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nclosecom\n", calls());
}

// The program's line dies (the program killed, the cable pulled), with our
// link library on a pseudo-terminal: while the opponent thinks, and while
// the program thinks.  The run ends in order within a second or so, with
// -1 and a line that says the line is gone.
TEST_F(UntrustedInput, ProgramLineGoneEndsTheRun) {
  for (bool programthinks : {false, true}) {
    SCOPED_TRACE(programthinks ? "while the program thinks" : "while the opponent thinks");
    FakeGmp::Options options;
    options.color = gmp::kColorWhite;
    options.autoreply = false;  // it thinks for ever
    std::unique_ptr<FakeGmpOnPty> program(new FakeGmpOnPty(options));
    ASSERT_TRUE(program->ok());
    ScriptedServer server;
    server.scriptsession("alice", "alicepw").pause(100).send(kStart2);
    if (programthinks)
      server.send(blackmove(0, "Q16"));
    BridgeProcess::Options o;
    // Our own link library, from the bridge's folder.
    o.env = {std::string("VRDCOM_COM1=") + program->path(), "LD_LIBRARY_PATH="};
    BridgeProcess bridge(o);
    bridge.type("127.0.0.1\n" + std::to_string(server.port()) + "\nalice\n2\n1\n\nalicepw\n");
    ASSERT_TRUE(bridge.waitforoutput("alice vs bob Game Start!\n"));
    if (programthinks) {
      ASSERT_TRUE(program->waituntil(
          [](const FakeGmp& p) { return !p.movesreceived().empty(); }, 10000));
    }
    program.reset();  // the line hangs up
    EXPECT_EQ(exitstatus(-1), bridge.waitexit(10000));
    EXPECT_TRUE(server.waitclientclosed(5000));
    std::string errors = bridge.errors();
    EXPECT_NE(std::string::npos, errors.find("the line to the program is gone")) << errors;
    EXPECT_NE(std::string::npos,
              errors.find("The line to the COM-port program is gone; the bridge shuts down.\n"))
        << errors;
    EXPECT_EQ(std::string::npos, bridge.output().find("timeout")) << bridge.output();
  }
}

}  // namespace
