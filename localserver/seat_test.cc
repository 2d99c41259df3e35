// The engine seat's conversation with the server, fed with server texts in
// the real byte formats and an engine that plays from a script.

#include "localserver/seat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace localserver {
namespace {

class ScriptedEngine : public Engine {
 public:
  bool Command(const std::string& command, std::string* answer) override {
    commands.push_back(command);
    answer->clear();
    if (command.compare(0, 7, "genmove") == 0) {
      if (moves.empty()) return false;
      *answer = moves.front();
      moves.pop_front();
    }
    return true;
  }
  std::vector<std::string> commands;
  std::deque<std::string> moves;
};

using Lines = std::vector<std::string>;
const Lines kSettings = {"toggle client TRUE\n", "toggle bell FALSE\n", "toggle automail FALSE\n",
                         "set pin FALSE\n", "set gin FALSE\n"};

// Logs a seat in as a registered user whose client flag is stored.
void LogIn(Seat& seat) {
  seat.OnText(">>messages/login\r\nLogin: ", 0);
  seat.OnText("\r\n1 1\r\n\xff\xfb\x01", 0);
  seat.OnText("\xff\xfc\x01" "1 5\r\n9 File\r\n39 NNGS\r\n1 5\r\n", 0);
}

Lines WithSettings(const Lines& lines, const std::string& name, const std::string& password) {
  Lines all = {name + "\n", password + "\n"};
  all.insert(all.end(), kSettings.begin(), kSettings.end());
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

const std::string kHeader = "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n";

// A move line as Bob (White) gets it: the echo of his own move has one
// blank line less than Alice's moves.
std::string BobGets(int number, const std::string& move, const std::string& header = kHeader) {
  char line[64];
  std::snprintf(line, sizeof(line), "15 %3d(%c): %s\r\n", number, number % 2 ? 'W' : 'B',
                move.c_str());
  return header + line + (number % 2 ? "\r\n1 6\r\n" : "\r\n\r\n1 6\r\n");
}

// Bob (White) accepts Alice's request.
void StartAsBob(Seat& seat) {
  seat.OnText("9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
              "9 Use <match alice W 19 40 0> or <decline alice> to respond.\r\n1 5\r\n", 0);
  seat.OnText("9 Match [1] with alice in 40 accepted.\r\n1 5\r\n9 Creating match [1] with "
              "alice.\r\n1 5\r\n" + kHeader + kHeader + "\r\n\r\n1 6\r\n\r\n1 6\r\n", 0);
}

class SeatTest : public ::testing::Test {
 protected:
  void Make(const SeatOptions& options) {
    seat_ = std::make_unique<Seat>(
        options, &engine_, [this](const std::string& line) { sent_.push_back(line); },
        [this](const std::string& line) { said_.push_back(line); });
  }
  // Bob's seat, logged in, in a game with Alice in which `moves` are
  // played, the engine giving White's, and `then` after the last of
  // Black's; what it all sent is taken.
  void StartBob(SeatOptions options, const std::vector<std::string>& moves,
                const std::string& then = "") {
    options.name = "bob";
    options.password = "bobpw";
    Make(options);
    LogIn(*seat_);
    StartAsBob(*seat_);
    for (size_t i = 0; i < moves.size(); ++i) {
      if (i % 2 == 0) engine_.moves.push_back(i + 1 < moves.size() ? moves[i + 1] : then);
      seat_->OnText(BobGets(static_cast<int>(i), moves[i]), 0);
    }
    Sent();
    Commands();
  }

  // What the seat sent since the last call.
  std::vector<std::string> Sent() {
    std::vector<std::string> s = sent_;
    sent_.clear();
    return s;
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> c = engine_.commands;
    engine_.commands.clear();
    return c;
  }

  ScriptedEngine engine_;
  std::vector<std::string> sent_;
  std::vector<std::string> said_;  // the seat's own log
  std::unique_ptr<Seat> seat_;
};

TEST_F(SeatTest, AcceptsWithTheHintAndPlaysWhite) {
  SeatOptions options;
  options.name = "bob";
  options.password = "bobpw";
  Make(options);
  seat_->OnText(">>messages/login\r\nLog", 0);
  EXPECT_EQ(Lines{}, Sent());
  seat_->OnText("in: ", 0);
  EXPECT_EQ(Lines{"bob\n"}, Sent());
  seat_->OnText("\r\n1 1\r\n\xff\xfb\x01", 0);
  EXPECT_EQ(Lines{"bobpw\n"}, Sent());
  seat_->OnText("\xff\xfc\x01" "1 5\r\n9 File\r\n>>messages/motd\r\n9 File\r\n39 NNGS\r\n1 5\r\n", 0);
  EXPECT_EQ(kSettings, Sent());

  seat_->OnText("9 Match [9x9] in 10 minutes requested with alice as Black.\r\n"
                "9 Use <match alice W 9 10 0> or <decline alice> to respond.\r\n1 5\r\n", 0);
  EXPECT_EQ(Lines{"match alice W 9 10 0\n"}, Sent());
  const std::string header = "15 Game 1 I: bob (0 600 -1) vs alice (0 600 -1)\r\n";
  seat_->OnText("9 Match [1] with alice in 10 accepted.\r\n1 5\r\n9 Creating match [1] with "
                "alice.\r\n1 5\r\n" + header + header + "\r\n\r\n1 6\r\n\r\n1 6\r\n", 0);
  EXPECT_EQ((Lines{"boardsize 9", "clear_board", "komi 6.5"}), Commands());
  EXPECT_EQ(Lines{}, Sent());

  engine_.moves = {"E5", "PASS"};
  // A move line split between two pieces.
  seat_->OnText(header + "15   0(B):", 0);
  seat_->OnText(" D4\r\n\r\n\r\n1 6\r\n", 0);
  EXPECT_EQ((Lines{"play B D4", "genmove W"}), Commands());
  EXPECT_EQ(Lines{"E5\n"}, Sent());
  seat_->OnText(header + "15   1(W): E5\r\n\r\n1 6\r\n", 0);
  EXPECT_EQ(Lines{}, Commands());
  seat_->OnText(header + "15   2(B): Pass\r\n\r\n\r\n1 6\r\n", 0);
  EXPECT_EQ((Lines{"play B pass", "genmove W"}), Commands());
  EXPECT_EQ(Lines{"pass\n"}, Sent());
  seat_->OnText("9 You can check your score with the score command, type 'done' when "
                "finished.\r\n1 7\r\n", 0);
  EXPECT_EQ(Lines{"done\n"}, Sent());
  EXPECT_FALSE(seat_->finished());
  seat_->OnText("9 alice has resigned the game.\r\n9 {Game 1: bob vs alice : Black resigns. "
                "W 6.5 B 0.0}\r\n1 7\r\n\r\n1 5\r\n", 0);
  EXPECT_TRUE(seat_->finished());
  EXPECT_TRUE(seat_->succeeded());
}

// A request that arrives in the same piece as the end of the welcome is
// not lost with the welcome.
TEST_F(SeatTest, RequestRightAfterTheWelcomeIsAccepted) {
  SeatOptions options;
  options.name = "bob";
  options.password = "bobpw";
  Make(options);
  seat_->OnText("Login: ", 0);
  seat_->OnText("\r\n1 1\r\n\xff\xfb\x01", 0);
  Sent();
  seat_->OnText("\xff\xfc\x01" "1 5\r\n9 File\r\n39 NNGS\r\n1 5\r\n"
                "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
                "9 Use <match alice W 19 40 0> or <decline alice> to respond.\r\n1 5\r\n", 0);
  Lines expected = kSettings;
  expected.push_back("match alice W 19 40 0\n");
  EXPECT_EQ(expected, Sent());
}

TEST_F(SeatTest, RequestsRetriesUntilTheOpponentIsThereAndResignsAtTheLimit) {
  SeatOptions options;
  options.name = "gx";
  options.requests = {{"gy", 'B', 19, 40, 0}};
  options.max_moves = 1;
  Make(options);
  seat_->OnText("Login: ", 0);
  EXPECT_EQ(Lines{"gx\n"}, Sent());
  seat_->OnText("\r\n\"gx\" is not a registered name.\r\n\xff\xfc\x01\r\nEnjoy your visit!\r\n#> ",
                0);
  Lines expected = kSettings;
  expected.push_back("match gy B 19 40 0\n");
  EXPECT_EQ(expected, Sent());

  seat_->OnText("5 No user named \"gy\" is logged in.\r\n1 5\r\n", 5000);
  seat_->Tick(5999);
  EXPECT_EQ(Lines{}, Sent());
  seat_->Tick(6000);
  EXPECT_EQ(Lines{"match gy B 19 40 0\n"}, Sent());
  seat_->Tick(9000);
  EXPECT_EQ(Lines{}, Sent());

  engine_.moves = {"D4"};
  const std::string header = "15 Game 1 I: gy (0 2400 -1) vs gx (0 2400 -1)\r\n";
  seat_->OnText("9 Match [1] with gy in 40 accepted.\r\n1 5\r\n9 Creating match [1] with gy.\r\n"
                "1 5\r\n" + header + header + "\r\n1 6\r\n", 9000);
  EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5", "genmove B"}), Commands());
  EXPECT_EQ(Lines{"D4\n"}, Sent());
  seat_->OnText(header + "15   0(B): D4\r\n\r\n1 6\r\n", 9000);
  seat_->OnText(header + "15   1(W): Q16\r\n\r\n\r\n1 6\r\n", 9000);
  EXPECT_EQ(Lines{"play W Q16"}, Commands());
  EXPECT_EQ(Lines{"resign\n"}, Sent());
  seat_->OnText("9 gx has resigned the game.\r\n9 {Game 1: gy vs gx : Black resigns.}\r\n"
                "1 6\r\n\r\n1 5\r\n\r\n1 5\r\n", 9000);
  EXPECT_TRUE(seat_->finished());
  EXPECT_TRUE(seat_->succeeded());
}

// With a move to resign at, the seat resigns on its first turn once the
// game has that many moves, without asking its engine: at that move when
// it is the seat's, else at the next.
TEST_F(SeatTest, ResignsAtTheGivenMove) {
  const struct {
    int resign_at;
    int black_moves;  // Alice's moves before Bob resigns
    size_t genmoves;  // Bob's engine's moves before he resigns
  } cases[] = {{3, 2, 1}, {4, 3, 2}, {0, 1, 0}};
  for (const auto& c : cases) {
    SeatOptions options;
    options.name = "bob";
    options.password = "bobpw";
    options.resign_at = c.resign_at;
    engine_.moves = {"Q16", "D16", "Q3"};
    engine_.commands.clear();
    Make(options);
    LogIn(*seat_);
    StartAsBob(*seat_);
    const char* black[] = {"D4", "Q4", "C3"};
    const char* white[] = {"Q16", "D16"};  // the echoes of the engine's moves
    for (int i = 0; i < c.black_moves; ++i) {
      seat_->OnText(BobGets(2 * i, black[i]), 0);
      if (i + 1 < c.black_moves) seat_->OnText(BobGets(2 * i + 1, white[i]), 0);
    }
    std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("resign\n", sent.back()) << "resign at " << c.resign_at;
    size_t genmoves = 0;
    for (const std::string& command : Commands()) genmoves += command.compare(0, 7, "genmove") == 0;
    EXPECT_EQ(c.genmoves, genmoves) << "resign at " << c.resign_at;
    EXPECT_EQ("resigns at move " + std::to_string(2 * c.black_moves - 1), said_.back());
    seat_->OnText("9 bob has resigned the game.\r\n9 {Game 1: bob vs alice : White resigns.}\r\n"
                  "1 6\r\n\r\n1 5\r\n\r\n1 5\r\n", 0);
    EXPECT_TRUE(seat_->finished());
    EXPECT_TRUE(seat_->succeeded());
  }
}

TEST_F(SeatTest, GivesUp) {
  const struct { const char* name; bool request; std::string text; } cases[] = {
      {"wrong password", false, "\xff\xfc\x01\r\n\r\nInvalid password!\r\n\r\nLogin: "},
      {"declined", true, "9 bob declines your request for a match.\r\n1 5\r\n"},
      {"refused move", true,
       "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n\r\n1 6\r\n"
       "5 Your move is not valid.\r\n5 Illegal Move!\r\n1 6\r\n"},
  };
  for (const auto& c : cases) {
    SeatOptions options;
    options.name = "alice";
    options.password = "alicepw";
    if (c.request) options.requests = {{"bob", 'B', 19, 40, 0}};
    engine_.moves = {"D4"};
    Make(options);
    seat_->OnText("Login: ", 0);
    seat_->OnText("\r\n1 1\r\n\xff\xfb\x01", 0);
    if (c.request) seat_->OnText("\xff\xfc\x01" "1 5\r\n39 NNGS\r\n1 5\r\n", 0);
    EXPECT_FALSE(seat_->finished()) << c.name;
    seat_->OnText(c.text, 0);
    EXPECT_TRUE(seat_->finished()) << c.name;
    EXPECT_FALSE(seat_->succeeded()) << c.name;
  }
}

// Our connection drops in the middle of the game: the seat logs in again,
// loads the game, retrying while Alice is away, asks for the whole game
// and sets its engine up from the server's list before it plays on.  Its
// move that never reached the server is told as lost.
TEST_F(SeatTest, ResumesAfterItsConnectionDropsByLoad) {
  SeatOptions options;
  options.resume = SeatOptions::Resume::kLoad;
  StartBob(options, {"D4", "Q16", "Q4"}, "D16");
  seat_->OnDisconnected(5000);
  EXPECT_FALSE(seat_->finished());
  EXPECT_EQ(5000, seat_->reconnect_at_ms());

  LogIn(*seat_);
  EXPECT_EQ(WithSettings({"load bob-alice\n"}, "bob", "bobpw"), Sent());
  seat_->OnText("5 No player named alice is logged in.\r\n1 5\r\n", 6000);
  seat_->Tick(6999);
  EXPECT_EQ(Lines{}, Sent());
  seat_->Tick(7000);
  EXPECT_EQ(Lines{"load bob-alice\n"}, Sent());
  const std::string header = "15 Game 2 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n";
  seat_->OnText(header + "15   2(B): Q4\r\n\r\n\r\n1 6\r\n\r\n1 6\r\n", 8000);
  EXPECT_EQ(Lines{"moves\n"}, Sent());
  EXPECT_EQ(Lines{}, Commands());
  engine_.moves = {"C17"};
  seat_->OnText(header + "15   0(B): D4\r\n15   1(W): Q16\r\n15   2(B): Q4\r\n1 6\r\n", 8000);
  EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5", "play B D4", "play W Q16",
                   "play B Q4", "genmove W"}),
            Commands());
  EXPECT_EQ(Lines{"C17\n"}, Sent());
  EXPECT_EQ("lost W D16: the server never had it", said_[said_.size() - 2]);
  seat_->OnText(BobGets(3, "C17", header), 9000);
  EXPECT_EQ(Lines{}, Commands());
  EXPECT_FALSE(seat_->finished());
}

// The opponent's connection drops: with "wait" the seat sends no load and
// resumes on the opponent's.
TEST_F(SeatTest, WaitsForTheOpponentsLoad) {
  SeatOptions options;
  options.resume = SeatOptions::Resume::kWait;
  StartBob(options, {"D4", "Q16", "Q4"}, "K10");
  seat_->OnText("9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n"
                "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n", 1000);
  seat_->Tick(60000);
  EXPECT_EQ(Lines{}, Sent());
  EXPECT_FALSE(seat_->finished());

  const std::string header = "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n";
  seat_->OnText("9 alice has restored your old game.\r\n9 alice has restarted your game.\r\n" +
                header + "15   2(B): Q4\r\n\r\n1 6\r\n", 70000);
  EXPECT_EQ(Lines{"moves\n"}, Sent());
  engine_.moves = {"C17", "R3"};
  seat_->OnText(header + "15   0(B): D4\r\n15   1(W): Q16\r\n15   2(B): Q4\r\n1 6\r\n", 70000);
  EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5", "play B D4", "play W Q16",
                   "play B Q4", "genmove W"}),
            Commands());
  EXPECT_EQ(Lines{"C17\n"}, Sent());
  seat_->OnText(BobGets(3, "C17", header) + BobGets(4, "D17", header), 71000);
  EXPECT_EQ((Lines{"play B D17", "genmove W"}), Commands());
  EXPECT_EQ(Lines{"R3\n"}, Sent());
}

// A move the opponent makes at once after its load, before our "moves" is
// answered, is neither lost nor doubled.
TEST_F(SeatTest, ResyncTakesAMoveThatCameBeforeTheList) {
  SeatOptions options;
  options.resume = SeatOptions::Resume::kWait;
  StartBob(options, {"D4", "Q16", "C3", "Q4"});
  seat_->OnText("9 Game has been adjourned.\r\n", 0);
  seat_->OnText("9 alice has restored your old game.\r\n9 alice has restarted your game.\r\n" +
                kHeader + "15   3(W): Q4\r\n\r\n1 6\r\n", 0);
  EXPECT_EQ(Lines{"moves\n"}, Sent());
  engine_.moves = {"R16"};
  seat_->OnText(BobGets(4, "D16"), 0);
  EXPECT_EQ(Lines{}, Commands());
  seat_->OnText(kHeader + "15   0(B): D4\r\n15   1(W): Q16\r\n15   2(B): C3\r\n15   3(W): Q4\r\n"
                "15   4(B): D16\r\n1 6\r\n", 0);
  EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5", "play B D4", "play W Q16",
                   "play B C3", "play W Q4", "play B D16", "genmove W"}),
            Commands());
  EXPECT_EQ(Lines{"R16\n"}, Sent());
}

// Without --resume a dropped connection ends the seat's run as a failure,
// and an adjournment ends its game.
TEST_F(SeatTest, WithoutResumeADropOrAnAdjournmentEndsIt) {
  StartBob(SeatOptions(), {});
  seat_->OnDisconnected(0);
  EXPECT_TRUE(seat_->finished());
  EXPECT_FALSE(seat_->succeeded());

  StartBob(SeatOptions(), {"D4"}, "Q16");
  seat_->OnText("9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n", 0);
  EXPECT_TRUE(seat_->finished());
  EXPECT_TRUE(seat_->succeeded());
}

// Leaving on purpose: once the game has the chosen number of moves the
// seat asks for its connection to be closed (before its own reply), comes
// back after the time away, loads, and does not leave again.
TEST_F(SeatTest, LeavesAfterItsMovesAndComesBackWithLoad) {
  SeatOptions options;
  options.leave_after_moves = 3;
  options.away_ms = 4000;
  StartBob(options, {"D4", "Q16"});
  EXPECT_FALSE(seat_->wants_to_leave());
  seat_->OnText(BobGets(2, "Q4"), 0);
  EXPECT_TRUE(seat_->wants_to_leave());
  EXPECT_EQ(Lines{}, Sent());
  EXPECT_EQ(Lines{}, Commands());
  seat_->OnDisconnected(1000);
  EXPECT_FALSE(seat_->wants_to_leave());
  EXPECT_EQ(5000, seat_->reconnect_at_ms());
  LogIn(*seat_);
  EXPECT_EQ(WithSettings({"load bob-alice\n"}, "bob", "bobpw"), Sent());
  seat_->OnText(kHeader + "15   2(B): Q4\r\n\r\n\r\n1 6\r\n\r\n1 6\r\n", 6000);
  engine_.moves = {"C17"};
  seat_->OnText(kHeader + "15   0(B): D4\r\n15   1(W): Q16\r\n15   2(B): Q4\r\n1 6\r\n", 6000);
  EXPECT_EQ((Lines{"moves\n", "C17\n"}), Sent());
  seat_->OnText(BobGets(3, "C17"), 6000);
  EXPECT_FALSE(seat_->wants_to_leave());
}

// Counting: told to mark after the opponent's "done", the seat holds its
// own "done", marks the opponent's latest stone still standing, and says
// "done" after its last mark; a stone the opponent marks after our "done"
// is answered with "done" again, once.  Lines are sent at their moments.
TEST_F(SeatTest, MarksAfterTheOpponentsDoneAndSendsLinesAtTheirMoments) {
  SeatOptions options;
  options.name = "bob";
  options.password = "bobpw";
  options.marks_after_done = 2;
  options.sends = {{0, "tell alice hello"}, {2, "shout two moves"}, {-1, "tell alice count"}};
  Make(options);
  LogIn(*seat_);
  Sent();
  StartAsBob(*seat_);
  EXPECT_EQ((Lines{"match alice W 19 40 0\n", "tell alice hello\n"}), Sent());
  engine_.moves = {"Q16", "D16", "PASS"};
  seat_->OnText(BobGets(0, "D4"), 0);
  EXPECT_EQ(Lines{"Q16\n"}, Sent());
  seat_->OnText(BobGets(1, "Q16"), 0);
  EXPECT_EQ(Lines{"shout two moves\n"}, Sent());
  seat_->OnText(BobGets(2, "C3") + BobGets(3, "D16") + BobGets(4, "Pass"), 0);
  EXPECT_EQ((Lines{"D16\n", "pass\n"}), Sent());
  seat_->OnText("9 You can check your score with the score command, type 'done' when "
                "finished.\r\n1 7\r\n", 0);
  EXPECT_EQ(Lines{"tell alice count\n"}, Sent());

  seat_->OnText("9 1 7\r\n", 0);
  EXPECT_EQ(Lines{"C3\n"}, Sent());
  seat_->OnText("9 Removing @ C3\r\n1 7\r\n", 0);
  seat_->OnText("9 1 7\r\n", 0);
  EXPECT_EQ((Lines{"D4\n", "done\n"}), Sent());
  seat_->OnText("9 Removing @ D4\r\n1 7\r\n", 0);
  seat_->OnText("9 alice was not finished removing stones.  Please type \"done\" again.\r\n1 7\r\n"
                "9 Removing @ Q16\r\n1 7\r\n", 0);
  EXPECT_EQ(Lines{"done\n"}, Sent());
  // Our "done" stands: the opponent's next one ends the game, and if the
  // two crossed, ours is not sent twice.
  seat_->OnText("9 1 7\r\n", 0);
  EXPECT_EQ(Lines{}, Sent());
  seat_->OnText("\r\n22 bob  NR  0 2400 -1 T 6.5 0\r\n20 bob (W:O): 7.5 to alice (B:#): 0.0\r\n"
                "9 alice has resigned the game.\r\n", 0);
  EXPECT_TRUE(seat_->finished());
  EXPECT_TRUE(seat_->succeeded());
}

// Alice's seat, the requester, logged in: its settings and first request
// are taken.
void LogInAlice(Seat& seat) {
  seat.OnText("Login: ", 0);
  seat.OnText("\r\n1 1\r\n\xff\xfb\x01", 0);
  seat.OnText("\xff\xfc\x01" "1 5\r\n39 NNGS\r\n1 5\r\n", 0);
}

std::string GameHeader(int game) {
  return "15 Game " + std::to_string(game) + " I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n";
}

// Games in a row as the requester: after each result the first request
// goes again once the pause is over, and each game starts afresh (its
// move numbers, its engine, its lines to send); after the last the seat
// is done.
TEST_F(SeatTest, RequestsGameAfterGameAfterAPause) {
  SeatOptions options;
  options.name = "alice";
  options.password = "alicepw";
  options.requests = {{"bob", 'B', 19, 40, 0}};
  options.games = 2;
  options.pause_ms = 3000;
  options.sends = {{1, "tell bob one move"}};
  Make(options);
  LogInAlice(*seat_);
  EXPECT_EQ(WithSettings({"match bob B 19 40 0\n"}, "alice", "alicepw"), Sent());
  for (int game = 1; game <= 2; ++game) {
    SCOPED_TRACE("game " + std::to_string(game));
    const int64_t t = game * 10000;
    engine_.moves = {"D4", "C3"};
    seat_->OnText("9 Match [" + std::to_string(game) + "] with bob in 40 accepted.\r\n1 5\r\n" +
                      GameHeader(game) + GameHeader(game) + "\r\n1 6\r\n", t);
    EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5", "genmove B"}), Commands());
    EXPECT_EQ(Lines{"D4\n"}, Sent());
    seat_->OnText(GameHeader(game) + "15   0(B): D4\r\n\r\n1 6\r\n", t);
    EXPECT_EQ(Lines{"tell bob one move\n"}, Sent());
    seat_->OnText(GameHeader(game) + "15   1(W): Q16\r\n\r\n\r\n1 6\r\n", t);
    EXPECT_EQ((Lines{"play W Q16", "genmove B"}), Commands());
    EXPECT_EQ(Lines{"C3\n"}, Sent());
    seat_->OnText("9 bob has resigned the game.\r\n9 {Game " + std::to_string(game) +
                      ": bob vs alice : White resigns.}\r\n1 6\r\n\r\n1 5\r\n",
                  t + 1000);
    EXPECT_EQ(game, seat_->games_played());
    if (game == 2) break;
    EXPECT_FALSE(seat_->finished());
    seat_->Tick(t + 3999);
    EXPECT_EQ(Lines{}, Sent());
    seat_->Tick(t + 4000);
    EXPECT_EQ(Lines{"match bob B 19 40 0\n"}, Sent());
  }
  EXPECT_TRUE(seat_->finished());
  EXPECT_TRUE(seat_->succeeded());
  seat_->Tick(60000);
  EXPECT_EQ(Lines{}, Sent());
}

// Games in a row as the one who accepts, until the server goes away: a
// request after a counted result is accepted, and the server's going
// between games ends the run as a success.
TEST_F(SeatTest, AcceptsTheNextRequestUntilTheServerGoesAway) {
  SeatOptions options;
  options.games = 0;
  StartBob(options, {"D4", "Q16", "Pass"}, "PASS");
  seat_->OnText("9 You can check your score with the score command, type 'done' when "
                "finished.\r\n1 7\r\n", 0);
  EXPECT_EQ(Lines{"done\n"}, Sent());
  seat_->OnText("\r\n20 bob (W:O): 367.5 to alice (B:#): 0.0\r\n9 alice has resigned the game.\r\n"
                "9 {Game 1: bob vs alice : Black resigns. W 367.5 B 0.0}\r\n1 7\r\n\r\n1 5\r\n",
                1000);
  EXPECT_FALSE(seat_->finished());
  EXPECT_EQ(1, seat_->games_played());
  Commands();
  StartAsBob(*seat_);
  EXPECT_EQ(Lines{"match alice W 19 40 0\n"}, Sent());
  EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5"}), Commands());
  engine_.moves = {"Q16"};
  seat_->OnText(BobGets(0, "C3"), 2000);
  EXPECT_EQ((Lines{"play B C3", "genmove W"}), Commands());
  EXPECT_EQ(Lines{"Q16\n"}, Sent());
  seat_->OnText("9 alice has resigned the game.\r\n9 {Game 1: bob vs alice : Black resigns.}"
                "\r\n1 6\r\n\r\n1 5\r\n", 3000);
  EXPECT_EQ(2, seat_->games_played());
  EXPECT_FALSE(seat_->finished());
  seat_->OnDisconnected(4000);
  EXPECT_TRUE(seat_->finished());
  EXPECT_TRUE(seat_->succeeded());
}

// Declined requests: the reason told is logged, the next request goes,
// in either form of the decline; the list starts over for the next game,
// and a decline of the last one ends the run.
TEST_F(SeatTest, TriesTheNextRequestWhenDeclined) {
  SeatOptions options;
  options.name = "bob";
  options.password = "bobpw";
  options.requests = {{"alice", 'B', 19, 90, 0}, {"alice", 'B', 13, 40, 0},
                      {"alice", 'B', 19, 40, 0}};
  options.games = 2;
  options.pause_ms = 1000;
  Make(options);
  LogIn(*seat_);
  EXPECT_EQ(WithSettings({"match alice B 19 90 0\n"}, "bob", "bobpw"), Sent());
  seat_->OnText("\r\n24 *alice*: I play only 19x19 games of 10 to 60 minutes.\r\n1 5\r\n"
                "9 alice declines your request for a match.\r\n1 5\r\n", 0);
  EXPECT_EQ(Lines{"match alice B 13 40 0\n"}, Sent());
  EXPECT_NE(said_.end(), std::find(said_.begin(), said_.end(),
                                   "tell from alice: I play only 19x19 games of 10 to 60 minutes."));
  // The form that comes with a counter-offer has no "9 ".
  seat_->OnText("alice declines your request for a match.\r\n1 5\r\n", 0);
  EXPECT_EQ(Lines{"match alice B 19 40 0\n"}, Sent());
  EXPECT_FALSE(seat_->finished());

  engine_.moves = {"D4"};
  const std::string header = "15 Game 1 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n";
  seat_->OnText(header + header + "\r\n1 6\r\n", 0);
  EXPECT_EQ((Lines{"boardsize 19", "clear_board", "komi 6.5", "genmove B"}), Commands());
  seat_->OnText("9 alice has resigned the game.\r\n9 {Game 1: alice vs bob : White resigns.}"
                "\r\n1 6\r\n\r\n1 5\r\n", 100);
  Sent();
  seat_->Tick(1100);
  EXPECT_EQ(Lines{"match alice B 19 90 0\n"}, Sent());
  seat_->OnText("9 alice declines your request for a match.\r\n1 5\r\n", 1200);
  seat_->OnText("9 alice declines your request for a match.\r\n1 5\r\n", 1300);
  EXPECT_EQ((Lines{"match alice B 13 40 0\n", "match alice B 19 40 0\n"}), Sent());
  seat_->OnText("9 alice declines your request for a match.\r\n1 5\r\n", 1400);
  EXPECT_TRUE(seat_->finished());
  EXPECT_FALSE(seat_->succeeded());
  EXPECT_EQ(1, seat_->games_played());
}

}  // namespace
}  // namespace localserver
