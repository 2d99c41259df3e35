// gmp-supervisor with real GNU Go, driven through our link library's entry
// points as the bridge drives them: one initcom, then game after game with
// newgame on the same line.  Each game ends another way: by two passes, in
// the middle while GNU Go thinks (as when the server game ends by a
// resignation), and by GNU Go being killed; the next game must start all
// the same, with a fresh GNU Go whose own record holds exactly its game.
// Skipped when /usr/games/gnugo is missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/harness/sgf_record.h"
#include "vrdcom/vrdcom.h"

namespace {

const char kGnuGo[] = "/usr/games/gnugo";
const int kPatienceMs = 30000;  // a bound on every wait, not a claim about speed

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits up to kPatienceMs for done() to hold.
template <typename F>
bool WaitUntil(F done) {
  const int64_t end = WallMs() + kPatienceMs;
  while (!done()) {
    if (WallMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

using Move = SgfMove;

enum class Ending {
  kPasses,          // we pass until GNU Go passes too
  kWhileItThinks,   // the next newgame comes right after a move of ours
  kProgramKilled,   // GNU Go is killed with SIGKILL at our turn
};

class SupervisedGnuGo : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (access(kGnuGo, X_OK) != 0)
      GTEST_SKIP() << kGnuGo << " is missing; install the gnugo package to run this test";
    colorcode_ = GetParam();
    engine_ = colorcode_ == 2 ? 'B' : 'W';
    us_ = colorcode_ == 2 ? 'W' : 'B';
    dir_ = ::testing::TempDir() + "gmp_supervisor_test_" + std::to_string(getpid()) + "_" + engine_;
    mkdir(dir_.c_str(), 0700);
    link_ = dir_ + "/line";
    log_ = dir_ + "/supervisor.log";
    const std::string pattern = dir_ + "/program-%d.sgf";
    const std::string err = dir_ + "/supervisor.err";
    supervisor_ = fork();
    if (supervisor_ == 0) {
      if (!freopen(err.c_str(), "w", stderr)) _exit(126);
      execl(GMP_SUPERVISOR, GMP_SUPERVISOR, "--link", link_.c_str(), "--sgf-pattern",
            pattern.c_str(), "--log", log_.c_str(), "--trace", "--", kGnuGo, "--mode", "gmp",
            "--color", colorcode_ == 2 ? "black" : "white", "--level", "1",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(supervisor_, 0);
    ASSERT_TRUE(WaitUntil([&] { return access(link_.c_str(), F_OK) == 0; }))
        << "no link from the supervisor: " << readwholefile(err);
    setenv("VRDCOM_COM1", link_.c_str(), 1);
    ASSERT_EQ(1, initcom(1));
  }

  void TearDown() override {
    if (supervisor_ <= 0) return;
    StopSupervisor();
    if (HasFailure())
      std::fprintf(stderr, "kept for a look: %s\n", dir_.c_str());
    else
      std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Ends the supervisor as a script does, with SIGTERM: it must stop its
  // program, remove its link and exit 0.
  void StopSupervisor() {
    if (stopped_) return;
    stopped_ = true;
    closecom();
    unsetenv("VRDCOM_COM1");
    kill(supervisor_, SIGTERM);
    int status = -1;
    bool ended = WaitUntil([&] { return waitpid(supervisor_, &status, WNOHANG) == supervisor_; });
    if (!ended) {
      kill(supervisor_, SIGKILL);
      waitpid(supervisor_, &status, 0);
    }
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the supervisor did not end cleanly on SIGTERM";
    EXPECT_NE(0, access(link_.c_str(), F_OK)) << "the supervisor left its link behind";
  }

  std::string Sgf(int game) const { return dir_ + "/program-" + std::to_string(game) + ".sgf"; }

  bool EnginePlays() {
    int32_t x = -1, y = -1;
    const int64_t end = WallMs() + kPatienceMs;
    while (!receivexy(&x, &y)) {
      if (WallMs() > end) return false;
    }
    game_.push_back({engine_, x, y});
    taken_.insert({x, y});
    return true;
  }
  bool WePlay(int x, int y) {
    if (sendxy(x, y) != 1) return false;
    game_.push_back({us_, x, y});
    taken_.insert({x, y});
    return true;
  }
  // Our next move on a free point, far from the others.
  bool WePlaySomewhere() {
    static const std::pair<int, int> kPoints[] = {{4, 16}, {16, 4},  {10, 10}, {4, 4},  {16, 16},
                                                  {10, 3}, {3, 10},  {17, 10}, {10, 17}, {7, 7},
                                                  {13, 13}, {7, 13}, {13, 7}};
    for (const auto& p : kPoints)
      if (!taken_.count(p)) return WePlay(p.first, p.second);
    return false;
  }

  // The pid of program `number`, from the supervisor's log.
  pid_t ProgramPid(int number) {
    std::smatch m;
    std::string text = readwholefile(log_);
    std::regex started("program " + std::to_string(number) + " started \\(pid ([0-9]+)\\)");
    return std::regex_search(text, m, started) ? static_cast<pid_t>(std::stoi(m[1])) : -1;
  }

  // Plays game `number` through the library and ends it as told; then
  // GNU Go's own record of it must hold the moves exactly as they went,
  // give or take one in flight at the end.
  void PlayGame(int number, Ending ending) {
    SCOPED_TRACE("game " + std::to_string(number));
    game_.clear();
    taken_.clear();
    ASSERT_EQ(1, newgame(colorcode_));
    if (engine_ == 'B') {
      ASSERT_TRUE(EnginePlays());
    }
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(WePlaySomewhere());
      ASSERT_TRUE(EnginePlays());
    }
    size_t inflight = 0;  // moves the record may lack or have beyond ours
    switch (ending) {
      case Ending::kPasses: {
        bool over = false;
        for (int turn = 0; turn < 150 && !over; ++turn) {
          ASSERT_TRUE(WePlay(0, 0));
          ASSERT_TRUE(EnginePlays());
          over = game_.back() == (Move{engine_, 0, 0});
        }
        ASSERT_TRUE(over) << "GNU Go never passed";
        // GNU Go records the result once its game is over.
        ASSERT_TRUE(WaitUntil([&] { return readwholefile(Sgf(number)).find("RE[") != std::string::npos; }))
            << readwholefile(Sgf(number));
        break;
      }
      case Ending::kWhileItThinks:
        ASSERT_TRUE(WePlaySomewhere());
        inflight = 1;
        break;
      case Ending::kProgramKilled: {
        // GNU Go truncates its record and writes it anew after every move:
        // killed in that moment it would leave it empty.  So it is killed
        // once the record holds the game so far.
        ASSERT_TRUE(WaitUntil([&] { return sgfmoves(readwholefile(Sgf(number))).size() == game_.size(); }))
            << readwholefile(Sgf(number));
        pid_t pid = ProgramPid(number);
        ASSERT_GT(pid, 0) << readwholefile(log_);
        ASSERT_EQ(0, kill(pid, SIGKILL));
        const std::string gone = "program " + std::to_string(number) + " killed by signal 9";
        ASSERT_TRUE(WaitUntil([&] { return readwholefile(log_).find(gone) != std::string::npos; }))
            << readwholefile(log_);
        break;
      }
    }
    records_.push_back({number, game_, inflight});
  }

  // Each record against its game, once every program has ended (the last
  // one at the supervisor's end).
  void CheckRecords() {
    for (const Record& r : records_) {
      SCOPED_TRACE("game " + std::to_string(r.number));
      std::string text = readwholefile(Sgf(r.number));
      std::vector<Move> recorded = sgfmoves(text);
      size_t common = std::min(recorded.size(), r.moves.size());
      EXPECT_EQ(std::vector<Move>(r.moves.begin(), r.moves.begin() + common),
                std::vector<Move>(recorded.begin(), recorded.begin() + common))
          << text;
      EXPECT_GE(recorded.size() + r.inflight, r.moves.size()) << text;
      // Beyond our moves: the move in flight, or GNU Go's extra pass.
      EXPECT_LE(recorded.size(), r.moves.size() + 1) << text;
      for (size_t i = r.moves.size(); i < recorded.size(); ++i)
        EXPECT_EQ(engine_, recorded[i].color) << text;
    }
  }

  struct Record {
    int number;
    std::vector<Move> moves;
    size_t inflight;
  };

  int colorcode_ = 0;  // the engine's: 2 Black, 1 White
  char engine_ = 0, us_ = 0;
  std::string dir_, link_, log_;
  pid_t supervisor_ = -1;
  bool stopped_ = false;
  std::vector<Move> game_;
  std::set<std::pair<int, int>> taken_;
  std::vector<Record> records_;
};

TEST_P(SupervisedGnuGo, GameAfterGameEachWithAFreshProgram) {
  const Ending endings[] = {Ending::kPasses, Ending::kWhileItThinks, Ending::kProgramKilled,
                            Ending::kPasses};
  int number = 0;
  for (Ending ending : endings) {
    PlayGame(++number, ending);
    if (HasFatalFailure()) return;
  }
  // One program per game, and not one more; none crashed on a NEWGAME.
  const std::string log = readwholefile(log_);
  EXPECT_GT(ProgramPid(number), 0) << log;
  EXPECT_EQ(-1, ProgramPid(number + 1)) << log;
  EXPECT_EQ(std::string::npos, log.find("signal 6")) << log;
  for (int i = 1; i <= number; ++i)
    EXPECT_EQ(0, access(Sgf(i).c_str(), F_OK)) << Sgf(i);
  // The records once the last program has ended too.
  StopSupervisor();
  CheckRecords();
}

INSTANTIATE_TEST_SUITE_P(EngineColour, SupervisedGnuGo, ::testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 2 ? "EngineBlack" : "EngineWhite");
                         });

}  // namespace
