// The Win32 wait, under Wine: the server's socket (a loopback pair made
// here), a line that is no port, the keyboard (which never has a key under
// Wine) and the deadline.
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <winsock.h>

#include "platform/sockets.h"

namespace {

// Each test gets a connected loopback pair: ours_ is the socket the wait watches as the server,
// and theirs_ plays the server's end.
class WaitTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::startsocketlibrary());
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, 1));
    // The address was bound with port 0, so the system chose a free port, and getsockname reads it
    // back into `address` for the connect below.
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    ours_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(0, connect(ours_, reinterpret_cast<sockaddr*>(&address), sizeof address));
    theirs_ = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, theirs_);
    ::closesocket(listener);
  }
  void TearDown() override {
    ::closesocket(ours_);
    // A test may already have closed theirs_ and set it to INVALID_SOCKET to show the peer going
    // away.
    if (theirs_ != INVALID_SOCKET)
      ::closesocket(theirs_);
    platform::cleanupsocketlibrary();
  }
  platform::WaitResult wait(const platform::WaitSet& set, int timeout_ms) {
    return platform::waitforany(set, timeout_ms, &ready_);
  }

  SOCKET ours_ = INVALID_SOCKET, theirs_ = INVALID_SOCKET;
  platform::WaitReady ready_;
};

TEST_F(WaitTest, ServerBytesOrItsEndMakeItReady) {
  platform::WaitSet set;
  set.server = static_cast<platform::Socket>(ours_);
  set.keyboard = true;
  // Nothing has been sent, so only the 30 ms deadline can end this wait.
  EXPECT_EQ(platform::kWaitTimeout, wait(set, 30));
  EXPECT_FALSE(ready_.server);

  ASSERT_EQ(1, send(theirs_, "x", 1, 0));
  EXPECT_EQ(platform::kWaitReady, wait(set, 5000));
  EXPECT_TRUE(ready_.server);
  EXPECT_FALSE(ready_.keyboard);
  char byte;
  // The byte is read so that the next wait sees only the end of the stream, not data still
  // waiting.
  ASSERT_EQ(1, recv(ours_, &byte, 1, 0));

  ::closesocket(theirs_);
  theirs_ = INVALID_SOCKET;
  // With the peer closed, select reports ours_ as readable, and the wait names it as the server.
  EXPECT_EQ(platform::kWaitReady, wait(set, 5000)) << "the end of the stream is ready too";
  EXPECT_TRUE(ready_.server);
}

TEST_F(WaitTest, ALineThatIsNoPortIsReadyAtOnce) {
  // The caller's read finds out what is wrong with it.
  platform::WaitSet set;
  set.server = static_cast<platform::Socket>(ours_);
  // The standard error handle is no COM port, so ClearCommError fails and lineready counts the
  // line as ready; the slice then drops to 0, and select only takes a look at the server, which
  // has sent nothing.
  set.line = reinterpret_cast<intptr_t>(GetStdHandle(STD_ERROR_HANDLE));
  EXPECT_EQ(platform::kWaitReady, wait(set, 5000));
  EXPECT_TRUE(ready_.line);
  EXPECT_FALSE(ready_.server);
}

TEST_F(WaitTest, NothingWatchedWaitsOutItsTime) {
  platform::WaitSet set;
  EXPECT_EQ(platform::kWaitTimeout, wait(set, 20));
  // A zero timeout still takes one look at everything before giving kWaitTimeout.
  EXPECT_EQ(platform::kWaitTimeout, wait(set, 0));
  EXPECT_FALSE(ready_.server || ready_.line || ready_.keyboard);
}

}  // namespace
