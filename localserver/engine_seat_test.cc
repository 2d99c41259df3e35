// The engine seat against the local server with real GNU Go on both sides:
// Alice's seat requests the match and resigns after a few moves, Bob's
// seat accepts.  The server's game log must show exactly the moves each
// engine chose.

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

// The moves a seat reports as its engine's, e.g. "plays B D4" -> "B D4".
std::vector<std::string> PlayedMoves(const std::string& path) {
  std::vector<std::string> moves;
  for (const std::string& line : ReadLines(path)) {
    size_t at = line.find(": plays ");
    if (at != std::string::npos) moves.push_back(line.substr(at + 8));
  }
  return moves;
}

TEST(EngineSeatTest, TwoGnuGoSeatsPlayAShortGame) {
  if (access(kGnugo, X_OK) != 0)
    GTEST_SKIP() << kGnugo << " is missing; install the gnugo package to run this test";

  std::string dir = ::testing::TempDir() + "engine_seat_test_" + std::to_string(getpid());
  std::string log_path = dir + "_game.log", alice_out = dir + "_alice.out",
              bob_out = dir + "_bob.out";
  ServerOptions options;
  options.port = 0;
  options.game_log = log_path;
  options.accounts = {{"alice", "alicepw", false}, {"bob", "bobpw", true}};
  auto start = std::chrono::steady_clock::now();
  auto now_ms = [start] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
  };
  Server server(options, now_ms);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  const std::string port = std::to_string(server.port());
  const std::string engine = std::string(kGnugo) + " --mode gtp --level 1";
  const int kMaxMoves = 3;
  pid_t alice = StartSeat({NNGS_ENGINE_SEAT, "--user", "alice:alicepw", "--port", port,
                           "--request", "bob", "B", "19", "40", "0", "--engine", engine,
                           "--max-moves", std::to_string(kMaxMoves), "--timeout", "100"},
                          alice_out);
  pid_t bob = StartSeat({NNGS_ENGINE_SEAT, "--user", "bob:bobpw", "--port", port, "--engine",
                         engine, "--timeout", "100"},
                        bob_out);
  ASSERT_GT(alice, 0);
  ASSERT_GT(bob, 0);

  // Serve until both seats have left; the seats time out on their own.
  int alice_status = -1, bob_status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(110);
  while ((alice_status < 0 || bob_status < 0) && std::chrono::steady_clock::now() < deadline) {
    server.RunOnce(20);
    int status = 0;
    if (alice_status < 0 && waitpid(alice, &status, WNOHANG) == alice) alice_status = status;
    if (bob_status < 0 && waitpid(bob, &status, WNOHANG) == bob) bob_status = status;
  }
  for (pid_t pid : {alice, bob}) {
    if ((pid == alice ? alice_status : bob_status) < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  ASSERT_TRUE(WIFEXITED(alice_status) && WEXITSTATUS(alice_status) == 0)
      << "alice's seat, status " << alice_status << ":\n" << FileText(alice_out);
  ASSERT_TRUE(WIFEXITED(bob_status) && WEXITSTATUS(bob_status) == 0)
      << "bob's seat, status " << bob_status << ":\n" << FileText(bob_out);

  // Black's moves in the log are alice's engine's, White's are bob's.
  std::vector<std::string> log = ReadLines(log_path);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ("game 1 start white bob black alice size 19 time 40 byoyomi 0", log.front());
  EXPECT_EQ("game 1 result W+Resign", log.back());
  std::vector<std::string> black, white;
  for (size_t i = 1; i + 1 < log.size(); ++i) {
    int number = -1;
    char color = 0, move[16] = "";
    ASSERT_EQ(3, std::sscanf(log[i].c_str(), "game 1 move %d %c %15s", &number, &color, move))
        << log[i];
    EXPECT_EQ(static_cast<int>(i) - 1, number);
    EXPECT_EQ(number % 2 ? 'W' : 'B', color);
    (color == 'B' ? black : white).push_back(std::string(1, color) + " " + move);
  }
  EXPECT_EQ(static_cast<size_t>(kMaxMoves), black.size());
  EXPECT_EQ(black, PlayedMoves(alice_out));
  EXPECT_EQ(white, PlayedMoves(bob_out));

  for (const std::string& path : {log_path, alice_out, bob_out}) std::remove(path.c_str());
}

}  // namespace
}  // namespace localserver
