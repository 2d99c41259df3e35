// The engine seat's conversation with the server, fed with server texts in
// the real byte formats and an engine that plays from a script.

#include "localserver/seat.h"

#include <gtest/gtest.h>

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

class SeatTest : public ::testing::Test {
 protected:
  void Make(const SeatOptions& options) {
    seat_ = std::make_unique<Seat>(
        options, &engine_, [this](const std::string& line) { sent_.push_back(line); },
        [](const std::string&) {});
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
  std::unique_ptr<Seat> seat_;
};

using Lines = std::vector<std::string>;
const Lines kSettings = {"toggle client TRUE\n", "toggle bell FALSE\n", "toggle automail FALSE\n",
                         "set pin FALSE\n", "set gin FALSE\n"};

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

TEST_F(SeatTest, RequestsRetriesUntilTheOpponentIsThereAndResignsAtTheLimit) {
  SeatOptions options;
  options.name = "gx";
  options.opponent = "gy";
  options.color = 'B';
  options.size = 19;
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
    if (c.request) options.opponent = "bob";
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

}  // namespace
}  // namespace localserver
