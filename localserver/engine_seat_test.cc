// The engine seat against the local server with real GNU Go on both sides:
// Alice's seat requests the match, Bob's seat accepts.  The server's game
// log must show exactly the moves each engine chose, also when a seat
// leaves in the middle of the game or its connection is cut and the game
// is resumed, and a game played out must end with a result after a stone
// marked after "done".

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "localserver/server.h"
#include "tests/harness/fault_proxy.h"

namespace localserver {
namespace {

const char kGnugo[] = "/usr/games/gnugo";

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string FileText(const std::string& path) {
  std::string text;
  for (const std::string& line : ReadLines(path)) text += line + "\n";
  return text;
}

// Starts the seat with its output going to `out_path`.
pid_t StartSeat(const std::vector<std::string>& args, const std::string& out_path) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out_path.c_str(), "w", stdout)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The moves a seat reports as its engine's, e.g. "plays B D4" -> "B D4",
// without those it reports lost ("lost W K4: the server never had it",
// a move sent as the game was adjourned).
std::vector<std::string> PlayedMoves(const std::vector<std::string>& lines) {
  std::vector<std::string> moves;
  for (const std::string& line : lines) {
    size_t at = line.find(": plays ");
    if (at != std::string::npos) moves.push_back(line.substr(at + 8));
    at = line.find(": lost ");
    if (at != std::string::npos) {
      std::string lost = line.substr(at + 7, line.find(':', at + 7) - at - 7);
      EXPECT_FALSE(moves.empty() || moves.back() != lost) << line;
      if (!moves.empty() && moves.back() == lost) moves.pop_back();
    }
  }
  return moves;
}

std::vector<std::string> PlayedMoves(const std::string& path) { return PlayedMoves(ReadLines(path)); }

// The lines of a file in pieces, each from a line holding `mark` on (what
// comes before the first is dropped): one piece per game.
std::vector<std::vector<std::string>> SplitAt(const std::string& path, const std::string& mark) {
  std::vector<std::vector<std::string>> pieces;
  for (const std::string& line : ReadLines(path)) {
    if (line.find(mark) != std::string::npos) pieces.emplace_back();
    if (!pieces.empty()) pieces.back().push_back(line);
  }
  return pieces;
}

// What the game log says, read as a consumer of it would: the moves in
// order ("B D4", numbered from 0 without a gap; a resumed game takes back
// any logged move from its count on), and every other line as it is.
struct GameLog {
  std::vector<std::string> moves;
  std::vector<std::string> events;
};

GameLog ReadGameLog(const std::vector<std::string>& lines) {
  GameLog log;
  for (const std::string& line : lines) {
    int game = 0, number = -1, count = -1;
    char color = 0, move[16] = "";
    if (std::sscanf(line.c_str(), "game %d move %d %c %15s", &game, &number, &color, move) == 4) {
      EXPECT_EQ(static_cast<int>(log.moves.size()), number) << line;
      EXPECT_EQ(number % 2 ? 'W' : 'B', color) << line;
      log.moves.push_back(std::string(1, color) + " " + move);
      continue;
    }
    size_t at = line.find(" moves ");
    if (line.find(" resumed ") != std::string::npos && at != std::string::npos &&
        std::sscanf(line.c_str() + at, " moves %d", &count) == 1 && count >= 0 &&
        count <= static_cast<int>(log.moves.size()))
      log.moves.resize(static_cast<size_t>(count));
    log.events.push_back(line);
  }
  return log;
}

GameLog ReadGameLog(const std::string& path) { return ReadGameLog(ReadLines(path)); }

std::vector<std::string> OfColor(const std::vector<std::string>& moves, char color) {
  std::vector<std::string> out;
  for (const std::string& m : moves)
    if (m[0] == color) out.push_back(m);
  return out;
}

class EngineSeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kGnugo, X_OK) != 0)
      GTEST_SKIP() << kGnugo << " is missing; install the gnugo package to run this test";
    static int counter = 0;
    dir_ = ::testing::TempDir() + "engine_seat_test_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++);
    log_path_ = dir_ + "_game.log";
    alice_out_ = dir_ + "_alice.out";
    bob_out_ = dir_ + "_bob.out";
  }
  void TearDown() override {
    for (const std::string& path : {log_path_, alice_out_, bob_out_})
      if (!path.empty()) std::remove(path.c_str());
  }

  // Runs the server on this thread until both seats have ended; each seat
  // gets the common arguments before its own.  With `alice_cut`, Alice's
  // seat connects through a fault proxy that makes that cut.
  void Run(const std::vector<std::string>& alice_args, const std::vector<std::string>& bob_args,
           const FaultProxy::Cut* alice_cut = nullptr) {
    ServerOptions options;
    options.port = 0;
    options.game_log = log_path_;
    options.accounts = {{"alice", "alicepw", false}, {"bob", "bobpw", true}};
    Server server(options, ElapsedMs());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string port = std::to_string(server.port());
    std::unique_ptr<FaultProxy> proxy;
    if (alice_cut) {
      proxy = std::make_unique<FaultProxy>(server.port());
      ASSERT_NE(0, proxy->port());
      proxy->addcut(*alice_cut);
    }
    std::vector<std::string> alice = {NNGS_ENGINE_SEAT, "--user", "alice:alicepw", "--port",
                                      proxy ? std::to_string(proxy->port()) : port,
                                      "--timeout", "100"};
    std::vector<std::string> bob = {NNGS_ENGINE_SEAT, "--user", "bob:bobpw", "--port", port,
                                    "--timeout", "100"};
    alice.insert(alice.end(), alice_args.begin(), alice_args.end());
    bob.insert(bob.end(), bob_args.begin(), bob_args.end());
    pid_t alice_pid = StartSeat(alice, alice_out_);
    pid_t bob_pid = StartSeat(bob, bob_out_);
    ASSERT_GT(alice_pid, 0);
    ASSERT_GT(bob_pid, 0);

    // Serve until both seats have left; the seats time out on their own.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(110);
    while ((alice_status_ < 0 || bob_status_ < 0) && std::chrono::steady_clock::now() < deadline) {
      server.RunOnce(20);
      int status = 0;
      if (alice_status_ < 0 && waitpid(alice_pid, &status, WNOHANG) == alice_pid)
        alice_status_ = status;
      if (bob_status_ < 0 && waitpid(bob_pid, &status, WNOHANG) == bob_pid) bob_status_ = status;
    }
    for (pid_t pid : {alice_pid, bob_pid}) {
      if ((pid == alice_pid ? alice_status_ : bob_status_) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  void ExpectBothSucceeded() {
    EXPECT_TRUE(WIFEXITED(alice_status_) && WEXITSTATUS(alice_status_) == 0)
        << "alice's seat, status " << alice_status_ << ":\n" << FileText(alice_out_);
    EXPECT_TRUE(WIFEXITED(bob_status_) && WEXITSTATUS(bob_status_) == 0)
        << "bob's seat, status " << bob_status_ << ":\n" << FileText(bob_out_);
  }

  std::string dir_, log_path_, alice_out_, bob_out_;
  int alice_status_ = -1, bob_status_ = -1;
};

TEST_F(EngineSeatTest, TwoGnuGoSeatsPlayAShortGame) {
  const std::string engine = std::string(kGnugo) + " --mode gtp --level 1";
  const int kMaxMoves = 3;
  Run({"--request", "bob", "B", "19", "40", "0", "--engine", engine, "--max-moves",
       std::to_string(kMaxMoves)},
      {"--engine", engine});
  ExpectBothSucceeded();

  // Black's moves in the log are alice's engine's, White's are bob's.
  GameLog log = ReadGameLog(log_path_);
  ASSERT_EQ(2u, log.events.size()) << FileText(log_path_);
  EXPECT_EQ("game 1 start white bob black alice size 19 time 40 byoyomi 0", log.events.front());
  EXPECT_EQ("game 1 result W+Resign", log.events.back());
  EXPECT_EQ(static_cast<size_t>(kMaxMoves), OfColor(log.moves, 'B').size());
  EXPECT_EQ(OfColor(log.moves, 'B'), PlayedMoves(alice_out_));
  EXPECT_EQ(OfColor(log.moves, 'W'), PlayedMoves(bob_out_));
}

// Three games in a row: Alice requests each one again after the last
// one's result, Bob accepts each; both seats then end by themselves.  The
// server numbers each game 1 again (its lowest free number), so the log
// is read game by game from its start lines.
TEST_F(EngineSeatTest, TwoGnuGoSeatsPlayGamesInARow) {
  const std::string engine = std::string(kGnugo) + " --mode gtp --level 1";
  const int kGames = 3, kMaxMoves = 2;
  Run({"--request", "bob", "B", "19", "40", "0", "--engine", engine, "--max-moves",
       std::to_string(kMaxMoves), "--games", std::to_string(kGames), "--pause", "0.2"},
      {"--engine", engine, "--games", std::to_string(kGames)});
  ExpectBothSucceeded();

  std::vector<std::vector<std::string>> games = SplitAt(log_path_, " start ");
  std::vector<std::vector<std::string>> alice = SplitAt(alice_out_, ": game start: ");
  std::vector<std::vector<std::string>> bob = SplitAt(bob_out_, ": game start: ");
  ASSERT_EQ(static_cast<size_t>(kGames), games.size()) << FileText(log_path_);
  ASSERT_EQ(static_cast<size_t>(kGames), alice.size()) << FileText(alice_out_);
  ASSERT_EQ(static_cast<size_t>(kGames), bob.size()) << FileText(bob_out_);
  for (int i = 0; i < kGames; ++i) {
    SCOPED_TRACE("game " + std::to_string(i + 1));
    GameLog log = ReadGameLog(games[i]);
    ASSERT_EQ(2u, log.events.size()) << FileText(log_path_);
    EXPECT_EQ("game 1 start white bob black alice size 19 time 40 byoyomi 0", log.events.front());
    EXPECT_EQ("game 1 result W+Resign", log.events.back());
    EXPECT_EQ(static_cast<size_t>(kMaxMoves), OfColor(log.moves, 'B').size());
    EXPECT_EQ(OfColor(log.moves, 'B'), PlayedMoves(alice[i]));
    EXPECT_EQ(OfColor(log.moves, 'W'), PlayedMoves(bob[i]));
  }
}

// Alice leaves after four moves and comes back a second later; the game
// is resumed by her own load (Bob waits) or by Bob's (Alice waits), and
// played on to her resignation.  The default engine command is used, so
// GNU Go must be found in /usr/games without it being on the PATH.
class EngineSeatResumeTest : public EngineSeatTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(EngineSeatResumeTest, OpponentLeavesAndComesBack) {
  bool alice_loads = GetParam();
  Run({"--request", "bob", "B", "19", "40", "0", "--max-moves", "4", "--leave-after", "4",
       "--away", "1", "--resume", alice_loads ? "load" : "wait"},
      {"--resume", alice_loads ? "wait" : "load"});
  ExpectBothSucceeded();

  GameLog log = ReadGameLog(log_path_);
  ASSERT_EQ(4u, log.events.size()) << FileText(log_path_);
  EXPECT_EQ("game 1 start white bob black alice size 19 time 40 byoyomi 0", log.events[0]);
  EXPECT_EQ("game 1 adjourned 4 moves stored", log.events[1]);
  EXPECT_EQ("game 1 resumed white bob black alice size 19 time 40 byoyomi 0 moves 4",
            log.events[2]);
  EXPECT_EQ("game 1 result W+Resign", log.events[3]);
  EXPECT_EQ(8u, log.moves.size()) << FileText(log_path_);
  EXPECT_EQ(OfColor(log.moves, 'B'), PlayedMoves(alice_out_));
  EXPECT_EQ(OfColor(log.moves, 'W'), PlayedMoves(bob_out_));
  std::string resumer = FileText(alice_loads ? alice_out_ : bob_out_);
  EXPECT_NE(std::string::npos, resumer.find("game resumed")) << resumer;
}

// Alice's connection is reset in the middle of a move line sent to her,
// and the proxy refuses connections for a moment; her seat connects
// again, logs in and loads, Bob's waits, and the game goes on with no
// move lost or doubled.
TEST_F(EngineSeatTest, ConnectionCutInTheMiddleOfAMoveIsResumed) {
  FaultProxy::Cut cut;
  cut.text = "15   4(B): ";
  cut.offset = 7;
  cut.how = FaultProxy::kReset;
  cut.refusems = 500;
  Run({"--request", "bob", "B", "19", "40", "0", "--max-moves", "5", "--resume", "load"},
      {"--resume", "wait"}, &cut);
  ExpectBothSucceeded();
  GameLog log = ReadGameLog(log_path_);
  ASSERT_EQ(4u, log.events.size()) << FileText(log_path_);
  EXPECT_EQ("game 1 adjourned 5 moves stored", log.events[1]);
  EXPECT_EQ(0u, log.events[2].find("game 1 resumed ")) << log.events[2];
  EXPECT_EQ("game 1 result W+Resign", log.events[3]);
  EXPECT_EQ(10u, log.moves.size()) << FileText(log_path_);
  EXPECT_EQ(OfColor(log.moves, 'B'), PlayedMoves(alice_out_));
  EXPECT_EQ(OfColor(log.moves, 'W'), PlayedMoves(bob_out_));
  EXPECT_NE(std::string::npos, FileText(alice_out_).find("connected again")) << FileText(alice_out_);
}

// Alice's link dies on her side only, as her own third move comes back to
// her: the server still holds her session, and Bob's seat resigns at
// move 5 meanwhile, then stays a while.  When the proxy lets her in
// again, there is nothing to adjourn and her load is refused, for the
// game has ended; the log has its result.
TEST_F(EngineSeatTest, GameEndsWhileAPlayersLinkIsDown) {
  FaultProxy::Cut cut;
  cut.text = "15   4(B): ";
  cut.side = FaultProxy::kClientSide;
  cut.how = FaultProxy::kReset;
  cut.refusems = 1500;
  Run({"--request", "bob", "B", "19", "40", "0", "--resume", "load"},
      {"--resign-at", "5", "--linger", "4"}, &cut);
  EXPECT_TRUE(WIFEXITED(bob_status_) && WEXITSTATUS(bob_status_) == 0) << FileText(bob_out_);
  EXPECT_TRUE(WIFEXITED(alice_status_) && WEXITSTATUS(alice_status_) == 1) << FileText(alice_out_);
  GameLog log = ReadGameLog(log_path_);
  ASSERT_EQ(2u, log.events.size()) << FileText(log_path_);
  EXPECT_EQ("game 1 result B+Resign", log.events[1]);
  EXPECT_EQ(5u, log.moves.size()) << FileText(log_path_);
  EXPECT_NE(std::string::npos, FileText(bob_out_).find("resigns at move 5")) << FileText(bob_out_);
  EXPECT_NE(std::string::npos,
            FileText(alice_out_).find("cannot resume: 5 There is no stored game bob vs. alice"))
      << FileText(alice_out_);
}

INSTANTIATE_TEST_SUITE_P(ByWhom, EngineSeatResumeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "LeaverLoads" : "OtherLoads");
                         });

// A small board played out: Bob marks one of Alice's stones dead after her
// "done", which voids it; her seat says "done" again and the game ends
// with a counted result.
TEST_F(EngineSeatTest, StoneMarkedAfterDoneStillEndsWithAResult) {
  const std::string engine = std::string(kGnugo) + " --mode gtp --level 1 --never-resign";
  Run({"--request", "bob", "B", "7", "40", "0", "--engine", engine},
      {"--engine", engine, "--mark-after-done", "1"});
  ExpectBothSucceeded();
  GameLog log = ReadGameLog(log_path_);
  ASSERT_GE(log.events.size(), 3u) << FileText(log_path_);
  EXPECT_EQ(0u, log.events.back().find("game 1 result ")) << FileText(log_path_);
  EXPECT_EQ(std::string::npos, log.events.back().find("Resign")) << FileText(log_path_);
  EXPECT_EQ(0u, log.events[log.events.size() - 2].find("game 1 remove ")) << FileText(log_path_);
  EXPECT_NE(std::string::npos, FileText(alice_out_).find("counting: done again"))
      << FileText(alice_out_);
  EXPECT_NE(std::string::npos, FileText(bob_out_).find("after the opponent's done"))
      << FileText(bob_out_);
}

}  // namespace
}  // namespace localserver
