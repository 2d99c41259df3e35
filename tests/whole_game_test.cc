// A whole game on this machine with real engines on both sides (see
// scripts/localgame.sh): GNU Go in GMP mode behind our link library is the
// COM-port program, and GNU Go plays the opponent on the local server.
// The game must end at the counting stage or by resignation, the bridge
// must tell the result and end its run by itself with 0, and every move the server recorded must be a
// move the program played or received, in order, none lost or doubled.
// With WINDOWS_BUILD set to a Windows build, the bridge and the link
// library are that build's, under Wine.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"

namespace {

const char kColumns[] = "ABCDEFGHJKLMNOPQRST";

// The moves of the server's game log: "game 1 move 0 B D4".  A game that
// was adjourned and loaded goes on from the moves it was stored with:
// "game 2 resumed ... moves 6" keeps the first 6.
std::vector<std::string> servermoves(const std::string& log) {
  std::vector<std::string> moves;
  std::istringstream in(log);
  std::string game, number, kind, index, color, move;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    fields >> game >> number >> kind;
    if (kind == "resumed") {
      size_t at = line.rfind(" moves ");
      if (at != std::string::npos)
        moves.resize(std::min(moves.size(), static_cast<size_t>(atoi(line.c_str() + at + 7))));
      continue;
    }
    if (kind != "move")
      continue;
    fields >> index >> color >> move;
    moves.push_back(color + " " + move);
  }
  return moves;
}

// The moves of each game of the server's log, in order: a "start" line
// begins the next.
std::vector<std::vector<std::string>> servergames(const std::string& log) {
  std::vector<std::string> parts;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" start ") != std::string::npos)
      parts.push_back("");
    if (!parts.empty())
      parts.back() += line + "\n";
  }
  std::vector<std::vector<std::string>> games;
  for (const std::string& part : parts)
    games.push_back(servermoves(part));
  return games;
}

// The server's result: "game 1 result W+7.5 (W 7.5 B 0.0)" gives "W+7.5".
std::string serverresult(const std::string& log) {
  size_t at = log.find(" result ");
  if (at == std::string::npos)
    return "";
  at += 8;
  return log.substr(at, log.find_first_of(" \n", at) - at);
}

// The value of the root property `name` ("RE") of an SGF text.
std::string property(const std::string& sgf, const std::string& name) {
  size_t at = sgf.find(name + "[");
  if (at == std::string::npos)
    return "";
  at += name.size() + 1;
  return sgf.substr(at, sgf.find(']', at) - at);
}

// The moves of a game record: ";B[pd]" is Q16, "[]" or "[tt]" a pass.
std::vector<std::string> recordmoves(const std::string& sgf) {
  std::vector<std::string> moves;
  for (size_t i = 0; (i = sgf.find(';', i)) != std::string::npos; ++i) {
    size_t at = i + 1;
    while (at < sgf.size() && isspace(static_cast<unsigned char>(sgf[at])))
      ++at;
    if (at + 2 >= sgf.size() || (sgf[at] != 'B' && sgf[at] != 'W') || sgf[at + 1] != '[')
      continue;
    std::string point = sgf.substr(at + 2, sgf.find(']', at) - at - 2);
    std::string move = "Pass";
    if (point.size() == 2 && point != "tt")
      move = kColumns[point[0] - 'a'] + std::to_string(19 - (point[1] - 'a'));
    moves.push_back(std::string(1, sgf[at]) + " " + move);
  }
  return moves;
}

bool enginesinstalled() {
  return (access("/usr/games/gnugo", X_OK) == 0 || system("command -v gnugo >/dev/null") == 0) &&
         system("command -v socat >/dev/null") == 0;
}

// Runs scripts/localgame.sh with `options`, its files kept in `folder`;
// gives its exit status (the bridge's), or -1.
// With WINDOWS_BUILD set, the bridge and the link library are that Windows
// build's, under Wine.
int playlocalgame(const TempFolder& folder, const std::string& options) {
  std::string command = "BUILD_DIR='" + std::string(BUILD_FOLDER) + "' '" + SOURCE_FOLDER +
                        "/scripts/localgame.sh' " + options + " --workdir '" + folder.path() + "'";
  const char* windows = getenv("WINDOWS_BUILD");
  if (windows != nullptr && windows[0] != '\0')
    command += " --windows '" + std::string(windows) + "'";
  command += " >'" + folder.file("console") + "' 2>&1";
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WholeGame : public testing::TestWithParam<int> {};

// What every whole game must show: a result, told by the bridge, which
// ended its run by itself; every move the server recorded was a move the
// program played or received, in order, none lost or doubled; and the
// bridge's own record holds the same moves and result.
void expectwholegame(const TempFolder& folder, int style) {
  std::string log = readfile(folder.file("games.log"));
  EXPECT_NE(std::string::npos, log.find(" result ")) << log;
  std::string console = readfile(folder.file("bridge.out"));
  bool counted = console.find("The game is stopped\n") != std::string::npos;
  bool resigned = console.find(" resigned!\n") != std::string::npos;
  EXPECT_TRUE(counted || resigned) << console;
  // The result as the server gave it, and the run's end by itself.
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos, notices.find("Result: ")) << notices;
  EXPECT_NE(std::string::npos, notices.find("The game is over; the bridge shuts down.\n"))
      << notices;
  // No move the bridge sent was refused as out of turn or invalid.  (A
  // move that crossed the opponent's leaving is refused as "You are not
  // playing a game", and goes again once the game is back.)
  EXPECT_EQ(std::string::npos, notices.find("It is not your move")) << notices;
  EXPECT_EQ(std::string::npos, notices.find("is not valid")) << notices;

  std::vector<std::string> server = servermoves(log);
  std::vector<std::string> program = recordmoves(readfile(folder.file("program.sgf")));
  ASSERT_GT(server.size(), 10u) << log;
  // After the game GNU Go may record a pass of its own that never reached
  // the server; nothing else may differ.
  if (program.size() == server.size() + 1 && program.back().substr(2) == "Pass")
    program.pop_back();
  EXPECT_EQ(server, program) << log;

  // The bridge's own record of the game: the server's moves, both passes
  // of a counted end included, its result, and the players and komi it
  // named.
  std::string sgf = readfile(folder.file("bridge.sgf"));
  EXPECT_EQ(server, recordmoves(sgf)) << sgf;
  EXPECT_EQ(serverresult(log), property(sgf, "RE")) << sgf;
  bool blackprogram = style == 1;
  EXPECT_EQ(blackprogram ? "alice" : "bob", property(sgf, "PB"));
  EXPECT_EQ(blackprogram ? "bob" : "alice", property(sgf, "PW"));
  EXPECT_EQ("2400", property(sgf, "TM"));
  if (counted) {
    EXPECT_EQ("6.5", property(sgf, "KM"));
  }
}

TEST_P(WholeGame, EndsAndRelaysEveryMove) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style " + std::to_string(GetParam()));
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  expectwholegame(folder, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Style, WholeGame, testing::Values(1, 2));

// Games whose connections drop: the bridge's own, cut by the fault proxy
// between it and the server, and the opponent's, who leaves and comes
// back.  Each game is resumed and played on, and the program's record
// still equals the server's.  A drop before move 30 is followed by some
// 90 moves and the opponent's resignation (--max-moves 60); the drop as
// the counting begins ends by counting.
struct Drop {
  const char* name;
  int style;
  const char* options;  // for scripts/localgame.sh
  const char* told;     // the bridge's standard error holds it
};

class WholeGameDrop : public testing::TestWithParam<Drop> {};

TEST_P(WholeGameDrop, IsResumedAndFinished) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  const Drop& drop = GetParam();
  TempFolder folder;
  int status =
      playlocalgame(folder, "--style " + std::to_string(drop.style) + " " + drop.options);
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos, notices.find(drop.told)) << notices;
  EXPECT_NE(std::string::npos, notices.find("The game is back, at move ")) << notices;
  expectwholegame(folder, drop.style);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeGameDrop,
    testing::Values(
        // In the middle of a move line to the bridge, with connections
        // refused for 2 s.
        Drop{"MidMessage", 1, "--drop --seat '--max-moves 60'", "Connecting again, try 1"},
        // Twice: between two messages, then as the bridge's move goes out.
        Drop{"Twice", 2,
             "--proxy \"--connection 1 --cut-text to-client '15  12(' 0 both reset "
             "--connection 2 --cut-text to-server 'Q' 0 both close\" --seat '--max-moves 60'",
             "Connected to the server again."},
        // As the counting stage begins: back one pass before the end.
        Drop{"DuringCounting", 1,
             "--proxy \"--cut-text to-client 'You can check your score' 10 both reset\"",
             "Connected to the server again."},
        // The opponent leaves and loads the game again on its return ...
        Drop{"OpponentLoads", 2, "--seat '--leave-after 20 --away 3 --max-moves 60'",
             "the opponent's connection was lost"},
        // ... or waits for the bridge's load, which its arrival starts.
        Drop{"OpponentWaits", 1,
             "--seat '--leave-after 20 --away 3 --resume wait --max-moves 60'",
             " is back: loading the game."}),
    [](const testing::TestParamInfo<Drop>& info) { return std::string(info.param.name); });

// Games whose server text stalls in the middle of its lines, as a real
// network's does (a segment lost and sent again, Nagle against delayed
// acknowledgements): the proxy holds the text for 0.4 to 1.5 s inside a
// line, in one move line in twelve and one other write in thirty.  Every
// move goes on whole, once its line is in, and the game is played out.
TEST_P(WholeGame, StallsInsideLinesLoseNothing) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style " + std::to_string(GetParam()) +
                                         " --proxy \"--stall-random 0.08 0.03 400 1500 " +
                                         std::to_string(GetParam()) + "\"");
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  EXPECT_NE(std::string::npos, readfile(folder.file("proxy.log")).find(" stalled "));
  expectwholegame(folder, GetParam());
}

// Two games through one run of the bridge: after the first result the
// program starts its next game (a fresh GNU Go, as an operator's program
// would), the bridge sends its request again, and each game has its own
// record, equal to the server's moves.  The opponent resigns after 60
// moves, so that the games are short.
TEST(WholeGamesInARow, EachGameRelayedAndRecorded) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style 1 --games 2 --seat '--max-moves 60'");
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos, notices.find("Game 2 of 2.\n")) << notices;
  EXPECT_NE(std::string::npos, notices.find("The games are over; the bridge shuts down.\n"))
      << notices;
  EXPECT_NE(std::string::npos, notices.find("Games played: 2 (")) << notices;
  std::vector<std::vector<std::string>> games = servergames(readfile(folder.file("games.log")));
  ASSERT_EQ(2u, games.size());
  for (int game = 1; game <= 2; ++game) {
    SCOPED_TRACE(game);
    const std::vector<std::string>& server = games[game - 1];
    ASSERT_GT(server.size(), 10u);
    std::string suffix = game == 1 ? "" : "-2";
    EXPECT_EQ(server, recordmoves(readfile(folder.file("bridge" + suffix + ".sgf"))));
    std::vector<std::string> program =
        recordmoves(readfile(folder.file("program-" + std::to_string(game) + ".sgf")));
    if (program.size() == server.size() + 1 && program.back().substr(2) == "Pass")
      program.pop_back();
    EXPECT_EQ(server, program);
  }
}

// Requests outside the operator's filters are declined, and the requester
// is told why in one tell; the next request, inside them, is played.
TEST(WholeGamesInARow, RequestOutsideTheFiltersIsDeclinedWithATell) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style 2 --seat-requests 'B 19 90 0; B 19 40 0' "
                                     "--bridge '--accept-time 10-60 --accept-from bob'");
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  EXPECT_NE(std::string::npos,
            readfile(folder.file("bridge.err"))
                .find("Declined a match request from bob: I play only 19x19 games of 10 to 60 "
                      "minutes.\n"));
  EXPECT_NE(std::string::npos,
            readfile(folder.file("seat.log"))
                .find("tell from alice: I play only 19x19 games of 10 to 60 minutes."));
  expectwholegame(folder, 2);
}

// A program that plays one game per process (GNU Go in GMP mode, which
// ends here once its game is over, with no supervisor to start it anew):
// the run ends in order with -1, and says why.
TEST(WholeGamesInARow, OneGameProgramEndsTheRunClearly) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style 1 --games 2 --one-game-program "
                                     "--seat '--max-moves 40'");
  EXPECT_EQ(255, status) << readfile(folder.file("console"));
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos,
            notices.find("The program took only one game: it did not start game 2. A program "
                         "that plays one game per process, as GNU Go in GMP mode does, must "
                         "be started anew for each game.\n"))
      << notices;
  EXPECT_NE(std::string::npos, notices.find("Games played: 1 (")) << notices;
}

// The game ends while the bridge's connection is down: the proxy cuts the
// bridge's side as the echo of its move comes (the server's side stands,
// the server does not know), refuses it for a while, and the opponent
// resigns on its turn and stays.  Back, the bridge finds the game neither
// stored nor loadable, and tells the result from the server's records.
TEST(WholeGameAway, EndedWhileTheBridgeWasAway) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(
      folder, "--style 2 --proxy \"--refuse-after 3 --cut-text to-client '15  31(W)' 0 client "
              "reset\" --seat '--resign-at 32 --linger 30'");
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos,
            notices.find("The game ended while the bridge was away; the server's records tell "
                         "its result: W+Resign.\nResult: White (alice) wins by resignation.\n"))
      << notices;
  std::string log = readfile(folder.file("games.log"));
  EXPECT_EQ("W+Resign", serverresult(log)) << log;
  EXPECT_EQ("W+Resign", property(readfile(folder.file("bridge.sgf")), "RE"));
}

// The opponent marks a stone dead after our "done", which voids it: the
// bridge says "done" again, and the game still ends with a result.
TEST(WholeGameCounting, StoneMarkedAfterOurDone) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style 1 --mark-after-done 1");
  EXPECT_EQ(0, status) << readfile(folder.file("console"));
  std::string log = readfile(folder.file("games.log"));
  EXPECT_NE(std::string::npos, log.find(" remove ")) << log;
  EXPECT_NE(std::string::npos, log.find(" result ")) << log;
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos, notices.find("Result: ")) << notices;
}

// GNU Go, the COM-port program, is killed while it thinks: the bridge
// notices its line is gone and ends the run in order, with -1.
TEST(WholeGameLine, ProgramKilledWhileItThinks) {
  if (!enginesinstalled())
    GTEST_SKIP() << "GNU Go or socat is not installed (scripts/setup.sh installs them)";
  TempFolder folder;
  int status = playlocalgame(folder, "--style 2 --kill-program-at 8");
  EXPECT_EQ(255, status) << readfile(folder.file("console"));
  std::string notices = readfile(folder.file("bridge.err"));
  EXPECT_NE(std::string::npos, notices.find("the line to the program is gone")) << notices;
  EXPECT_NE(std::string::npos,
            notices.find("The line to the COM-port program is gone; the bridge shuts down.\n"))
      << notices;
  EXPECT_EQ(std::string::npos, readfile(folder.file("bridge.out")).find("timeout"));
}

}  // namespace
