// The relay's machine of phases in one process: a virtual clock, the
// server played by a script, the program by a fake of its own, and faults
// put in where they hurt (a stall inside a line, a silence, a reset, a
// key, a stop signal).  The whole-program tests stay the proof that the
// relay's behaviour as a program is unchanged; these reach what needs
// time or a fault at a chosen byte.
#include "driver/session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "driver/exitcodes.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tests/harness/fake_env.h"
#include "tests/harness/scripted_server.h"
#include "tests/harness/server_texts.h"

namespace {

const int64_t kDayMs = 24LL * 60 * 60 * 1000;

// A stall of `ms` inside `text`, after its first `at` bytes.
void stalled(FakeEnv& env, const std::string& text, size_t at, int ms) {
  env.send(text.substr(0, at)).pause(ms).send(text.substr(at));
}

// The greeting, the login and the settings, each answer stalled for `ms`
// inside its prompt (0: not stalled).
void login(FakeEnv& env, int ms = 0) {
  std::string greeting = nngs::kGreeting;
  if (ms > 0)
    stalled(env, greeting, greeting.size() - 4, ms);  // "Log" | "in: "
  else
    env.send(greeting);
  env.expect("alice\n");
  std::string prompt = nngs::kPasswordPrompt;
  if (ms > 0)
    stalled(env, prompt, 6, ms);  // "\r\nPass" | "word: "
  else
    env.send(prompt);
  env.expect("alicepw\n");
  std::string motd = nngs::kMotd;
  if (ms > 0)
    stalled(env, motd, motd.size() - 2, ms);  // "#" | "> "
  else
    env.send(motd);
  for (int i = 0; i < 5; ++i) {
    env.expect(nngs::kSettingLines[i]);
    if (ms > 0)
      stalled(env, nngs::kSettingReplies[i], 8, ms);
    else
      env.send(nngs::kSettingReplies[i]);
  }
}

class SessionTest : public testing::Test {
 protected:
  // Runs the relay for the program in `color` until it ends, or a day
  // passes on the virtual clock.
  void run(char color) {
    GameState game = GameState();
    game.mycolor[0] = color;
    snprintf(game.opponent, sizeof game.opponent, "bob");
    snprintf(game.matchrequest, sizeof game.matchrequest, "match bob B 19 40 0");
    platform::EventLoop loop(&env_);
    Connection connection(&env_);
    GameRecord record;
    config_.servername = "nngs.test";
    config_.port = 9696;
    config_.account = "alice";
    config_.password = "alicepw";
    config_.passwordsource = "the test";
    config_.reconnectlimitms = reconnectlimitms_;
    Session session(&loop, &program_, &connection, &game, &record, config_);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (color == 'B')
      program_.startthinking();
    session.start();
    while (!loop.stopped() && env_.now() < kDayMs)
      loop.runonce();
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    exitcode_ = session.exitcode();
    for (const std::string& failure : env_.failures())
      ADD_FAILURE() << "script: " << failure;
  }

  bool printed(const std::string& text) { return out_.find(text) != std::string::npos; }
  bool noticed(const std::string& text) { return err_.find(text) != std::string::npos; }

  FakeEnv env_;
  FakeProgram program_{&env_};
  SessionConfig config_;
  int reconnectlimitms_ = 0;
  std::string out_, err_;
  int exitcode_ = -100;
};

// Stalls of several seconds inside every kind of line, style 2: the login's
// prompts and answers, the request, the start, the moves, the counting
// stage and the result.  Nothing is read before its line is whole, every
// move goes on the moment its rest arrives, and the game is the one
// without stalls.
TEST_F(SessionTest, StallsInsideEveryKindOfLineWhilePlayingWhite) {
  const int kStallMs = 5000;
  login(env_, kStallMs);
  std::string request = ::request("bob", "Black", "W");
  std::string start = startpiece(1, "bob", "alice", "bob");
  std::string first = gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16");
  std::string pass = gameline(1, "alice", "bob", 2397, 2396, 2, 'B', "Pass");
  stalled(env_, request, request.find(" wi") + 3, kStallMs);  // "...requested wi" | "th bob"
  env_.expect("match bob W 19 40 0\n");
  stalled(env_, start, start.find(" vs bo") + 6, kStallMs);
  stalled(env_, first, first.find("(B):") + 4, kStallMs);  // "15   0(B):" | " Q16"
  env_.expect("D4\n");
  stalled(env_, gameline(1, "alice", "bob", 2397, 2398, 1, 'W', "D4"), 60, kStallMs);
  stalled(env_, pass, pass.find("Pa") + 2, kStallMs);
  env_.expect("Pass\n");
  stalled(env_, gameline(1, "alice", "bob", 2395, 2396, 3, 'W', "Pass") + kScore, 140, kStallMs);
  env_.expect("done\n");
  std::string end = "9 bob has resigned the game.\r\n9 {Game 1: alice vs bob : Black resigns.}\r\n"
                    "1 6\r\n\r\n1 5\r\n";
  stalled(env_, end, end.find("Black res") + 9, kStallMs);
  program_.answer(4, 16, 300);
  program_.answer(0, 0, 200);
  run('W');

  EXPECT_EQ(kExitNormal, exitcode_) << out_ << err_;
  EXPECT_TRUE(env_.scriptdone());
  EXPECT_EQ("sendxy 16 4\nreceivexy 4 16\nsendxy 0 0\nreceivexy 0 0\nsendxy 0 0\n",
            program_.calls());
  EXPECT_TRUE(printed("Login Success!\nWaiting match request\nalice vs bob Game Start!\n"
                      "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2400\n"
                      "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2397\n"
                      "Program <--- NNGS: Pass  Time for Black: 2396  Time for White: 2397\n"
                      "Program ---> NNGS: Pass  Time for Black: 2396  Time for White: 2395\n"
                      "Program <--- NNGS: Pass  Time for Black: 2396  Time for White: 2395\n"
                      "The game is stopped\nPlayer bob resigned!\n"))
      << out_;
  EXPECT_EQ("Result: White (alice) wins by resignation.\n"
            "The game is over; the bridge shuts down.\n",
            err_);
  // Each move went on the moment the rest of its line came, not a moment
  // before and not after a wait; the program's answer right after its
  // think.
  int64_t rest = env_.piecetime(" Q16");
  ASSERT_GE(rest, 0);
  EXPECT_EQ(rest, program_.sendxytime(0));
  EXPECT_EQ(env_.piecetime(first.substr(0, 20)) + kStallMs, rest);
  EXPECT_EQ(rest + 300, env_.senttime("D4"));
  EXPECT_EQ(env_.piecetime("ss\r\n"), program_.sendxytime(1));
}

// Style 1, the same: the first move, our request and its answer, the
// start and the opponent's moves, each stalled inside a line.
TEST_F(SessionTest, StallsInsideEveryKindOfLineWhilePlayingBlack) {
  const int kStallMs = 3000;
  login(env_, kStallMs);
  std::string start = startpiece(1, "bob", "bob", "alice");
  std::string answer = gameline(1, "bob", "alice", 2399, 2398, 1, 'W', "Q16");
  env_.expect("match bob B 19 40 0\n");
  stalled(env_, kRequesting, 30, kStallMs);
  stalled(env_, start, start.size() - 3, kStallMs);  // "1" | " 6\r\n"
  env_.expect("D4\n");
  std::string echo = gameline(1, "bob", "alice", 2400, 2398, 0, 'B', "D4");
  // The echo whole, the answer "Q1" | "6".
  stalled(env_, echo + answer, echo.size() + answer.find("Q1") + 2, kStallMs);
  env_.expect("C3\n");
  env_.send("9 bob has resigned the game.\r\n9 {Game 1: bob vs alice : White resigns.}\r\n"
            "1 6\r\n");
  program_.answer(4, 16, 0);
  program_.answer(3, 17, 100);
  run('B');

  EXPECT_EQ(kExitNormal, exitcode_) << out_ << err_;
  EXPECT_EQ("receivexy 4 16\nsendxy 16 4\nreceivexy 3 17\n", program_.calls());
  EXPECT_TRUE(printed(" x,y = 4 16\n\nInitializing SOCKET...OK\nLogin NNGS\nLogin Success!\n"
                      "Sending match request\nbob vs alice Game Start!\n"
                      "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2400\n"
                      "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2399\n"))
      << out_;
  // Q16 went to the program when its "6" came, and never as "Q1".
  EXPECT_EQ(env_.piecetime("6\r\n\r\n1 6"), program_.sendxytime(0));
}

// Silence where an answer is due ends the login after its wait; the run
// ends as a silent server always ended it.
TEST_F(SessionTest, SilentServerEndsTheLoginAfterItsWait) {
  env_.send(nngs::kGreeting).expect("alice\n");
  run('W');
  EXPECT_EQ(kExitServerSilent, exitcode_);
  EXPECT_EQ(kServerAnswerMs, env_.now());
  EXPECT_TRUE(printed("Login NNGS\nThe server did not answer within 60 seconds.\n")) << out_;
}

// A lost connection is tried again after 1, 2, 4 ... seconds, one line a
// try, until the limit; a stop signal then ends the run in order.
TEST_F(SessionTest, LostConnectionIsTriedAgainWithGrowingWaits) {
  reconnectlimitms_ = 20000;
  login(env_);
  env_.pause(100).refuse(100).reset();
  run('W');
  EXPECT_EQ(kExitCannotResume, exitcode_);
  EXPECT_TRUE(printed("Waiting match request\nThe connection to the server was lost.\n")) << out_;
  EXPECT_TRUE(noticed("Connecting again, try 1: Connection refused.\n"
                      "Connecting again, try 2: Connection refused.\n"
                      "Connecting again, try 3: Connection refused.\n"
                      "Connecting again, try 4: Connection refused.\n"
                      "Connecting again, try 5: Connection refused.\n"
                      "No connection to the server within 20 seconds: the bridge gives up.\n"))
      << err_;
  // Tries at 1, 3, 7 and 15 s after the loss, then at the limit.
  EXPECT_EQ(100 + 20000, env_.now());
}

// The waits of an adjourned game, each in its phase: "load" every minute,
// an empty line every five, and the end of the wait at its limit.
TEST_F(SessionTest, AdjournedGameWaitsInItsOwnTime) {
  login(env_);
  env_.send(::request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .send("9 Game has been adjourned.\r\n9 Game 1: alice vs bob : has adjourned.\r\n"
            "9 {Game 1: alice vs bob : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n")
      .expect("set pin TRUE\n");
  for (int minute = 1; minute <= 6; ++minute) {
    env_.expect("load alice-bob\n").send("5 bob is not logged in.\r\n1 5\r\n");
    if (minute == 5)
      env_.expect("\n");
  }
  run('W');
  EXPECT_EQ(kExitCannotResume, exitcode_);
  EXPECT_TRUE(noticed("Waiting for bob to come back (at most 30 minutes; Escape or Ctrl-C ends "
                      "the wait).\n"))
      << err_;
  EXPECT_TRUE(noticed("The game cannot be resumed: bob did not come back within 30 minutes.\n"))
      << err_;
  EXPECT_EQ(30 * 60 * 1000, env_.now() - env_.piecetime("9 Game has been adjourned."));
  int64_t adjourned = env_.piecetime("9 Game has been adjourned.");
  EXPECT_EQ(adjourned + 60 * 1000, env_.senttime("load alice-bob"));
  EXPECT_EQ(adjourned + 5 * 60 * 1000, env_.senttime("\n"));
}

// Escape while the opponent thinks is said at once and taken at the
// program's next move.
TEST_F(SessionTest, EscapeWhileTheOpponentThinks) {
  login(env_);
  env_.send(::request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .pause(1000)
      .key(platform::kKeyEscape)
      .pause(1000)
      .send(gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16"));
  program_.answer(4, 16, 100);
  run('W');
  EXPECT_EQ(kExitNormal, exitcode_);
  EXPECT_EQ("sendxy 16 4\n", program_.calls());
  EXPECT_TRUE(noticed("Escape: the bridge stops once the program is next to move; the server "
                      "will then adjourn the game.\n"))
      << err_;
  EXPECT_EQ(std::string::npos, env_.sent().find("D4"));
}

// An opponent who is not logged in is asked again every 30 seconds, with
// a line that says so, until the request is answered; nothing goes to
// the server in between.
TEST_F(SessionTest, OfflineOpponentIsAskedAgainEvery30Seconds) {
  login(env_);
  env_.expect("match bob B 19 40 0\n")
      .send("5 No user named \"bob\" is logged in.\r\n1 5\r\n")
      .expect("match bob B 19 40 0\n", 31000)
      .send("5 No user named \"bob\" is logged in.\r\n1 5\r\n")
      .expect("match bob B 19 40 0\n", 31000)
      .send(std::string(kRequesting) + startpiece(1, "bob", "bob", "alice"))
      .expect("D4\n")
      .send("9 bob has resigned the game.\r\n9 {Game 1: bob vs alice : White resigns.}\r\n"
            "1 6\r\n");
  program_.answer(4, 16, 0);
  run('B');
  EXPECT_EQ(kExitNormal, exitcode_) << out_ << err_;
  EXPECT_TRUE(env_.scriptdone());
  EXPECT_EQ(0u, err_.find("The server says: No user named \"bob\" is logged in.\n"
                          "bob is not logged in: the request goes out again every 30 s (Escape "
                          "or Ctrl-C stops).\n"))
      << err_;
  EXPECT_TRUE(printed("Sending match request\nSending match request\nSending match request\n"))
      << out_;
  EXPECT_EQ(env_.piecetime("5 No user") + 2 * kRequestAgainMs, env_.piecetime("9 Requesting"));
}

// Before the game, and while the program thinks, Escape ends the run at
// once; a stop signal ends it in order wherever it comes, even inside a
// stalled line.
TEST_F(SessionTest, EscapeAndStopSignalsEndTheRun) {
  login(env_);
  env_.pause(500).key(platform::kKeyEscape).pause(60000);
  run('W');
  EXPECT_EQ(kExitNormal, exitcode_);
  EXPECT_TRUE(noticed("Escape: the bridge shuts down.\n")) << err_;
  EXPECT_EQ(env_.piecetime(nngs::kSettingReplies[4]) + 500, env_.now());
}

TEST_F(SessionTest, StopSignalInsideAStalledLine) {
  login(env_);
  std::string first = gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16");
  env_.send(::request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(first.substr(0, 60))
      .pause(2000)
      .signal(SIGINT)
      .pause(1000)
      .send(first.substr(60));
  run('W');
  EXPECT_EQ(kExitSignalBase + SIGINT, exitcode_);
  EXPECT_TRUE(printed(std::string("\nStopped by ") + platform::stopsignalname(SIGINT) +
                      "; the bridge shuts down.\n"))
      << out_;
  EXPECT_EQ("", program_.calls());
}

}  // namespace

namespace {

// Two games in a row, playing White: requests outside the filters are
// declined, each requester told why in one tell; the program starts its
// second game, and the run ends after the second result.
TEST_F(SessionTest, GamesInARowWithTheRequestsFiltered) {
  config_.games = 2;
  config_.acceptfrom = "bob,dave";
  config_.limittime = true;
  config_.time = MinuteRange{10, 60};
  const std::string resigns = "9 bob has resigned the game.\r\n"
                              "9 {Game 1: alice vs bob : Black resigns.}\r\n1 6\r\n";
  login(env_);
  env_.send(::request("carol", "Black", "W"))
      .expect("tell carol I take match requests only from bob, dave.\ndecline carol\n");
  std::string long90 = ::request("bob", "Black", "W");
  long90.replace(long90.find("in 40 minutes"), 13, "in 90 minutes");
  long90.replace(long90.find("W 19 40 0"), 9, "W 19 90 0");
  env_.send(long90)
      .expect("tell bob I play only 19x19 games of 10 to 60 minutes.\ndecline bob\n")
      .send(::request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(resigns)
      .send(::request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .send(resigns);
  run('W');
  EXPECT_EQ(kExitNormal, exitcode_) << err_;
  EXPECT_EQ("newgame 1\n", program_.calls());  // the second game's start
  EXPECT_TRUE(noticed("Game 1 of 2.\nDeclined a match request from carol: I take match "
                      "requests only from bob, dave.\nDeclined a match request from bob: I play "
                      "only 19x19 games of 10 to 60 minutes.\n"
                      "Result: White (alice) wins by resignation.\nGame 2 of 2.\n"
                      "Result: White (alice) wins by resignation.\n"
                      "The games are over; the bridge shuts down.\n"
                      "Games played: 2 (W+Resign, W+Resign); their records: none.\n"))
      << err_;
  EXPECT_TRUE(printed("Waiting match request\nalice vs bob Game Start!\nPlayer bob resigned!\n"
                      "Waiting match request\nalice vs bob Game Start!\n"))
      << out_;
}

// A program that does not start its next game ends the run in order, with
// a line that says it plays one game per process.
TEST_F(SessionTest, ProgramThatTakesOneGame) {
  config_.games = 0;
  program_.refusenewgame();
  login(env_);
  env_.send(::request("bob", "Black", "W"))
      .expect("match bob W 19 40 0\n")
      .send(startpiece(1, "bob", "alice", "bob"))
      .send("9 bob has resigned the game.\r\n9 {Game 1: alice vs bob : Black resigns.}\r\n"
            "1 6\r\n");
  run('W');
  EXPECT_EQ(kExitLinkFailure, exitcode_);
  EXPECT_TRUE(noticed("Game 1.\nResult: White (alice) wins by resignation.\nGame 2.\n"
                      "The program took only one game: it did not start game 2. A program that "
                      "plays one game per process, as GNU Go in GMP mode does, must be started "
                      "anew for each game.\nGames played: 1 (W+Resign); their records: none.\n"))
      << err_;
}

// A game that ended while the bridge's connection was down: "load" is
// refused, the server no longer keeps the game, and its records tell how
// it ended; a line of an earlier game, or none, tells nothing.
TEST(SessionRecords, GameThatEndedWhileTheBridgeWasAway) {
  char now[16], longago[16];
  platform::utcminutestamp(0, now, sizeof now);
  platform::utcminutestamp(3 * 24 * 3600, longago, sizeof longago);
  const struct {
    const char* name;
    std::string file;
    int exitcode;
    const char* told;
  } cases[] = {
      {"resigned", std::string("alice      [ NR ](W) : bob        [ NR ](B) H 0 K 6.5 19x19 "
                               "W+Resign ") + now + "\r\n",
       kExitNormal, "Result: White (alice) wins by resignation.\n"},
      {"counted", std::string("bob        [ NR ](B) : alice      [ NR ](W) H 0 K 6.5 19x19 "
                              "B+12.5 ") + now + "\r\n",
       kExitNormal, "Result: Black (bob) wins by 12.5 points.\n"},
      {"an earlier game", std::string("alice      [ NR ](W) : bob        [ NR ](B) H 0 K 6.5 "
                                      "19x19 W+Resign ") + longago + "\r\n",
       kExitCannotResume, "so how it ended cannot be known\n"},
      {"no records (a guest)", "", kExitCannotResume, "so how it ended cannot be known\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    FakeProgram program(&env);
    login(env);
    env.send(::request("bob", "Black", "W"))
        .expect("match bob W 19 40 0\n")
        .send(startpiece(1, "bob", "alice", "bob"))
        .send(gameline(1, "alice", "bob", 2400, 2398, 0, 'B', "Q16"))
        .expect("D4\n")
        .reset()
        .acceptnext();
    login(env);
    env.expect("load alice-bob\n")
        .send("5 There is no stored game alice vs. bob\r\n\r\n1 5\r\n")
        .expect("stored\n")
        .send("9 Stored games for alice:\r\n\r\n9 Found 0 stored games.\r\n\r\n1 5\r\n")
        .expect("rresults\n")
        .send(c.file.empty() ? std::string("\r\n1 5\r\n")
                             : "25 File\r\n" + c.file + "25 File\r\n1 5\r\n");
    program.answer(4, 16, 100);
    GameState game = GameState();
    game.mycolor[0] = 'W';
    platform::EventLoop loop(&env);
    Connection connection(&env);
    GameRecord record;
    SessionConfig config;
    config.servername = "nngs.test";
    config.port = 9696;
    config.account = "alice";
    config.password = "alicepw";
    config.reconnectlimitms = 60000;
    Session session(&loop, &program, &connection, &game, &record, config);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    session.start();
    while (!loop.stopped() && env.now() < kDayMs)
      loop.runonce();
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.exitcode, session.exitcode()) << err;
    EXPECT_NE(std::string::npos, err.find(c.told)) << err;
    EXPECT_TRUE(env.failures().empty()) << env.failures().front();
  }
}

}  // namespace
