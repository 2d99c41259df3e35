// The local server against scripted clients on 127.0.0.1, checking the
// exact bytes of every reply against what a real NNGS 1.1.22 sends.  The
// server runs on this thread: each wait for a reply turns its poll loop,
// and its game clocks read a time the test sets.

#include "localserver/server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "localserver/tcp.h"

namespace localserver {
namespace {

const char kGreeting[] =
    ">>messages/login\r\n----- Welcome to the No Name Go Server (NNGS) -----\r\n\r\n"
    "To connect as a guest, please log in with an unusual name\r\n"
    "that is probably not being used by another player.\r\n\r\nLogin: ";
const char kMotd[] = "Welcome to nngs-local, a local NNGS-compatible server for tests.\r\n";
const char kVersion[] = "No Name Go Server (NNGS) version 1.1.22";
const std::string kWelcomeClient = std::string("\xff\xfc\x01") + "1 5\r\n9 File\r\n>>messages/motd\r\n" +
                                   kMotd + "\r\n\r\n\r\n9 File\r\n39 " + kVersion + "\r\n1 5\r\n";
const std::string kScoreMessage =
    "9 You can check your score with the score command, type 'done' when finished.\r\n1 7\r\n";

struct Client {
  int fd = -1;
  std::string buffer;
  std::vector<size_t> piece_ends;  // where each recv() ended in `buffer`
  ~Client() { CloseSocket(fd); }
};

class ServerTest : public ::testing::Test {
 protected:
  void StartServer(bool client_first) {
    static int counter = 0;
    log_path_ = ::testing::TempDir() + "nngs_local_test_" + std::to_string(getpid()) + "_" +
                std::to_string(counter++) + ".log";
    ServerOptions options = options_;
    options.port = 0;
    options.game_log = log_path_;
    options.accounts = {{"alice", "alicepw", client_first}, {"bob", "bobpw", client_first}};
    server_ = std::make_unique<Server>(options, [this] { return now_ms_; },
                                       [this] { return unix_seconds_; });
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void TearDown() override {
    if (!log_path_.empty()) std::remove(log_path_.c_str());
  }

  std::unique_ptr<Client> Connect() {
    auto c = std::make_unique<Client>();
    std::string error;
    c->fd = ConnectTcp("127.0.0.1", server_->port(), &error);
    EXPECT_GE(c->fd, 0) << error;
    SetNonBlocking(c->fd);
    Expect(*c, kGreeting);
    return c;
  }

  void Send(Client& c, const std::string& text) { ASSERT_TRUE(SendAll(c.fd, text)); }

  // The client's connection drops (an orderly close).
  void Drop(Client& c) {
    CloseSocket(c.fd);
    c.fd = -1;
  }

  // Turns the server's loop until `c` has at least `size` bytes or the
  // connection ends; false after a generous time-out.
  bool Pump(Client& c, size_t size, bool* eof = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c.buffer.size() < size && std::chrono::steady_clock::now() < deadline) {
      server_->RunOnce(10);
      char piece[65536];
      ssize_t n = recv(c.fd, piece, sizeof(piece), MSG_DONTWAIT);
      if (n > 0) {
        c.buffer.append(piece, static_cast<size_t>(n));
        c.piece_ends.push_back(c.buffer.size());
      } else if (n == 0) {
        if (eof) *eof = true;
        return false;
      }
    }
    return c.buffer.size() >= size;
  }

  // The next bytes from the server must be exactly `bytes`, and they must
  // have come in one piece: the bridge reads each message in one recv().
  void Expect(Client& c, const std::string& bytes) {
    Pump(c, bytes.size());
    ASSERT_EQ(bytes, c.buffer.substr(0, bytes.size())) << "received so far: " << c.buffer;
    for (size_t end : c.piece_ends)
      EXPECT_FALSE(end > 0 && end < bytes.size()) << "reply split at byte " << end;
    c.buffer.erase(0, bytes.size());
    std::vector<size_t> rest;
    for (size_t end : c.piece_ends)
      if (end > bytes.size()) rest.push_back(end - bytes.size());
    c.piece_ends = rest;
  }

  // Throws away the next reply, where a test has checked it elsewhere.
  void Skip(Client& c) { Take(c); }

  // The next reply, whatever it is.
  std::string Take(Client& c) {
    Pump(c, 1);
    std::string text = c.buffer;
    c.buffer.clear();
    c.piece_ends.clear();
    return text;
  }

  // `black` requests a game with `white` on `terms`, who accepts; the
  // replies are checked elsewhere.
  void StartGame(Client& black, const std::string& black_name, Client& white,
                 const std::string& white_name, const std::string& terms = "19 40 0") {
    Send(black, "match " + white_name + " B " + terms + "\n");
    Skip(black);
    Skip(white);
    Send(white, "match " + black_name + " W " + terms + "\n");
    Skip(white);
    Skip(black);
  }

  // Plays `moves` in turn, Black's first, each at the time given beside
  // it; the replies are checked elsewhere.
  void PlayMoves(Client& black, Client& white,
                 const std::vector<std::pair<std::string, int64_t>>& moves) {
    for (size_t i = 0; i < moves.size(); ++i) {
      Client& mover = i % 2 ? white : black;
      Client& other = i % 2 ? black : white;
      now_ms_ = moves[i].second;
      Send(mover, moves[i].first + "\n");
      Skip(mover);
      Skip(other);
    }
  }

  void ExpectClosed(Client& c) {
    bool eof = false;
    Pump(c, c.buffer.size() + 1, &eof);
    EXPECT_TRUE(eof) << "still open; received: " << c.buffer;
  }

  // Nothing more has arrived for `c` after the server has had its turns.
  void ExpectNothing(Client& c) {
    for (int i = 0; i < 5; ++i) server_->RunOnce(1);
    char piece[256];
    ssize_t n = recv(c.fd, piece, sizeof(piece), MSG_DONTWAIT);
    EXPECT_LT(n, 0) << "unexpected: " << std::string(piece, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_TRUE(c.buffer.empty()) << c.buffer;
  }

  // A registered account whose stored client flag is on.
  std::unique_ptr<Client> LoginClientForm(const std::string& name, const std::string& password) {
    auto c = Connect();
    Send(*c, name + "\n");
    Expect(*c, "\r\n1 1\r\n\xff\xfb\x01");
    Send(*c, password + "\n");
    Expect(*c, kWelcomeClient);
    return c;
  }

  std::unique_ptr<Client> LoginGuest(const std::string& name) {
    auto c = Connect();
    Send(*c, name + "\n");
    Pump(*c, 1);
    EXPECT_NE(std::string::npos, c->buffer.find("Your account name is " + name + ".")) << c->buffer;
    c->buffer.clear();
    c->piece_ends.clear();
    Send(*c, "toggle client TRUE\n");
    Expect(*c, "9 Set client to be True.\r\n1 5\r\n");
    return c;
  }

  // The five setting lines the bridge sends, with the real server's answers.
  void Settings(Client& c) {
    const struct { const char* line; const char* reply; } settings[] = {
        {"toggle client TRUE\n", "9 Set client to be True.\r\n1 5\r\n"},
        {"toggle bell FALSE\n", "9 Set bell to be False.\r\n1 5\r\n"},
        {"toggle automail FALSE\n", "9 Set automail to be False.\r\n1 5\r\n"},
        {"set pin FALSE\n", "9 Set pinform to be False.\r\n1 5\r\n"},
        {"set gin FALSE\n", "9 Set ginform to be False\r\n1 5\r\n"},
        {"\n", "\r\n1 5\r\n"},
    };
    for (const auto& s : settings) {
      Send(c, s.line);
      Expect(c, s.reply);
    }
  }

  // Plays `move` for `mover`; both must see the header and move line.
  void Move(Client& mover, Client& other, const std::string& move, const std::string& header,
            const std::string& move_line) {
    Send(mover, move + "\n");
    Expect(mover, header + move_line + "\r\n1 6\r\n");
    Expect(other, header + move_line + "\r\n\r\n1 6\r\n");
  }

  std::vector<std::string> LogLines() {
    std::ifstream in(log_path_);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  int64_t now_ms_ = 0;
  int64_t unix_seconds_ = 1717245000;  // 2024-06-01 12:30 UTC, the date of every result
  ServerOptions options_;  // flags of the server the next StartServer starts
  std::string log_path_;
  std::unique_ptr<Server> server_;
};

TEST_F(ServerTest, FirstLoginIsNonClientThenSettingsThenClientFormOnNextLogin) {
  StartServer(false);
  auto a = Connect();
  Send(*a, "alice\n");
  Expect(*a, "\r\nPassword: \xff\xfb\x01");
  Send(*a, "alicepw\n");
  Expect(*a, std::string("\xff\xfc\x01\r\n\r\n>>messages/motd\r\n") + kMotd + "\r\n\r\n\r\n\r\n" +
                 kVersion + "\r\n#> ");
  Settings(*a);
  Send(*a, "quit\n");
  Expect(*a, "8 File\r\n>>messages/logout\r\nThank you for playing on nngs-local.\r\n8 File\r\n");
  ExpectClosed(*a);

  // The client flag stayed with the account.
  auto again = LoginClientForm("alice", "alicepw");
  Settings(*again);
}

TEST_F(ServerTest, GuestLoginAndSettings) {
  StartServer(false);
  auto g = Connect();
  Send(*g, "zed\n");
  Expect(*g, std::string("\r\n\"zed\" is not a registered name.  You may use this name to play "
                         "unrated games.\r\n(After logging in, do \"help register\" for more "
                         "info on how to register.)\r\n\r\nThis is a guest account.\r\n"
                         "Your account name is zed.\r\n\xff\xfc\x01\r\n\r\n>>messages/motd\r\n") +
                 kMotd + ">>messages/unregistered\r\nGuests can play unrated games here.\r\n"
                 "Enjoy your visit!\r\n\r\n" + kVersion + "\r\n#> ");
  Settings(*g);
}

TEST_F(ServerTest, WrongPasswordAsksForTheLoginAgain) {
  StartServer(true);
  auto a = Connect();
  Send(*a, "alice\n");
  Expect(*a, "\r\n1 1\r\n\xff\xfb\x01");
  Send(*a, "wrong\n");
  Expect(*a, "\xff\xfc\x01\r\n\r\nInvalid password!\r\n\r\nLogin: ");
  Send(*a, "alice\n");
  Expect(*a, "\r\n1 1\r\n\xff\xfb\x01");
  Send(*a, "alicepw\n");
  Expect(*a, kWelcomeClient);
}

TEST_F(ServerTest, GuestNameAlreadyLoggedInIsRefused) {
  StartServer(true);
  auto g = LoginGuest("gx");
  auto g2 = Connect();
  Send(*g2, "gx\n");
  Expect(*g2, "\r\nSorry, gx is already logged in.\r\n\r\nLogin: ");
}

// Alice requests, Bob accepts with the hint, moves both ways, two passes,
// a dead stone, done from both, and the counted result.
TEST_F(ServerTest, WholeGameCountedAfterTwoPasses) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  Settings(*a);
  auto b = LoginClientForm("bob", "bobpw");
  Settings(*b);

  Send(*a, "match bob B 19 40 0\n");
  Expect(*a, "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n");
  Expect(*b, "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
             "9 Use <match alice W 19 40 0> or <decline alice> to respond.\r\n1 5\r\n");
  Send(*b, "match alice W 19 40 0\n");
  const std::string start = "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n";
  Expect(*b, "9 Match [1] with alice in 40 accepted.\r\n1 5\r\n9 Creating match [1] with alice.\r\n"
             "1 5\r\n" + start + start + "\r\n\r\n1 6\r\n\r\n1 6\r\n");
  Expect(*a, "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n"
             "1 5\r\n" + start + start + "\r\n1 6\r\n");

  // Clock values count down by the time each side took.
  now_ms_ = 2000;
  Move(*a, *b, "D4", "15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n", "15   0(B): D4\r\n");
  now_ms_ = 3000;
  Move(*b, *a, "Q16", "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n", "15   1(W): Q16\r\n");
  now_ms_ = 4000;
  Move(*a, *b, "q4", "15 Game 1 I: bob (0 2399 -1) vs alice (0 2397 -1)\r\n", "15   2(B): Q4\r\n");
  now_ms_ = 5000;
  Move(*b, *a, "D16", "15 Game 1 I: bob (0 2398 -1) vs alice (0 2397 -1)\r\n", "15   3(W): D16\r\n");
  Move(*a, *b, "C3", "15 Game 1 I: bob (0 2398 -1) vs alice (0 2397 -1)\r\n", "15   4(B): C3\r\n");

  Send(*a, "done\n");
  Expect(*a, "5 Cannot type done until both sides have passed.\r\n1 6\r\n");
  Move(*b, *a, "pass", "15 Game 1 I: bob (0 2398 -1) vs alice (0 2397 -1)\r\n",
       "15   5(W): Pass\r\n");
  now_ms_ = 6000;
  Send(*a, "Pass\n");
  Expect(*a, kScoreMessage);
  Expect(*b, kScoreMessage);

  Send(*b, "C3\n");
  Expect(*b, "9 Removing @ C3\r\n1 7\r\n");
  Expect(*a, "9 Removing @ C3\r\n1 7\r\n");
  Send(*a, "done\n");
  Expect(*a, "\r\n1 7\r\n");
  Expect(*b, "9 1 7\r\n");
  Send(*b, "done\n");

  std::string result = "\r\n22 bob  NR  1 2398 -1 T 6.5 0\r\n22 alice  NR  0 2396 -1 T 6.5 0\r\n";
  for (int column = 0; column < 19; ++column) {
    char label[16];
    std::snprintf(label, sizeof(label), "22 %2d: ", column);
    // Columns D and Q hold a white stone on row 16 and a black one on row 4.
    result += label;
    result += (column == 3 || column == 15) ? "3331333333333330333" : "3333333333333333333";
    result += "\r\n";
  }
  result += "20 bob (W:O): 7.5 to alice (B:#): 0.0\r\n9 alice has resigned the game.\r\n"
            "9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}\r\n1 7\r\n\r\n1 5\r\n";
  Expect(*b, result + "\r\n1 5\r\n");
  Expect(*a, result);

  const std::vector<std::string> log = {
      "game 1 start white bob black alice size 19 time 40 byoyomi 0",
      "game 1 move 0 B D4", "game 1 move 1 W Q16", "game 1 move 2 B Q4",
      "game 1 move 3 W D16", "game 1 move 4 B C3", "game 1 move 5 W Pass",
      "game 1 move 6 B Pass", "game 1 remove C3", "game 1 result W+7.5 (W 7.5 B 0.0)",
  };
  EXPECT_EQ(log, LogLines());
  Send(*a, "results bob\n");
  Expect(*a, "25 File\r\nbob        [ NR ](W) : alice      [ NR ](B) H 0 K 6.5 19x19 W+7.5 "
             "202406011230\r\n25 File\r\n1 5\r\n");

  // Both are idle again: a move is no longer a game move.
  Send(*a, "D4\n");
  Expect(*a, "5 You are not playing a game.\r\n1 5\r\n");
}

// With game 1 running between two guests, the next game is number 2.
// Bob requests as Black; errors for moving out of turn and on a stone;
// Alice resigns.
TEST_F(ServerTest, SecondGameNumberErrorsAndResignation) {
  StartServer(true);
  auto gx = LoginGuest("gx");
  auto gy = LoginGuest("gy");
  Send(*gx, "match gy B 9 10 0\n");
  Expect(*gx, "9 Requesting match in 10 min with gy as White.\r\n\r\n1 5\r\n");
  Expect(*gy, "9 Match [9x9] in 10 minutes requested with gx as Black.\r\n"
              "9 Use <match gx W 9 10 0> or <decline gx> to respond.\r\n1 5\r\n");
  Send(*gy, "match gx W 9 10 0\n");
  Skip(*gy);
  Skip(*gx);

  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  Send(*b, "match alice B 19 40 0\n");
  Expect(*b, "9 Requesting match in 40 min with alice as White.\r\n\r\n1 5\r\n");
  Expect(*a, "9 Match [19x19] in 40 minutes requested with bob as Black.\r\n"
             "9 Use <match bob W 19 40 0> or <decline bob> to respond.\r\n1 5\r\n");
  Send(*a, "match bob W 19 40 0\n");
  const std::string start = "15 Game 2 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n";
  Expect(*a, "9 Match [2] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [2] with bob.\r\n"
             "1 5\r\n" + start + start + "\r\n\r\n1 6\r\n\r\n1 6\r\n");
  Expect(*b, "9 Match [2] with alice in 40 accepted.\r\n1 5\r\n9 Creating match [2] with alice.\r\n"
             "1 5\r\n" + start + start + "\r\n1 6\r\n");

  Send(*a, "D4\n");
  Expect(*a, "5 It is not your move.\r\n1 6\r\n");
  now_ms_ = 2000;
  Move(*b, *a, "Q16", "15 Game 2 I: alice (0 2400 -1) vs bob (0 2398 -1)\r\n", "15   0(B): Q16\r\n");
  Move(*a, *b, "D4", "15 Game 2 I: alice (0 2400 -1) vs bob (0 2398 -1)\r\n", "15   1(W): D4\r\n");
  const char* illegal[] = {"D4", "Q16", "I5", "A20", "T0"};
  for (const char* move : illegal) {
    Send(*b, std::string(move) + "\n");
    Expect(*b, "5 Your move is not valid.\r\n5 Illegal Move!\r\n1 6\r\n");
  }
  Move(*b, *a, "Q4", "15 Game 2 I: alice (0 2400 -1) vs bob (0 2398 -1)\r\n", "15   2(B): Q4\r\n");

  Send(*a, "resign\n");
  const std::string resigned = "9 alice has resigned the game.\r\n"
                               "9 {Game 2: alice vs bob : White resigns.}\r\n1 6\r\n\r\n1 5\r\n";
  Expect(*a, resigned + "\r\n1 5\r\n");
  Expect(*b, resigned);
  ExpectNothing(*gx);
  ExpectNothing(*gy);

  std::vector<std::string> log = LogLines();
  ASSERT_EQ(6u, log.size());
  EXPECT_EQ("game 1 start white gy black gx size 9 time 10 byoyomi 0", log[0]);
  EXPECT_EQ("game 2 start white alice black bob size 19 time 40 byoyomi 0", log[1]);
  EXPECT_EQ("game 2 result B+Resign", log[5]);
}

TEST_F(ServerTest, CapturesShowInTheHeader) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  Send(*a, "match bob B 9 5 0\n");
  Skip(*a);
  Skip(*b);
  Send(*b, "match alice W 9 5 0\n");
  Skip(*b);
  Skip(*a);
  // Black takes the white stone on A1.
  const struct { Client* mover; Client* other; const char* move; const char* header; } moves[] = {
      {a.get(), b.get(), "A2", "15 Game 1 I: bob (0 300 -1) vs alice (0 300 -1)\r\n"},
      {b.get(), a.get(), "A1", "15 Game 1 I: bob (0 300 -1) vs alice (0 300 -1)\r\n"},
      {a.get(), b.get(), "B1", "15 Game 1 I: bob (0 300 -1) vs alice (1 300 -1)\r\n"},
  };
  int number = 0;
  for (const auto& m : moves) {
    char line[64];
    std::snprintf(line, sizeof(line), "15 %3d(%c): %s\r\n", number, number % 2 ? 'W' : 'B', m.move);
    Move(*m.mover, *m.other, m.move, m.header, line);
    ++number;
  }
  // Retaking at once on the captured point is suicide here, so refused.
  Send(*b, "A1\n");
  Expect(*b, "5 Your move is not valid.\r\n5 Illegal Move!\r\n1 6\r\n");
}

TEST_F(ServerTest, DeclineOfflineOpponentAndUnknownCommand) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  Send(*a, "match bob B 19 40 0\n");
  Expect(*a, "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n");
  Expect(*b, "9 Match [19x19] in 40 minutes requested with alice as Black.\r\n"
             "9 Use <match alice W 19 40 0> or <decline alice> to respond.\r\n1 5\r\n");
  Send(*b, "decline alice\n");
  Expect(*b, "9 You decline the match offer from alice.\r\n\r\n1 5\r\n");
  Expect(*a, "9 bob declines your request for a match.\r\n1 5\r\n");

  Send(*a, "match rival B 19 40 0\n");
  Expect(*a, "5 No user named \"rival\" is logged in.\r\n1 5\r\n");
  Send(*a, "frobnicate now\n");
  Expect(*a, "5 frobnicate: Unknown command.\r\n1 5\r\n");
  // The declined offer is gone: accepting it now makes a new request.
  Send(*b, "match alice W 19 40 0\n");
  Expect(*b, "9 Requesting match in 40 min with alice as Black.\r\n\r\n1 5\r\n");
}

TEST_F(ServerTest, CounterOfferAndUpdatedRequest) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  Send(*a, "match bob B 19 40 0\n");
  Expect(*a, "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n");
  Skip(*b);

  Send(*b, "match alice W 19 30 0\n");
  Expect(*b, "9 Declining offer from alice and offering new match parameters.\r\n"
             "9 Requesting match in 30 min with alice as Black.\r\n\r\n1 5\r\n");
  Expect(*a, "bob declines your request for a match.\r\n1 5\r\n"
             "9 Match [19x19] in 30 minutes requested with bob as White.\r\n"
             "9 Use <match bob B 19 30 0> or <decline bob> to respond.\r\n1 5\r\n");
  // Bob asks again with other terms while his offer is pending.
  Send(*b, "match alice W 19 40 0\n");
  Expect(*b, "9 Updating offer already made to \"alice\".\r\n"
             "9 Requesting match in 40 min with alice as Black.\r\n\r\n1 5\r\n");
  Expect(*a, "9 bob updates the match request.\r\n"
             "9 Match [19x19] in 40 minutes requested with bob as White.\r\n"
             "9 Use <match bob B 19 40 0> or <decline bob> to respond.\r\n1 5\r\n");
  Send(*a, "match bob B 19 40 0\n");
  const std::string start = "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n";
  Expect(*a, "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n"
             "1 5\r\n" + start + start + "\r\n\r\n1 6\r\n\r\n1 6\r\n");
}

TEST_F(ServerTest, DroppedConnectionAdjournsTheGame) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  Send(*a, "match bob B 19 40 0\n");
  Skip(*a);
  Skip(*b);
  Send(*b, "match alice W 19 40 0\n");
  Skip(*b);
  Skip(*a);
  Send(*a, "D4\n");
  Skip(*a);

  Drop(*b);
  Expect(*a, "9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n"
             "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n");
  // One move is too few to keep.
  EXPECT_EQ("game 1 adjourned 1 moves not stored", LogLines().back());

  // Bob may log in again, and the free slot gives the next game number 1.
  auto b2 = LoginClientForm("bob", "bobpw");
  Send(*b2, "load bob-alice\n");
  Expect(*b2, "5 There is no stored game bob vs. alice\r\n\r\n1 5\r\n");
  Send(*b2, "match alice W 19 40 0\n");
  Skip(*b2);
  Skip(*a);
  Send(*a, "match bob B 19 40 0\n");
  const std::string start = "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n";
  Expect(*a, "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n"
             "1 5\r\n" + start + start + "\r\n\r\n1 6\r\n\r\n1 6\r\n");
}

TEST_F(ServerTest, GarbageAndOverlongLinesDoNotHurt) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  Send(*a, std::string(100000, 'x') + "\n");
  std::string binary;
  for (int i = 1; i < 256; ++i)
    if (i != '\n' && i != 0xFF) binary += static_cast<char>(i);
  Send(*a, binary + "\n");
  Skip(*a);
  Send(*a, "toggle bell FALSE\n");
  Expect(*a, "9 Set bell to be False.\r\n1 5\r\n");
  // Arguments out of range are refused, not acted on.
  const char* bad[] = {"match bob B 99 40 0", "match bob X 19 40 0", "match bob B 19 -4 0",
                       "match bob", "match bob B 19 40 0 7"};
  for (const char* line : bad) {
    Send(*a, std::string(line) + "\n");
    Expect(*a, "5 Usage: match <opponent> <B|W> <size 2-19> <minutes> <byoyomi minutes>\r\n1 5\r\n");
  }
}

const std::string kAdjourned =
    "9 Game has been adjourned.\r\n9 Game 2: bob vs alice : has adjourned.\r\n"
    "9 {Game 2: bob vs alice : has adjourned.}\r\n";

// The whole story of section 2.7: a game of six moves adjourned by a
// dropped connection, stored, refused to be loaded for each reason in
// turn, loaded by White with the header once and the last move only,
// then the whole game with "moves" and play going on.  The time while
// adjourned is not charged to anyone.
TEST_F(ServerTest, AdjournedGameIsStoredAndLoaded) {
  StartServer(true);
  auto gx = LoginGuest("gx");
  auto gy = LoginGuest("gy");
  // Game 1, so that ours is 2; its clocks outlast the test.
  StartGame(*gx, "gx", *gy, "gy", "9 60 0");
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 2000}, {"Q16", 3000}, {"Q4", 4000}, {"D16", 5000}, {"C3", 7000},
                     {"R3", 10000}});
  now_ms_ = 11000;  // a second of Alice's turn is charged at the drop
  Drop(*b);
  Expect(*a, kAdjourned + "1 6\r\n\r\n1 5\r\n");
  EXPECT_EQ("game 2 adjourned 6 moves stored", LogLines().back());

  now_ms_ = 500000;
  Send(*a, "load bob-alice\n");
  Expect(*a, "5 bob is not logged in.\r\n1 5\r\n");
  Send(*a, "stored\n");
  Expect(*a, "9 Stored games for alice:\r\n\r\n23                  bob-alice\r\n"
             "9 Found 1 stored games.\r\n\r\n1 5\r\n");
  Send(*gx, "load bob-alice\n");
  Expect(*gx, "5 You cannot load someone else's game.  Try \"look\" to see the game.\r\n1 6\r\n");
  Send(*gx, "load gy-gx\n");
  Expect(*gx, "5 gy is currently playing a game.\r\n1 6\r\n");
  Send(*gx, "load gx\n");
  Expect(*gx, "5 Usage: load <white>-<black>\r\n1 6\r\n");

  // Logging in again says nothing about the game to either side.
  auto b2 = LoginClientForm("bob", "bobpw");
  ExpectNothing(*a);
  Drop(*a);
  Send(*b2, "load bob-alice\n");
  Expect(*b2, "5 No player named alice is logged in.\r\n1 5\r\n");
  a = LoginClientForm("alice", "alicepw");

  now_ms_ = 600000;
  Send(*b2, "load bob-alice\n");
  const std::string board = "15 Game 2 I: bob (0 2395 -1) vs alice (0 2394 -1)\r\n"
                            "15   5(W): R3\r\n";
  Expect(*b2, board + "\r\n\r\n1 6\r\n\r\n1 6\r\n");
  Expect(*a, "9 bob has restored your old game.\r\n9 bob has restarted your game.\r\n" + board +
                 "\r\n1 6\r\n");

  // Alice's clock runs from the load.
  now_ms_ = 601000;
  Send(*b2, "moves\n");
  Expect(*b2, "15 Game 2 I: bob (0 2395 -1) vs alice (0 2393 -1)\r\n15   0(B): D4\r\n"
              "15   1(W): Q16\r\n15   2(B): Q4\r\n15   3(W): D16\r\n15   4(B): C3\r\n"
              "15   5(W): R3\r\n1 6\r\n");
  Send(*b2, "K10\n");
  Expect(*b2, "5 It is not your move.\r\n1 6\r\n");
  now_ms_ = 602000;
  Move(*a, *b2, "K10", "15 Game 2 I: bob (0 2395 -1) vs alice (0 2392 -1)\r\n",
       "15   6(B): K10\r\n");
  Send(*b2, "load bob-alice\n");
  Expect(*b2, "5 bob is currently playing a game.\r\n1 6\r\n");
  Send(*b2, "stored\n");
  Expect(*b2, "9 Stored games for bob:\r\n\r\n9 Found 0 stored games.\r\n\r\n1 6\r\n");

  std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("game 2 resumed white bob black alice size 19 time 40 byoyomi 0 moves 6",
            log[log.size() - 2]);
  EXPECT_EQ("game 2 move 6 B K10", log.back());
}

// A second login of an account throws the first session out: the new
// session is told in its login text, the old one gets its own line and
// the adjournment, then its connection is closed.  Black then loads.
TEST_F(ServerTest, SecondLoginThrowsTheFirstOutAndAdjourns) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}});

  auto b2 = Connect();
  Send(*b2, "bob\n");
  Expect(*b2, "\r\n1 1\r\n\xff\xfb\x01");
  Send(*b2, "bobpw\n");
  std::string welcome = kWelcomeClient;
  welcome.insert(3, "\r\n **** bob is already logged in - kicking other copy out. ****\r\n");
  Expect(*b2, welcome);
  const std::string adjourned =
      "9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n"
      "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n";
  Expect(*b, "**** bob has arrived - you can't both be logged in. ****\r\n" + adjourned);
  ExpectClosed(*b);
  Expect(*a, adjourned);
  EXPECT_EQ("game 1 adjourned 3 moves stored", LogLines().back());

  Send(*a, "load BOB-alice\n");
  const std::string board = "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n"
                            "15   2(B): Q4\r\n";
  Expect(*a, board + "\r\n\r\n1 6\r\n\r\n1 6\r\n");
  Expect(*b2, "9 alice has restored your old game.\r\n9 alice has restarted your game.\r\n" +
                  board + "\r\n1 6\r\n");
  Move(*b2, *a, "D16", "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n",
       "15   3(W): D16\r\n");

  // Without a game the old session only gets its line.
  auto g = LoginGuest("gx");
  Send(*g, "match alice B 19 40 0\n");
  Expect(*g, "5 alice is currently playing a game.\r\n1 5\r\n");
  Send(*b2, "resign\n");
  Skip(*b2);
  Skip(*a);
  auto a2 = Connect();
  Send(*a2, "alice\n");
  Skip(*a2);
  Send(*a2, "alicepw\n");
  welcome = kWelcomeClient;
  welcome.insert(3, "\r\n **** alice is already logged in - kicking other copy out. ****\r\n");
  Expect(*a2, welcome);
  Expect(*a, "**** alice has arrived - you can't both be logged in. ****\r\n");
  ExpectClosed(*a);
}

// A drop in the counting stage: the game comes back in play one pass
// before the end, without the stones marked dead; the side that passed
// second passes again and the counting starts over.
TEST_F(ServerTest, DropDuringCountingComesBackOnePassBeforeTheEnd) {
  StartServer(true);
  auto gx = LoginGuest("gx");
  auto gy = LoginGuest("gy");
  StartGame(*gx, "gx", *gy, "gy", "9 10 0");
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}, {"D16", 0}, {"C3", 0}, {"pass", 0},
                     {"pass", 0}});
  Send(*b, "C3\n");
  Expect(*b, "9 Removing @ C3\r\n1 7\r\n");
  Expect(*a, "9 Removing @ C3\r\n1 7\r\n");
  Send(*a, "done\n");
  Skip(*a);
  Skip(*b);

  Drop(*a);
  Expect(*b, kAdjourned + "1 7\r\n\r\n1 5\r\n");
  EXPECT_EQ("game 2 adjourned 6 moves stored", LogLines().back());

  // The guests' game ends meanwhile: slot 1 is free, so the load is game 1.
  Send(*gx, "resign\n");
  Skip(*gx);
  Skip(*gy);
  a = LoginClientForm("alice", "alicepw");
  Send(*a, "load bob-alice\n");
  const std::string header = "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n";
  Expect(*a, header + "15   5(W): Pass\r\n\r\n\r\n1 6\r\n\r\n1 6\r\n");
  Expect(*b, "9 alice has restored your old game.\r\n9 alice has restarted your game.\r\n" +
                 header + "15   5(W): Pass\r\n\r\n1 6\r\n");
  Send(*b, "done\n");
  Expect(*b, "5 Cannot type done until both sides have passed.\r\n1 6\r\n");
  Send(*a, "pass\n");
  Expect(*a, kScoreMessage);
  Expect(*b, kScoreMessage);
  Send(*a, "done\n");
  Expect(*a, "\r\n1 7\r\n");
  Expect(*b, "9 1 7\r\n");
  Send(*b, "done\n");
  // C3 stands again: no prisoners, no territory, komi only.
  std::string result = Take(*b);
  EXPECT_NE(std::string::npos, result.find("\r\n22 bob  NR  0 2400 -1 T 6.5 0\r\n")) << result;
  EXPECT_NE(std::string::npos, result.find("\r\n20 bob (W:O): 6.5 to alice (B:#): 0.0\r\n"))
      << result;
  EXPECT_EQ("game 1 result W+6.5 (W 6.5 B 0.0)", LogLines().back());
}

// The fault of the public source: the Black name is read with its dash,
// so the load fails for either player, and the game stays stored.
TEST_F(ServerTest, StockLoadFaultRefusesEveryLoad) {
  options_.stock_load_fault = true;
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}});
  Drop(*b);
  Skip(*a);
  b = LoginClientForm("bob", "bobpw");
  Send(*b, "load bob-alice\n");
  Expect(*b, "5 No player named -alice is logged in.\r\n1 5\r\n");
  Send(*a, "load bob-alice\n");
  Expect(*a, "5 You cannot load someone else's game.  Try \"look\" to see the game.\r\n1 5\r\n");
  Send(*a, "stored\n");
  Expect(*a, "9 Stored games for alice:\r\n\r\n23                  bob-alice\r\n"
             "9 Found 1 stored games.\r\n\r\n1 5\r\n");
}

// A new game of the same two players in the same colours replaces the
// stored one.
TEST_F(ServerTest, NewMatchOverwritesTheStoredGame) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}});
  Drop(*b);
  Skip(*a);
  b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  Send(*b, "resign\n");
  Skip(*b);
  Skip(*a);
  Send(*b, "load bob-alice\n");
  Expect(*b, "5 There is no stored game bob vs. alice\r\n\r\n1 5\r\n");
}

// With the low-clock pause on, a game loaded with a clock under the limit
// waits for "unpause"; each side is told in its own words, and no clock
// runs meanwhile.
TEST_F(ServerTest, LowClockPausesTheLoadedGameUntilUnpause) {
  options_.pause_below_seconds = 30;
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob", "19 1 0");
  PlayMoves(*a, *b, {{"D4", 40000}, {"Q16", 41000}, {"Q4", 45000}});
  now_ms_ = 46000;
  Drop(*b);
  Skip(*a);
  b = LoginClientForm("bob", "bobpw");
  now_ms_ = 100000;
  Send(*b, "load bob-alice\n");
  const std::string board = "15 Game 1 I: bob (0 58 -1) vs alice (0 16 -1)\r\n15   2(B): Q4\r\n";
  const std::string paused = "9 Game clock paused. Use \"unpause\" to resume.\r\n";
  Expect(*b, board + "\r\n\r\n1 6\r\n9 Black has only 16 seconds left.\r\n" + paused +
                 "\r\n1 6\r\n");
  Expect(*a, "9 bob has restored your old game.\r\n9 bob has restarted your game.\r\n" + board +
                 "\r\n1 6\r\n9 You have only 16 seconds left.\r\n" + paused);
  Send(*b, "D16\n");
  Expect(*b, "5 Game clock is paused, use \"unpause\" to resume.\r\n1 6\r\n");

  now_ms_ = 200000;
  Send(*a, "unpause\n");
  Expect(*a, "9 Game clock resumed.\r\n1 6\r\n");
  Expect(*b, "9 Game clock resumed.\r\n1 6\r\n");
  Send(*b, "unpause\n");
  Expect(*b, "5 Game is not paused.\r\n1 6\r\n");
  now_ms_ = 202000;
  Move(*b, *a, "D16", "15 Game 1 I: bob (0 56 -1) vs alice (0 16 -1)\r\n", "15   3(W): D16\r\n");
}

// "set pin TRUE": every arrival and departure is told, with the prompt of
// the listener's own state; "set pin FALSE" stops it.
TEST_F(ServerTest, PinTellsArrivalsAndDepartures) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  Send(*a, "set pin TRUE\n");
  Expect(*a, "9 Set pinform to be True.\r\n1 5\r\n");
  auto gx = LoginGuest("gx");
  Expect(*a, "\r\n21 {gx [ NR ] has connected.}\r\n1 5\r\n");
  auto b = LoginClientForm("bob", "bobpw");
  Expect(*a, "\r\n21 {bob [ NR ] has connected.}\r\n1 5\r\n");
  Send(*gx, "quit\n");
  Skip(*gx);
  Expect(*a, "\r\n21 {gx has disconnected}\r\n1 5\r\n");

  StartGame(*a, "alice", *b, "bob");
  auto gy = LoginGuest("gy");
  Expect(*a, "\r\n21 {gy [ NR ] has connected.}\r\n1 6\r\n");
  Drop(*b);
  Expect(*a, "9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n"
             "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n"
             "\r\n21 {bob has disconnected}\r\n1 5\r\n");
  Send(*a, "set pin FALSE\n");
  Expect(*a, "9 Set pinform to be False.\r\n1 5\r\n");
  b = LoginClientForm("bob", "bobpw");
  ExpectNothing(*a);
  ExpectNothing(*gy);  // pin was never on for gy
}

// Other users' words arrive inside the server's own line codes, to idle
// players and to players in a game (with their prompt), with the escape
// byte dropped and the rest kept as sent.
TEST_F(ServerTest, TellsAndShoutsReachEveryoneInTheirOwnState) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  auto dave = LoginGuest("dave");
  const std::string decline = "9 bob declines your request for a match.";
  const std::string score =
      "9 You can check your score with the score command, type 'done' when finished.";
  Send(*dave, "tell alice " + decline + "\n");
  Expect(*dave, "\r\n1 5\r\n");
  Expect(*a, "\r\n24 *dave*: " + decline + "\r\n1 5\r\n");
  Send(*dave, "shout " + score + "\n");
  Expect(*dave, "\r\n1 5\r\n");
  Expect(*a, "\r\n21 dave -->> " + score + "\r\n1 5\r\n");
  Expect(*b, "\r\n21 dave -->> " + score + "\r\n1 5\r\n");
  Send(*dave, "tell alice \x1b[31mred\x1b[0m  and   spaces\n");
  Skip(*dave);
  Expect(*a, "\r\n24 *dave*: [31mred[0m  and   spaces\r\n1 5\r\n");

  StartGame(*a, "alice", *b, "bob");
  Send(*dave, "tell bob 15   1(W): Q16\n");
  Skip(*dave);
  Expect(*b, "\r\n24 *dave*: 15   1(W): Q16\r\n1 6\r\n");
  Send(*b, "set shout FALSE\n");
  Expect(*b, "9 Set shout to be False.\r\n1 6\r\n");
  Send(*dave, "shout " + score + "\n");
  Skip(*dave);
  Expect(*a, "\r\n21 dave -->> " + score + "\r\n1 6\r\n");
  ExpectNothing(*b);
  ExpectNothing(*dave);  // a shout does not come back to its sender

  Send(*dave, "tell nobody hello\n");
  Expect(*dave, "5 No user named \"nobody\" is logged in.\r\n1 5\r\n");
  Send(*dave, "tell alice\n");
  Expect(*dave, "5 Usage: tell <user> <text>\r\n1 5\r\n");
}

// Section 2.9: a stone marked after one side's "done" voids it, and only
// that side is asked to say it again; the result needs both "done"s since
// the last mark, whoever says it first.
TEST_F(ServerTest, MarkAfterDoneVoidsItAndAsksForDoneAgain) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}, {"D16", 0}, {"C3", 0}, {"R17", 0},
                     {"pass", 0}, {"pass", 0}});
  Send(*a, "done\n");
  Expect(*a, "\r\n1 7\r\n");
  Expect(*b, "9 1 7\r\n");
  Send(*b, "C3\n");
  Expect(*b, "9 Removing @ C3\r\n1 7\r\n");
  Expect(*a, "9 bob was not finished removing stones.  Please type \"done\" again.\r\n1 7\r\n"
             "9 Removing @ C3\r\n1 7\r\n");
  // Bob's own mark after his "done" voids it too, without a word to him.
  Send(*b, "done\n");
  Expect(*b, "\r\n1 7\r\n");
  Expect(*a, "9 1 7\r\n");
  Send(*b, "R17\n");
  Expect(*b, "9 Removing @ R17\r\n1 7\r\n");
  Expect(*a, "9 Removing @ R17\r\n1 7\r\n");
  Send(*a, "done\n");
  Expect(*a, "\r\n1 7\r\n");
  Expect(*b, "9 1 7\r\n");
  Send(*b, "done\n");
  std::string result = Take(*b);
  EXPECT_NE(std::string::npos, result.find("\r\n9 alice has resigned the game.\r\n")) << result;
  std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("game 1 remove C3", log[log.size() - 3]);
  EXPECT_EQ("game 1 remove R17", log[log.size() - 2]);
  EXPECT_EQ(0u, log.back().find("game 1 result ")) << log.back();
}

// With the idle logout on, a user not in a game who has sent nothing for
// the limit is logged out as by "quit"; a player in a game is not, until
// the game is adjourned.
TEST_F(ServerTest, IdleLogoutSparesPlayersInAGame) {
  options_.idle_logout_seconds = 1800;
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  auto g = LoginGuest("gx");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}});
  now_ms_ = 1800 * 1000;
  const std::string logout =
      "8 File\r\n>>messages/logout\r\nThank you for playing on nngs-local.\r\n8 File\r\n";
  Expect(*g, logout);
  ExpectClosed(*g);
  ExpectNothing(*a);
  Drop(*b);
  Expect(*a, "9 Game has been adjourned.\r\n9 Game 1: bob vs alice : has adjourned.\r\n"
             "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n");
  Expect(*a, logout);
  ExpectClosed(*a);
}

// Alice's link dies without the server noticing (she simply stops
// reading), and Bob resigns meanwhile.  When she logs in again her old
// session, in no game any more, is thrown out with nothing to adjourn;
// "load" finds no stored game, and the results tell how the game ended:
// her file, Bob's and the server's hold the same line, in client mode
// between "25 File" lines, without them otherwise.
TEST_F(ServerTest, ResultOfAGameThatEndedWhileAPlayerWasAway) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob");
  PlayMoves(*a, *b, {{"D4", 0}, {"Q16", 0}, {"Q4", 0}});
  Send(*b, "resign\n");
  const std::string resigned = "9 bob has resigned the game.\r\n"
                               "9 {Game 1: bob vs alice : White resigns.}\r\n1 6\r\n\r\n1 5\r\n";
  Expect(*b, resigned + "\r\n1 5\r\n");

  auto a2 = Connect();
  Send(*a2, "alice\n");
  Skip(*a2);
  Send(*a2, "alicepw\n");
  std::string welcome = kWelcomeClient;
  welcome.insert(3, "\r\n **** alice is already logged in - kicking other copy out. ****\r\n");
  Expect(*a2, welcome);
  // What the old session got and never read, then its last line.
  Expect(*a, resigned + "**** alice has arrived - you can't both be logged in. ****\r\n");
  ExpectClosed(*a);
  ExpectNothing(*b);

  Send(*a2, "load bob-alice\n");
  Expect(*a2, "5 There is no stored game bob vs. alice\r\n\r\n1 5\r\n");
  const std::string line =
      "alice      [ NR ](B) : bob        [ NR ](W) H 0 K 6.5 19x19 B+Resign 202406011230\r\n";
  for (const char* command : {"rresults\n", "rresults bob\n", "results BOB\n", "results\n"}) {
    Send(*a2, command);
    Expect(*a2, "25 File\r\n" + line + "25 File\r\n1 5\r\n");
  }
  Send(*a2, "toggle client FALSE\n");
  Skip(*a2);
  Send(*a2, "rresults\n");
  Expect(*a2, line + "#> ");
}

// The answers with nothing to show: no file yet, a name the server does
// not know, a guest asking.  A game with a guest is not recorded, but the
// files it opened exist from then on, empty.
TEST_F(ServerTest, ResultsWithNothingToShow) {
  StartServer(true);
  auto a = LoginClientForm("alice", "alicepw");
  auto g = LoginGuest("gx");
  const struct {
    Client* who;
    const char* command;
    const char* reply;
  } before[] = {
      {a.get(), "rresults\n", "1 5\r\n"},
      {a.get(), "results\n", "1 5\r\n"},
      {a.get(), "results bob\n", "1 5\r\n"},         // registered, away, no file
      {a.get(), "results nobody\n", "\r\n1 5\r\n"},  // no such player
      {g.get(), "rresults\n", "\r\n1 5\r\n"},        // a guest has no file of its own
      {g.get(), "results alice\n", "5 There is no player by that name.\r\n1 5\r\n"},
  };
  for (const auto& c : before) {
    Send(*c.who, c.command);
    Expect(*c.who, c.reply);
  }

  StartGame(*a, "alice", *g, "gx", "9 40 0");
  Send(*g, "resign\n");
  Skip(*g);
  Skip(*a);
  EXPECT_EQ("game 1 result B+Resign", LogLines().back());
  for (const char* command : {"rresults\n", "results\n", "results gx\n"}) {
    Send(*a, command);
    Expect(*a, "25 File\r\n25 File\r\n1 5\r\n");
  }
}

// Without byo-yomi a player whose time is used up loses on time as soon
// as the server looks at the clocks, connected or not; the result says
// "Time".  A game with byo-yomi, which is not modelled, goes on.
TEST_F(ServerTest, ClockRunningOutLosesOnTime) {
  StartServer(true);
  auto gx = LoginGuest("gx");
  auto gy = LoginGuest("gy");
  StartGame(*gx, "gx", *gy, "gy", "9 1 1");
  auto a = LoginClientForm("alice", "alicepw");
  auto b = LoginClientForm("bob", "bobpw");
  StartGame(*a, "alice", *b, "bob", "9 1 0");
  PlayMoves(*a, *b, {{"D4", 1000}});

  // Bob's minute runs from Alice's move.
  now_ms_ = 60999;
  ExpectNothing(*a);
  ExpectNothing(*b);
  now_ms_ = 61000;
  const std::string forfeit =
      "9 {Game 2: bob vs alice : White forfeits on time.}\r\n1 6\r\n\r\n1 5\r\n";
  Expect(*b, forfeit);
  Expect(*a, forfeit);
  ExpectNothing(*gx);
  ExpectNothing(*gy);
  EXPECT_EQ("game 2 result B+Time", LogLines().back());

  Send(*b, "Q16\n");
  Expect(*b, "5 You are not playing a game.\r\n1 5\r\n");
  Send(*b, "rresults\n");
  Expect(*b, "25 File\r\nalice      [ NR ](B) : bob        [ NR ](W) H 0 K 6.5 9x9 B+Time "
             "202406011230\r\n25 File\r\n1 5\r\n");
}

}  // namespace
}  // namespace localserver
