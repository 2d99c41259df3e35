#include "server/connection.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/console.h"
#include "tests/harness/capture.h"
#include "tests/harness/scripted_server.h"

namespace {

const int kTestWaitMs = 10000;

// Bytes that are neither zero nor a line end, so that a piece is easy to
// compare.
std::string pattern(size_t length) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Waits until at least `count` bytes are waiting on the socket, so that a
// receive is known to find all of them.
bool waitwaiting(Socket sock, int count) {
  for (int i = 0; i < kTestWaitMs; ++i) {
    int waiting = 0;
    if (ioctl(static_cast<int>(sock), FIONREAD, &waiting) == 0 && waiting >= count)
      return true;
    usleep(1000);
  }
  return false;
}

bool isopen(Socket sock) { return fcntl(static_cast<int>(sock), F_GETFD) != -1; }

// A connection to the scripted server that has read its greeting.
class ConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    server.scriptgreeting();
    Console console = capture([&] {
      result = connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs);
    });
    ASSERT_EQ(result, 0) << console.err;
    ASSERT_EQ(console.out, "Initializing SOCKET...OK\n");
  }

  void TearDown() override {
    if (open)
      closeserver(sock);
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
  }

  // Everything the bridge has sent: a fence line is sent last and awaited,
  // so that no byte is still on its way.
  std::string sentbeforefence() {
    sendline(sock, "fence");
    EXPECT_TRUE(server.waitreceived("fence\n", kTestWaitMs));
    std::string sent = server.received();
    return sent.substr(0, sent.size() - 6);
  }

  ScriptedServer server;
  Socket sock = platform::kInvalidSocket;
  int result = -100;
  bool open = true;
};

TEST(MakeServerAddress, LaysOutTheIpv4Record) {
  struct Case {
    int32_t port;
    uint8_t high, low;
  } cases[] = {
      {9696, 0x25, 0xE0},
      {80, 0x00, 0x50},
      {70000, 0x11, 0x70},  // only the low 16 bits: 4,464
      {65535, 0xFF, 0xFF},
  };
  const uint8_t host[4] = {192, 168, 1, 7};
  for (const Case& c : cases) {
    platform::SocketAddress4 address;
    memset(&address, 0xAB, sizeof address);  // cleared by the call
    uint32_t hostaddress;
    memcpy(&hostaddress, host, 4);
    makeserveraddress(hostaddress, c.port, &address);
    uint8_t bytes[16];
    memcpy(bytes, &address, 16);
    uint16_t family;
    memcpy(&family, bytes, 2);
    EXPECT_EQ(family, 2) << c.port;
    EXPECT_EQ(bytes[2], c.high) << c.port;
    EXPECT_EQ(bytes[3], c.low) << c.port;
    EXPECT_EQ(memcmp(bytes + 4, host, 4), 0) << c.port;
    for (int i = 8; i < 16; ++i)
      EXPECT_EQ(bytes[i], 0) << c.port << " byte " << i;
  }
}

TEST(ConnectServer, FailuresPrintTheirMessageAndCode) {
  RefusingPort nothinglistening;
  struct Case {
    const char* name;
    int expected;
    std::string message;  // then ": ", the reason, "\n" and a line on what to check
  } cases[] = {
      {"nosuchhost.invalid", kConnectNameNotFound, "can't find nosuchhost.invalid"},
      {"127.0.0.1", kConnectFailed,
       "fail to connect to server socket: 127.0.0.1 port " +
           std::to_string(nothinglistening.port())},
  };
  ASSERT_TRUE(startsockets());
  for (const Case& c : cases) {
    Socket sock = platform::kInvalidSocket;
    int result = 0;
    Console console = capture([&] {
      result = connectserver(c.name, nothinglistening.port(), &sock, kTestWaitMs);
    });
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(console.out, "Initializing SOCKET...") << c.name;
    std::string prefix = c.message + ": ";
    EXPECT_EQ(console.err.substr(0, prefix.size()), prefix) << c.name;
    // The reason is the resolver's or the connection's own, never errno's
    // "Success"; then one line on what to check.
    std::string reason = console.err.substr(prefix.size(), console.err.find('\n') - prefix.size());
    EXPECT_FALSE(reason.empty()) << console.err;
    EXPECT_EQ(std::string::npos, reason.find("Success")) << console.err;
    EXPECT_EQ(2, std::count(console.err.begin(), console.err.end(), '\n')) << console.err;
    EXPECT_EQ(console.err.back(), '\n');
    EXPECT_EQ(sock, platform::kInvalidSocket) << c.name;
  }
}

TEST(ConnectServer, CutsALongServerNameToTheMessageBuffer) {
  std::string name;
  while (name.size() < 300)
    name += "abcdefghij.";
  name += "invalid";
  Socket sock = platform::kInvalidSocket;
  int result = 0;
  Console console = capture([&] { result = connectserver(name.c_str(), 9696, &sock); });
  EXPECT_EQ(result, kConnectNameNotFound);
  // 255 characters: "can't find ", the first 241 of the name, "...".
  std::string message = "can't find " + name.substr(0, 241) + "...";
  ASSERT_EQ(message.size(), 255u);
  EXPECT_EQ(console.err.substr(0, 257), message + ": ");
}

TEST(ConnectServer, NoSocketGivesMinusTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With no file descriptor left, the socket cannot be created.
  EXPECT_EXIT(
      {
        int lowest = dup(0);
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(lowest);
        setrlimit(RLIMIT_NOFILE, &limit);
        close(lowest);
        Socket sock = platform::kInvalidSocket;
        int result = connectserver("127.0.0.1", 9696, &sock);
        _exit(result == kConnectNoSocket ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^can't open socket\n: ");
}

TEST(ConnectServer, SilentServerIsBoundedWithANotice) {
  ScriptedServer server;
  server.silent();
  Socket sock = platform::kInvalidSocket;
  int result = 0;
  Console console = capture([&] { result = connectserver("127.0.0.1", server.port(), &sock, 200); });
  EXPECT_EQ(result, kConnectSilent);
  EXPECT_EQ(console.out,
            "Initializing SOCKET...\nThe server did not answer within 200 milliseconds.\n");
  EXPECT_EQ(sock, platform::kInvalidSocket);
}

TEST(ConnectServer, SilentNoticeNamesWholeSeconds) {
  Console console = capture([] { reportsilentserver(kServerReplyWaitMs); });
  EXPECT_EQ(console.out, "The server did not answer within 60 seconds.\n");
}

TEST(ConnectServer, StopSignalEndsTheGreetingWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::installstophandlers();
        int result = 0;
        {
          ScriptedServer server;
          server.silent();
          pthread_t bridge = pthread_self();
          std::thread interrupter([&] {
            for (int i = 0; i < kTestWaitMs && !server.accepted(); ++i)
              usleep(1000);
            pthread_kill(bridge, SIGINT);
          });
          Socket sock = platform::kInvalidSocket;
          result = connectserver("127.0.0.1", server.port(), &sock);
          interrupter.join();
        }
        _exit(result == kConnectInterrupted ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A greeting longer than one piece, cut by TCP: it is read up to its
// login prompt, so that none of it is left to hide the login's answer;
// what the server sends next is left whole.
TEST(ConnectServer, GreetingIsReadUpToItsLoginPrompt) {
  std::string greeting = pattern(1100) + nngs::kGreeting;
  ScriptedServer server;
  server.send(greeting.substr(0, 700)).pause(50).send(greeting.substr(700)).pause(50).send("next");
  Socket sock = platform::kInvalidSocket;
  int result = -1;
  Console console = capture([&] {
    result = connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs);
  });
  ASSERT_EQ(result, kConnected);
  EXPECT_EQ(console.out, "Initializing SOCKET...OK\n");
  EXPECT_EQ(console.err, "");
  char buffer[kReceiveBufferSize];
  ASSERT_EQ(awaitserver(sock, kTestWaitMs), platform::kWaitReady);
  EXPECT_EQ(receivetext(sock, buffer), 4);
  EXPECT_STREQ(buffer, "next");
  closeserver(sock);
}

TEST_F(ConnectionTest, SendLineSendsOneLineOrNothing) {
  struct Case {
    std::string text;
    std::string sent;
  } cases[] = {
      {"done", "done\n"},
      {"", "\n"},
      {std::string(254, 'x'), std::string(254, 'x') + "\n"},
      {std::string(255, 'y'), ""},  // too long: refused, never cut
  };
  std::string expected;
  for (const Case& c : cases) {
    Console console = capture([&] { sendline(sock, c.text.c_str()); });
    EXPECT_EQ(console.err.empty(), !c.sent.empty()) << console.err;
    expected += c.sent;
  }
  sendtext(sock, "done\n");  // the same bytes as sendline(sock, "done")
  EXPECT_EQ(sentbeforefence(), expected + "done\n");
}

TEST_F(ConnectionTest, SendTextCompletesShortSendsWhenNonBlocking) {
  // Far more than the small send buffer takes at once, so the
  // non-blocking send comes back short, again and again.
  int small = 4096;
  ASSERT_EQ(setsockopt(static_cast<int>(sock), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  std::string text = pattern(1024 * 1024);
  server.expect(text, 20000);
  setnonblocking(sock);
  sendtext(sock, text.c_str());
  ASSERT_TRUE(server.waitdone(20000));
  EXPECT_EQ(server.received().size(), text.size());
  EXPECT_TRUE(server.received() == text);
}

TEST_F(ConnectionTest, BurstArrivesAs1023Then477Bytes) {
  std::string burst = pattern(1500);
  server.send(burst);
  ASSERT_TRUE(waitwaiting(sock, 1500));
  char buffer[kReceiveBufferSize];
  memset(buffer, 'z', sizeof buffer);
  ASSERT_EQ(receivetext(sock, buffer), 1023);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(std::string(buffer), burst.substr(0, 1023));
  ASSERT_EQ(receivetext(sock, buffer), 477);
  EXPECT_EQ(std::string(buffer), burst.substr(1023));
  for (int i = 477; i < kReceiveBufferSize; ++i)
    ASSERT_EQ(buffer[i], '\0') << "byte " << i << " not cleared";
}

TEST_F(ConnectionTest, ZeroAfterTheServerCloses) {
  server.close();
  char buffer[kReceiveBufferSize];
  ASSERT_EQ(awaitserver(sock, kTestWaitMs), platform::kWaitReady);
  EXPECT_EQ(receivetext(sock, buffer), 0);
}

TEST_F(ConnectionTest, IdleNonBlockingGivesMinusOneWithoutFailure) {
  setnonblocking(sock);
  char buffer[kReceiveBufferSize];
  EXPECT_EQ(receivetext(sock, buffer), kReceiveNothing);
  // The connection still works: the next piece arrives.
  server.send("1 5\r\n");
  ASSERT_EQ(awaitserver(sock, kTestWaitMs), platform::kWaitReady);
  EXPECT_EQ(receivetext(sock, buffer), 5);
  EXPECT_STREQ(buffer, "1 5\r\n");
}

// closeserver after the connection ended in each way: the socket is
// closed in every case, and no message is given: a reset connection's
// shutdown fails as "not connected", which is no fault.
TEST(CloseServer, ClosesWhateverTheShutdownSays) {
  enum End { kOpen, kClosedByServer, kResetByServer };
  struct Case {
    const char* name;
    End end;
    int lastcount;      // of the receive that shows the end
    std::string error;  // standard error of closeserver
  } cases[] = {
      {"open", kOpen, kReceiveNothing, ""},
      {"closed by the server", kClosedByServer, kReceiveClosed, ""},
      {"reset by the server", kResetByServer, kReceiveFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.scriptgreeting();
    if (c.end == kClosedByServer)
      server.close();
    if (c.end == kResetByServer)
      server.reset();
    Socket sock = platform::kInvalidSocket;
    capture([&] { ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), 0); });
    ASSERT_TRUE(server.waitdone(kTestWaitMs));
    setnonblocking(sock);
    if (c.end != kOpen) {
      ASSERT_EQ(awaitserver(sock, kTestWaitMs), platform::kWaitReady);
    }
    char buffer[kReceiveBufferSize];
    EXPECT_EQ(receivetext(sock, buffer), c.lastcount);
    Console console = capture([&] { closeserver(sock); });
    EXPECT_EQ(console.err, c.error);
    EXPECT_FALSE(isopen(sock));
  }
}

// The stand-in's own guarantees, which these tests rely on.
TEST(ScriptedServer, MismatchIsReportedAndEndsTheConnection) {
  ScriptedServer server;
  server.scriptgreeting().expect("alice\n").send("never sent");
  Socket sock = platform::kInvalidSocket;
  capture([&] { ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), 0); });
  sendline(sock, "bob");
  ASSERT_TRUE(server.waitdone(kTestWaitMs));
  ASSERT_EQ(server.failures().size(), 1u);
  EXPECT_EQ(server.failures()[0], "expected \"alice\\n\", got \"bob\\n\"");
  char buffer[kReceiveBufferSize];
  EXPECT_EQ(receivetext(sock, buffer), 0) << "the client must not hang";
  closeserver(sock);
}

TEST(ScriptedServer, ExpectQuietCatchesEarlyBytesAndRecordingGoesOn) {
  ScriptedServer server;
  server.scriptgreeting().expectquiet(10000);
  Socket sock = platform::kInvalidSocket;
  capture([&] { ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), 0); });
  sendline(sock, "too early");
  ASSERT_TRUE(server.waitdone(kTestWaitMs));
  ASSERT_EQ(server.failures().size(), 1u);
  EXPECT_EQ(server.failures()[0].substr(0, 20), "expected quiet for 1");
  sendline(sock, "later");
  EXPECT_TRUE(server.waitreceived("too early\nlater\n", kTestWaitMs));
  closeserver(sock);
}

}  // namespace
