// The five entry points of the built library, as the bridge calls them,
// with the fake program on the other end of a pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>

#include <stdint.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "vrdcom/fakegmponpty.h"
#include "vrdcom/gmp.h"
#include "vrdcom/vrdcom.h"

namespace {

// Generous bounds on waiting for conditions; never a claim about speed.
const int kPatienceMs = 20000;

int64_t wallms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Polls receivexy the way the bridge does, until a move comes.
bool pollmove(int32_t* x, int32_t* y, int timeoutms = kPatienceMs) {
  const int64_t end = wallms() + timeoutms;
  while (wallms() < end) {
    if (receivexy(x, y))
      return true;
  }
  return false;
}

class LinkTest : public ::testing::Test {
 protected:
  void open(int programcolor, bool programstarts = false, bool autoreply = true) {
    FakeGmp::Options options;
    options.color = programcolor;
    options.sendsnewgame = programstarts;
    options.autoreply = autoreply;
    program_ = std::make_unique<FakeGmpOnPty>(options);
    ASSERT_TRUE(program_->ok());
    setenv("VRDCOM_COM2", program_->path(), 1);
    unsetenv("VRDCOM_BAUD");
    ASSERT_EQ(initcom(2), 1);
  }
  void TearDown() override {
    closecom();
    unsetenv("VRDCOM_COM2");
    program_.reset();
  }
  std::unique_ptr<FakeGmpOnPty> program_;
};

TEST_F(LinkTest, ProgramWhiteGame) {
  open(gmp::kColorWhite);
  ASSERT_EQ(newgame(1), 1);
  EXPECT_TRUE(program_->with([](FakeGmp& p) { return p.setupdone(); }));
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.answers().at(gmp::kQueryColor); }),
            gmp::kColorBlack);
  program_->with([](FakeGmp& p) { p.replies() = {41, 0}; });  // C3, then a pass
  ASSERT_EQ(sendxy(16, 4), 1);  // Q16
  int32_t x = -1, y = -1;
  ASSERT_TRUE(pollmove(&x, &y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 17);
  ASSERT_EQ(sendxy(1, 1), 1);  // A19
  ASSERT_TRUE(pollmove(&x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Black's moves, as the program received them.
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.movesreceived(); }),
            (std::vector<int>{301, 343}));
}

TEST_F(LinkTest, ProgramBlackStartsTheGameAndMovesFirst) {
  open(gmp::kColorBlack, true);
  ASSERT_EQ(newgame(2), 1);
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.newgamesreceived(); }), 0);
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.answers().at(gmp::kQueryColor); }),
            gmp::kColorWhite);
  int32_t x = -1, y = -1;
  ASSERT_TRUE(pollmove(&x, &y));  // its first move: point 1, A1
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 19);
  program_->with([](FakeGmp& p) { p.replies() = {361}; });
  ASSERT_EQ(sendxy(3, 17), 1);  // White C3
  ASSERT_TRUE(pollmove(&x, &y));  // T19
  EXPECT_EQ(x, 19);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.movesreceived(); }),
            std::vector<int>{0x200 | 41});
}

TEST_F(LinkTest, LostMoveIsResentAndCorruptedReplyRecovered) {
  open(gmp::kColorWhite);
  ASSERT_EQ(newgame(1), 1);
  program_->with([](FakeGmp& p) {
    p.replies() = {41};
    p.dropincoming(1);        // our move is lost once
    p.corruptoutgoing(1, 1);  // and its reply arrives corrupted
  });
  ASSERT_EQ(sendxy(16, 4), 1);
  int32_t x = -1, y = -1;
  ASSERT_TRUE(pollmove(&x, &y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 17);
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.movesreceived(); }),
            std::vector<int>{301});
  EXPECT_TRUE(program_->waituntil([](const FakeGmp& p) { return p.idle(); }, kPatienceMs));
  EXPECT_EQ(receivexy(&x, &y), 0);  // and nothing twice
}

TEST_F(LinkTest, ExtraPassAfterTheEndIsNotHandedOn) {
  open(gmp::kColorWhite);
  ASSERT_EQ(newgame(1), 1);
  program_->with([](FakeGmp& p) { p.replies() = {0}; });
  ASSERT_EQ(sendxy(0, 0), 1);
  int32_t x = -1, y = -1;
  ASSERT_TRUE(pollmove(&x, &y));  // its pass, which ends the game
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Its extra pass comes next; the library must take it off the line
  // (acknowledge it) and keep it to itself.
  int handedon = 0;
  const int64_t end = wallms() + kPatienceMs;
  while (!program_->with([](FakeGmp& p) { return p.extrapassacknowledged(); }) && wallms() < end)
    handedon += receivexy(&x, &y);
  EXPECT_TRUE(program_->with([](FakeGmp& p) { return p.extrapassacknowledged(); }));
  handedon += receivexy(&x, &y);
  EXPECT_EQ(handedon, 0);
}

TEST_F(LinkTest, MovesOffTheBoardAreNeverSent) {
  open(gmp::kColorWhite);
  ASSERT_EQ(newgame(1), 1);
  const int pairs[][2] = {{0, 5}, {5, 0}, {20, 1}, {1, 20}, {-1, -1}};
  for (const auto& p : pairs)
    EXPECT_EQ(sendxy(p[0], p[1]), 0) << p[0] << "," << p[1];
  ASSERT_EQ(sendxy(4, 16), 1);  // and the line still works
  EXPECT_EQ(program_->with([](FakeGmp& p) { return p.movesreceived(); }),
            std::vector<int>{4 + 19 * 3});
}

TEST_F(LinkTest, ReceivexyWithoutAMoveReturnsZeroAndLeavesTheArguments) {
  open(gmp::kColorWhite);
  ASSERT_EQ(newgame(1), 1);
  int32_t x = 77, y = 88;
  EXPECT_EQ(receivexy(&x, &y), 0);
  EXPECT_EQ(x, 77);
  EXPECT_EQ(y, 88);
  EXPECT_EQ(receivexy(nullptr, nullptr), 0);
}

// checkcom, as a bridge that waits for the line itself uses it: what to
// wait on, when to call again, and whether a move waits.
TEST_F(LinkTest, CheckcomTellsWhatToWaitOnAndWhen) {
  open(gmp::kColorWhite, false, false);  // the program thinks until told
  ASSERT_EQ(newgame(1), 1);
  int64_t fd = -1;
  int32_t waitms = 0;
  // The opponent thinks: nothing is due, sleep until the line has bytes.
  EXPECT_EQ(checkcom(&fd, &waitms), kCheckcomAlive);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(waitms, -1);
  // The program thinks: a keep-alive falls due within 3 s.
  ASSERT_EQ(sendxy(16, 4), 1);
  EXPECT_EQ(checkcom(&fd, &waitms), kCheckcomAlive);
  EXPECT_GT(waitms, 0);
  EXPECT_LE(waitms, 3000);
  // Its move makes the descriptor readable; checkcom then says a move
  // waits, and receivexy hands it out.
  program_->with([](FakeGmp& p) {
    p.playmove(41);
    p.tick(0);
  });
  pollfd p = {static_cast<int>(fd), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kPatienceMs), 1);
  int32_t result = kCheckcomAlive;
  for (int64_t end = wallms() + kPatienceMs; result == kCheckcomAlive && wallms() < end;)
    result = checkcom(nullptr, nullptr);  // the packet may come in pieces
  ASSERT_EQ(result, kCheckcomMoveWaiting);
  int32_t x = -1, y = -1;
  ASSERT_EQ(receivexy(&x, &y), 1);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 17);
  EXPECT_EQ(checkcom(&fd, &waitms), kCheckcomAlive);
  EXPECT_EQ(waitms, -1);
}

// The program's line dies (the program and its terminal gone): whichever
// entry point meets it first, the library says so once on standard error,
// and every call fails from then on.  checkcom tells the bridge.
TEST_F(LinkTest, LineGoneIsToldOnceAndEndsEveryCall) {
  struct Case {
    const char* what;
    std::function<int32_t()> first;
  } cases[] = {
      {"checkcom", [] { return checkcom(nullptr, nullptr); }},
      {"receivexy",
       [] {
         int32_t x, y;
         return receivexy(&x, &y);
       }},
      {"sendxy", [] { return sendxy(16, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(gmp::kColorWhite);
    ASSERT_EQ(newgame(1), 1);
    int64_t fd = -1;
    ASSERT_EQ(checkcom(&fd, nullptr), kCheckcomAlive);
    program_.reset();  // closes both ends of its terminal: a hang-up
    pollfd p = {static_cast<int>(fd), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, kPatienceMs), 1) << "a waiter wakes for the hang-up";
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.first(), 0);
    int32_t waitms = 0;
    EXPECT_EQ(checkcom(&fd, &waitms), kCheckcomGone);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(waitms, -1);
    int32_t x, y;
    EXPECT_EQ(receivexy(&x, &y), 0);
    EXPECT_EQ(sendxy(3, 3), 0);
    EXPECT_EQ(newgame(1), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vrdcom: COM2: the line to the program is gone: hung up\n");
    closecom();
  }
}

TEST(LinkWithoutPort, EveryEntryPointFailsCleanly) {
  closecom();
  int32_t x, y;
  EXPECT_EQ(newgame(1), 0);
  EXPECT_EQ(sendxy(1, 1), 0);
  EXPECT_EQ(receivexy(&x, &y), 0);
  int64_t fd = 7;
  int32_t waitms = 7;
  EXPECT_EQ(checkcom(&fd, &waitms), kCheckcomGone);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(waitms, -1);
  EXPECT_NE(closecom(), 0);
}

TEST(LinkInitcom, FailureIsExplainedOnOneLineOfStandardError) {
  FakeGmp::Options options;
  FakeGmpOnPty program(options);
  ASSERT_TRUE(program.ok());
  struct Case {
    const char* what;
    int comport;
    const char* device;  // for VRDCOM_COM<comport>
    const char* baud;    // VRDCOM_BAUD, or nullptr
    const char* says;
  } cases[] = {
      {"no such device", 7, "/nonexistent/tty", nullptr, "/nonexistent/tty"},
      {"not a terminal", 7, "/dev/null", nullptr, "not a serial port"},
      {"unknown speed", 7, program.path(), "12345", "VRDCOM_BAUD=12345"},
      {"no port 0", 0, nullptr, nullptr, "COM0: no such port; COM ports are numbered from 1"},
  };
  for (const Case& c : cases) {
    if (c.device != nullptr)
      setenv("VRDCOM_COM7", c.device, 1);
    if (c.baud != nullptr)
      setenv("VRDCOM_BAUD", c.baud, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(initcom(c.comport), 0) << c.what;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.rfind("vrdcom: ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // exactly one line
    unsetenv("VRDCOM_COM7");
    unsetenv("VRDCOM_BAUD");
  }
  setenv("VRDCOM_COM7", program.path(), 1);
  setenv("VRDCOM_BAUD", "19200", 1);
  EXPECT_EQ(initcom(7), 1);
  termios tio;
  ASSERT_EQ(tcgetattr(program.terminalfd(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  closecom();
  unsetenv("VRDCOM_COM7");
  unsetenv("VRDCOM_BAUD");
}

// The port must never be left raw: not by closecom, and not by a process
// that just exits without it.
TEST(LinkPortSettings, RestoredByClosecomAndAtExit) {
  // A bare pseudo-terminal, with no thread serving it: the test forks, and
  // a child of a process with other threads may hang at its exit.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios cooked;
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_iflag |= ICRNL;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  setenv("VRDCOM_COM3", ttyname(slave), 1);

  auto israw = [&] {
    termios now;
    tcgetattr(slave, &now);
    return (now.c_lflag & (ICANON | ECHO)) == 0 && (now.c_iflag & ICRNL) == 0;
  };
  auto isasbefore = [&] {
    termios now;
    tcgetattr(slave, &now);
    return now.c_lflag == cooked.c_lflag && now.c_iflag == cooked.c_iflag &&
           now.c_oflag == cooked.c_oflag && now.c_cflag == cooked.c_cflag;
  };

  ASSERT_EQ(initcom(3), 1);
  EXPECT_TRUE(israw());
  closecom();
  EXPECT_TRUE(isasbefore());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No closecom: exit alone must put the settings back.
    if (initcom(3) != 1 || !israw())
      _exit(2);
    exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(isasbefore());
  unsetenv("VRDCOM_COM3");
  close(slave);
  close(master);
}

}  // namespace
