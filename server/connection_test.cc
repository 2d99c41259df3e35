// The connection on the system's own sockets, against the scripted
// server: connecting without waiting, lines whole or not at all, pieces
// into the reader, and the ends of a connection.
#include "server/connection.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/wait.h"
#include "tests/harness/scripted_server.h"

namespace {

const int kTestWaitMs = 10000;

platform::Env* env() { return platform::defaultenv(); }

// Bytes that are neither zero nor a line end, so that a piece is easy to
// compare.
std::string pattern(size_t length) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Waits for the connection's socket as the bridge's one wait does.
platform::WaitReady await(Connection* connection) {
  platform::WaitSet set;
  set.server = connection->socket();
  set.serverwrite = connection->wantswrite();
  platform::WaitReady ready;
  EXPECT_EQ(platform::kWaitReady, platform::waitforany(set, kTestWaitMs, &ready));
  return ready;
}

// Connects, waiting for the socket to show the connection decided.
ConnectResult connect(Connection* connection, int port, char* why, size_t size) {
  ConnectResult result = connection->connect("127.0.0.1", port, why, size);
  if (result != kConnectPending)
    return result;
  await(connection);
  return connection->finishconnect(why, size);
}

// Everything in the reader, drained.
std::string drain(Connection* connection) {
  std::string text;
  char message[ServerReader::kBlockSize + 1];
  connection->reader().release();
  while (connection->reader().next(message, sizeof message))
    text += message;
  return text;
}

class ConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    char why[256];
    ASSERT_EQ(kConnected, connect(&connection, server.port(), why, sizeof why)) << why;
  }
  void TearDown() override {
    for (const std::string& failure : server.failures())
      ADD_FAILURE() << failure;
  }

  ScriptedServer server;
  Connection connection{env()};
};

TEST(ConnectionOpen, FailuresHaveTheirResultAndReason) {
  RefusingPort refusing;
  Connection connection(env());
  char why[256] = "";
  EXPECT_EQ(kConnectFailed, connect(&connection, refusing.port(), why, sizeof why));
  EXPECT_STREQ("Connection refused", why);
  EXPECT_FALSE(connection.isopen());

  // Never cut to 16 bits: 70000 would reach port 4464.
  for (int port : {0, -1, 70000}) {
    EXPECT_EQ(kConnectFailed, connection.connect("127.0.0.1", port, why, sizeof why)) << port;
    EXPECT_STREQ("the port is not within 1 to 65535", why);
  }
  EXPECT_EQ(kConnectNameNotFound, connection.connect("nosuchhost.invalid", 9696, why, sizeof why));
  EXPECT_NE('\0', why[0]);
}

TEST_F(ConnectionTest, SendLineSendsOneLineOrNothing) {
  const struct {
    std::string text;
    SendResult result;
    std::string sent;
  } cases[] = {
      {"done", kSent, "done\n"},
      {"", kSent, "\n"},
      {std::string(254, 'x'), kSent, std::string(254, 'x') + "\n"},
      {std::string(255, 'y'), kSendTooLong, ""},  // too long: refused, never cut
  };
  std::string expected;
  char why[256];
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, connection.sendline(c.text.c_str(), why, sizeof why));
    expected += c.sent;
  }
  connection.sendline("fence", why, sizeof why);
  EXPECT_TRUE(server.waitreceived(expected + "fence\n", kTestWaitMs)) << server.received();
  EXPECT_EQ(expected + "fence\n", server.received());
}

// A burst longer than one receive arrives whole, in order, in pieces of
// at most 1,023 bytes.
TEST_F(ConnectionTest, PiecesGoIntoTheReader) {
  std::string burst = pattern(1500) + "\r\n";
  server.send(burst);
  char why[256];
  std::string got;
  while (got.size() < burst.size()) {
    size_t held = connection.reader().held();
    await(&connection);
    ASSERT_EQ(kIoDone, connection.receive(why, sizeof why));
    EXPECT_LE(connection.reader().held() - held, 1023u);
    got += drain(&connection);
  }
  EXPECT_EQ(burst, got);
  EXPECT_EQ(kIoNothing, connection.receive(why, sizeof why));  // nothing more, no failure
}

// The ends of a connection: the server's close, and its reset, after
// which closing it is no failure.
TEST(ConnectionEnds, ClosedAndResetAreToldApart) {
  const struct {
    const char* name;
    bool reset;
    IoResult result;
  } cases[] = {{"closed by the server", false, kIoClosed}, {"reset", true, kIoLost}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.send("1 5\r\n");
    if (c.reset)
      server.reset();
    else
      server.close();
    Connection connection(env());
    char why[256] = "";
    ASSERT_EQ(kConnected, connect(&connection, server.port(), why, sizeof why));
    ASSERT_TRUE(server.waitdone(kTestWaitMs));
    IoResult result = kIoDone;
    for (int i = 0; i < 10 && result == kIoDone; ++i) {
      await(&connection);
      result = connection.receive(why, sizeof why);
    }
    EXPECT_EQ(c.result, result);
    if (c.reset) {
      EXPECT_STREQ("Connection reset by peer", why);
    }
    EXPECT_TRUE(connection.close());
    EXPECT_FALSE(connection.isopen());
  }
}

// The stand-in's own guarantees, which these tests rely on.
TEST(ScriptedServer, MismatchIsReportedAndEndsTheConnection) {
  ScriptedServer server;
  server.expect("alice\n").send("never sent");
  Connection connection(env());
  char why[256];
  ASSERT_EQ(kConnected, connect(&connection, server.port(), why, sizeof why));
  connection.sendline("bob", why, sizeof why);
  ASSERT_TRUE(server.waitdone(kTestWaitMs));
  ASSERT_EQ(1u, server.failures().size());
  EXPECT_EQ("expected \"alice\\n\", got \"bob\\n\"", server.failures()[0]);
  await(&connection);
  EXPECT_EQ(kIoClosed, connection.receive(why, sizeof why)) << "the client must not hang";
}

TEST(ScriptedServer, ExpectQuietCatchesEarlyBytesAndRecordingGoesOn) {
  ScriptedServer server;
  server.expectquiet(10000);
  Connection connection(env());
  char why[256];
  ASSERT_EQ(kConnected, connect(&connection, server.port(), why, sizeof why));
  connection.sendline("too early", why, sizeof why);
  ASSERT_TRUE(server.waitdone(kTestWaitMs));
  ASSERT_EQ(1u, server.failures().size());
  EXPECT_EQ("expected quiet for 1", server.failures()[0].substr(0, 20));
  connection.sendline("later", why, sizeof why);
  EXPECT_TRUE(server.waitreceived("too early\nlater\n", kTestWaitMs));
}

}  // namespace
