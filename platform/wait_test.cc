// The wait for the first of the server, the line, a key, a deadline and a
// stop signal.  Cases that touch the console or the stop signals run in a
// child process of their own, since both are the process's.
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/console-posix.h"
#include "platform/console.h"

namespace {

using platform::WaitReady;
using platform::WaitSet;

int64_t nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs `body` in a child process and gives what it returned: empty when
// all went well, else what went wrong.  A child that hangs is ended by an
// alarm after `patience` seconds (a bound, not a claim about speed).
std::string inchild(const std::function<std::string()>& body, unsigned patience = 20) {
  int report[2];
  if (pipe(report) != 0)
    return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    alarm(patience);
    std::string said = body();
    if (write(report[1], said.data(), said.size()) < 0)
      _exit(3);
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[256];
  ssize_t n;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0)
    said.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status))
    return said + " (the child was ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  return said;
}

std::string describe(platform::WaitResult result, const WaitReady& ready) {
  static const char* const names[] = {"ready", "timeout", "interrupted", "failed"};
  std::string text = names[result];
  if (ready.server)
    text += " server";
  if (ready.line)
    text += " line";
  if (ready.keyboard)
    text += " keyboard";
  return text;
}

// A socket pair for the server and a pseudo-terminal for the line, as
// the bridge has them.
class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, server_), 0);
    termios raw;
    cfmakeraw(&raw);
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, &raw, nullptr), 0);
    line_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);  // as the link library opens it
    ASSERT_GE(line_, 0);
    close(slave_);
  }
  void TearDown() override {
    for (int fd : {server_[0], server_[1], master_, line_})
      if (fd >= 0)
        close(fd);
  }
  WaitSet all() const {
    WaitSet set;
    set.server = server_[0];
    set.line = line_;
    return set;
  }
  std::string waitonce(const WaitSet& set, int timeout_ms) {
    WaitReady ready;
    return describe(platform::waitforany(set, timeout_ms, &ready), ready);
  }

  int server_[2] = {-1, -1};  // [0] the bridge's end, [1] the server's
  int master_ = -1;           // the program's end of the line
  int slave_ = -1;
  int line_ = -1;             // the bridge's end of the line
};

TEST_F(WaitTest, EachSourceWakesItAndIsNamed) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* expected;
  } cases[] = {
      {"the server sends", [this] { ASSERT_EQ(write(server_[1], "9 ", 2), 2); },
       "ready server"},
      {"the server closes",
       [this] {
         close(server_[1]);
         server_[1] = -1;
       },
       "ready server"},
      {"the program sends", [this] { ASSERT_EQ(write(master_, "\x01\xa1", 2), 2); },
       "ready line"},
      {"the line hangs up",
       [this] {
         close(master_);
         master_ = -1;
       },
       "ready line"},
      {"both at once",
       [this] {
         ASSERT_EQ(write(server_[1], "9 ", 2), 2);
         ASSERT_EQ(write(master_, "\x01", 1), 1);
       },
       "ready server line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.make();
    EXPECT_EQ(waitonce(all(), 10000), c.expected);
  }
}

TEST_F(WaitTest, DeadlineAndNoDeadline) {
  // Nothing comes: the deadline ends the wait, and not before it.
  const int64_t start = nowms();
  EXPECT_EQ(waitonce(all(), 60), "timeout");
  EXPECT_GE(nowms() - start, 60);
  EXPECT_EQ(waitonce(all(), 0), "timeout");
  // No deadline: the wait lasts until something comes.
  std::thread later([this] {
    timespec pause = {0, 100 * 1000000L};
    nanosleep(&pause, nullptr);
    if (write(master_, "\x01", 1) != 1)
      ADD_FAILURE() << "write";
  });
  EXPECT_EQ(waitonce(all(), -1), "ready line");
  later.join();
  // A descriptor that is not open is a failure, never a spin.
  WaitSet bad;
  bad.line = 999;
  EXPECT_EQ(waitonce(bad, 10000), "failed");
}

// The keyboard, from a terminal and from a pipe, as standard input of a
// child, which also types.
TEST_F(WaitTest, KeysFromATerminalAndFromAPipe) {
  struct Case {
    const char* what;
    bool terminal;
    const char* typed;  // nullptr: the input ends
    const char* expected;
    int key;  // what readkey(0) then gives
  } cases[] = {
      {"a key on the terminal", true, "x", "ready keyboard", 'x'},
      {"Escape on the terminal", true, "\x1b", "ready keyboard", platform::kKeyEscape},
      {"Escape from a pipe", false, "\x1b", "ready keyboard", platform::kKeyEscape},
      {"answers fed ahead through a pipe", false, "1\n", "timeout", -1},
      {"the end of a pipe", false, nullptr, "timeout", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said = inchild([&]() -> std::string {
      int input[2];  // [0] standard input, [1] the typist's end
      if (c.terminal) {
        if (openpty(&input[1], &input[0], nullptr, nullptr, nullptr) != 0)
          return "no terminal";
        termios cooked;
        tcgetattr(input[0], &cooked);
        cooked.c_lflag |= ICANON | ECHO;
        tcsetattr(input[0], TCSANOW, &cooked);
      } else if (pipe(input) != 0) {
        return "no pipe";
      }
      dup2(input[0], 0);
      close(input[0]);
      WaitSet set = all();
      set.keyboard = true;
      // Nothing typed yet; on a terminal the wait leaves it in key mode.
      std::string before = waitonce(set, 50);
      if (before != "timeout")
        return "before typing: " + before;
      termios modes;
      if (c.terminal && (tcgetattr(0, &modes) != 0 || (modes.c_lflag & (ICANON | ECHO)) != 0))
        return "the terminal is not in key mode";
      if (c.typed == nullptr)
        close(input[1]);
      else if (write(input[1], c.typed, strlen(c.typed)) != static_cast<ssize_t>(strlen(c.typed)))
        return "cannot type";
      std::string after = waitonce(set, 300);
      if (after != c.expected)
        return "after typing: " + after;
      int key = platform::readkey(0);
      if (key != c.key)
        return "readkey gave " + std::to_string(key);
      platform::endkeyboardcheck();
      if (c.terminal && (tcgetattr(0, &modes) != 0 || (modes.c_lflag & (ICANON | ECHO)) == 0))
        return "the terminal's line mode is not back";
      char line[16];
      if (c.typed != nullptr && c.typed[0] == '1' &&
          (platform::readconsoleline(line, sizeof line) != platform::kConsoleLine ||
           std::string(line) != "1"))
        return "the answer fed ahead was lost";
      return "";
    });
    EXPECT_EQ(said, "");
  }
}

// Stop signals end the wait at once whenever they come: before it, and
// during it.  Other signals do not end it.  One that comes in the moment
// between the look at the flag and the sleep (the race a sliced wait was
// there to cover) leaves the stop handler's pipe readable, which the
// sleep watches: see the test below.
TEST_F(WaitTest, StopSignalsEndItWheneverTheyCome) {
  struct Case {
    const char* what;
    std::function<void()> send;  // run just before the wait
    int signal;                  // what stopsignal() then says; 0: none
    const char* expected;
  } cases[] = {
      {"before the wait", [] { raise(SIGINT); }, SIGINT, "interrupted"},
      {"during the wait",
       [] {
         std::thread([] {
           sigset_t set;  // this thread takes none: the waiting one must
           sigfillset(&set);
           pthread_sigmask(SIG_BLOCK, &set, nullptr);
           timespec pause = {0, 100 * 1000000L};
           nanosleep(&pause, nullptr);
           kill(getpid(), SIGINT);
         }).detach();
       },
       SIGINT, "interrupted"},
      {"another signal during the wait",
       [] {
         struct sigaction action;
         memset(&action, 0, sizeof action);
         action.sa_handler = [](int) {};
         sigaction(SIGUSR1, &action, nullptr);
         std::thread([] {
           sigset_t set;
           sigfillset(&set);
           pthread_sigmask(SIG_BLOCK, &set, nullptr);
           timespec pause = {0, 50 * 1000000L};
           nanosleep(&pause, nullptr);
           kill(getpid(), SIGUSR1);
         }).detach();
       },
       0, "timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said = inchild([&]() -> std::string {
      platform::installstophandlers();
      c.send();
      // No deadline for the stop signals: a missed one hangs the child
      // until its alarm.
      std::string result = waitonce(all(), c.signal == 0 ? 300 : -1);
      if (result != c.expected)
        return result;
      if (platform::stopsignal() != c.signal)
        return "stopsignal() is " + std::to_string(platform::stopsignal());
      return "";
    });
    EXPECT_EQ(said, "");
  }
}

// The stop handler's pipe is readable once a stop signal has come, and
// stays so: a sleep that begins after it ends at once.
TEST_F(WaitTest, AStopSignalLeavesItsPipeReadable) {
  std::string said = inchild([]() -> std::string {
    platform::installstophandlers();
    pollfd before = {platform::stopsignalfd(), POLLIN, 0};
    if (before.fd < 0 || poll(&before, 1, 0) != 0)
      return "the pipe is missing, or readable before a signal";
    raise(SIGTERM);
    for (int look = 0; look < 2; ++look) {
      pollfd after = {platform::stopsignalfd(), POLLIN, 0};
      if (poll(&after, 1, 0) != 1)
        return "the pipe is not readable after a stop signal";
    }
    return "";
  });
  EXPECT_EQ(said, "");
}

}  // namespace
