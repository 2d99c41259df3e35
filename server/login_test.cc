#include "server/login.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/console.h"
#include "tests/harness/capture.h"
#include "tests/harness/scripted_server.h"

using namespace std::string_literals;

namespace {

const int kTestWaitMs = 10000;

// Standard input replaced by a pipe holding `text`.  The writing end stays
// open while the object lives, so that the console reader takes the text
// and never sees the end of the input (which it would remember for the
// rest of the process), unless `ended` asks for exactly that.
class StdinPipe {
 public:
  explicit StdinPipe(const std::string& text, bool ended = false) {
    int ends[2];
    if (pipe(ends) != 0)
      ADD_FAILURE() << "pipe";
    saved_ = dup(0);
    dup2(ends[0], 0);
    close(ends[0]);
    writer_ = ends[1];
    if (write(writer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "write to the standard input pipe";
    if (ended) {
      close(writer_);
      writer_ = -1;
    }
  }
  ~StdinPipe() {
    dup2(saved_, 0);
    close(saved_);
    if (writer_ >= 0)
      close(writer_);
  }

 private:
  int saved_ = -1;
  int writer_ = -1;
};

// Waits until the server's next piece has arrived, so that the bridge
// finds it without waiting.
bool waitwaiting(Socket sock) {
  for (int i = 0; i < kTestWaitMs; ++i) {
    int waiting = 0;
    if (ioctl(static_cast<int>(sock), FIONREAD, &waiting) == 0 && waiting > 0)
      return true;
    usleep(1000);
  }
  return false;
}

// A connection to the scripted server that has read its greeting.
class LoginTest : public testing::Test {
 protected:
  void SetUp() override {
    server.scriptgreeting();
    int result = -100;
    capture([&] { result = connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs); });
    ASSERT_EQ(result, 0);
  }

  void TearDown() override {
    if (sock != platform::kInvalidSocket)
      closeserver(sock);
    for (const std::string& failure : server.failures())
      ADD_FAILURE() << "server: " << failure;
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
};

const char kAsked[] = "Please input your password.\n";
const char kSuccess[] = "Login Success!\n";
const char kRefused[] = "The server refused the login: wrong account name or password.\n";

struct LoginCase {
  const char* name;
  std::string firstreply;
  bool asks;  // the bridge must ask for the password
  std::string password;
  std::string secondreply;
  LoginResult result;
  std::string printed;  // after "Login NNGS\n" and the password request
  std::string notice = "";  // on standard error
};

const char kGuestNotice[] =
    "Logged in as a guest: the server has no account named \"alice\", so the game will be "
    "unrated.  If you meant a registered account, check its name.\n";

TEST(LoginReplies, PromptsMarkersAndRefusals) {
  const LoginCase cases[] = {
      {"first login: Password: at offset 2, #>", nngs::kPasswordPrompt, true, "alicepw",
       nngs::kMotd, kLoginGoOn, kSuccess},
      {"client flag stored: 1 1, then 1 5", nngs::kClientPasswordPrompt, true, "alicepw",
       nngs::kClientMotd, kLoginGoOn, kSuccess},
      {"1 1 far into the reply", std::string(900, '.') + "\r\n1 1\r\n", true, "pw", "#> ",
       kLoginGoOn, kSuccess},
      {"Password: after any two bytes", "ab" "Password: ", true, "pw", "\r\n1 5\r\n",
       kLoginGoOn, kSuccess},
      {"empty password line", nngs::kPasswordPrompt, true, "", nngs::kMotd, kLoginGoOn,
       kSuccess},
      {"both 1 1 and #>: only the second reply counts", "\r\n1 1\r\n#> ", true, "pw",
       "\r\n9 nothing\r\n", kLoginGoOn, ""},
      {"1 5 only after a zero byte", nngs::kPasswordPrompt, true, "pw",
       "\xff\xfc\x01\0\r\n1 5\r\n#> "s, kLoginGoOn, ""},
      {"wrong password", nngs::kPasswordPrompt, true, "bad", nngs::kInvalidPassword,
       kLoginRefused, kRefused},
      {"login prompt again after the password", nngs::kPasswordPrompt, true, "bad",
       "\r\nLogin: ", kLoginRefused, kRefused},
      {"success marker wins over refusal text", nngs::kPasswordPrompt, true, "pw",
       "Invalid password? no.\r\n#> ", kLoginGoOn, kSuccess},
      {"reply to the password without any marker", nngs::kPasswordPrompt, true, "pw",
       "\xff\xfc\x01\r\n", kLoginGoOn, ""},
      {"Password: at offset 0", "Password: ", false, "", "", kLoginGoOn, ""},
      {"Password: at offset 1", "\nPassword: ", false, "", "", kLoginGoOn, ""},
      {"Password: at offset 3", "\r\n Password: ", false, "", "", kLoginGoOn, ""},
      {"Password: at offset 0 with #>", "Password: #> ", false, "", "", kLoginGoOn, kSuccess},
      {"guest: no password, #>", nngs::guestwelcome("alice"), false, "", "", kLoginGoOn,
       kSuccess, kGuestNotice},
      {"login prompt in the first reply (tail of a greeting)", "\r\nLogin: ", false, "", "",
       kLoginGoOn, ""},
      {"Invalid password in the first reply", "\r\nInvalid password!\r\n\r\nLogin: ", false,
       "", "", kLoginRefused, kRefused},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer caseserver;
    caseserver.scriptgreeting().sendafter("alice\n", c.firstreply);
    if (c.asks)
      caseserver.sendafter(c.password + "\n", c.secondreply);
    Socket casesock = platform::kInvalidSocket;
    capture([&] {
      ASSERT_EQ(connectserver("127.0.0.1", caseserver.port(), &casesock, kTestWaitMs), 0);
    });
    LoginResult result = kLoginInterrupted;
    Console console;
    {
      StdinPipe input(c.asks ? c.password + "\n" : "");
      console = capture([&] { result = loginserver(casesock, "alice", kTestWaitMs); });
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console.out, "Login NNGS\n" + std::string(c.asks ? kAsked : "") + c.printed);
    EXPECT_EQ(console.err, c.notice);
    sendline(casesock, "fence");
    EXPECT_TRUE(caseserver.waitreceived("fence\n", kTestWaitMs));
    EXPECT_EQ(caseserver.received(),
              "alice\n" + (c.asks ? c.password + "\n" : std::string()) + "fence\n");
    EXPECT_TRUE(caseserver.failures().empty());
    closeserver(casesock);
  }
}

// A password given ahead answers the server's prompt without the
// console's; the details tell whether the server asked, and whether it
// took the account as a guest's, even when its welcome is too long for
// the reply buffer and comes in pieces.
TEST(LoginReplies, GivenPasswordAndGuestDetails) {
  const std::string longguest =
      nngs::guestwelcome("alice").substr(0, 200) + std::string(3000, '.') + "\r\n#> ";
  const struct {
    const char* name;
    std::string firstreply;
    bool asks;
    std::string printed;
    bool guest;
  } cases[] = {
      {"registered", nngs::kPasswordPrompt, true, kSuccess, false},
      {"guest, long welcome", longguest, false, kSuccess, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    size_t cut = c.firstreply.size() > 900 ? 900 : c.firstreply.size() / 2;
    server.scriptgreeting().expect("alice\n").send(c.firstreply.substr(0, cut)).pause(30).send(
        c.firstreply.substr(cut));
    if (c.asks)
      server.sendafter("secret\n", nngs::kMotd);
    Socket sock = platform::kInvalidSocket;
    capture([&] {
      ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), kConnected);
    });
    LoginDetails details;
    details.password = "secret";
    LoginResult result = kLoginInterrupted;
    Console console;
    {
      StdinPipe input("");  // nothing is read from the console
      console = capture([&] { result = loginserver(sock, "alice", kTestWaitMs, &details); });
    }
    EXPECT_EQ(result, kLoginGoOn);
    EXPECT_EQ(console.out, "Login NNGS\n" + c.printed);
    EXPECT_EQ(c.asks, details.askedpassword);
    EXPECT_EQ(c.guest, details.guest);
    EXPECT_EQ(console.err, c.guest ? kGuestNotice : "");
    EXPECT_TRUE(server.waitdone(kTestWaitMs));
    EXPECT_TRUE(server.failures().empty());
    closeserver(sock);
  }
}

// Answers cut by TCP anywhere: the marker is found once its rest has come.
TEST(LoginReplies, MarkersCutInTwoAreFoundWhole) {
  struct Case {
    const char* name;
    std::string firstreply;
    std::string secondreply;
  } cases[] = {
      {"first login", nngs::kPasswordPrompt, nngs::kMotd},
      {"client flag stored", nngs::kClientPasswordPrompt, nngs::kClientMotd},
  };
  for (const Case& c : cases) {
    for (size_t cut = 1; cut < c.firstreply.size(); cut += 2) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      // The second answer is cut just before its success marker.
      size_t marker = c.secondreply.rfind(c.secondreply.find("#>") != std::string::npos
                                              ? "#>" : "\n1 5");
      ScriptedServer server;
      server.scriptgreeting()
          .expect("alice\n")
          .send(c.firstreply.substr(0, cut))
          .pause(30)
          .send(c.firstreply.substr(cut))
          .expect("pw\n")
          .send(c.secondreply.substr(0, marker + 1))
          .pause(30)
          .send(c.secondreply.substr(marker + 1));
      Socket sock = platform::kInvalidSocket;
      capture([&] {
        ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), kConnected);
      });
      LoginResult result = kLoginInterrupted;
      Console console;
      {
        StdinPipe input("pw\n");
        console = capture([&] { result = loginserver(sock, "alice", kTestWaitMs); });
      }
      EXPECT_EQ(result, kLoginGoOn);
      EXPECT_EQ(console.out, std::string("Login NNGS\n") + kAsked + kSuccess);
      EXPECT_TRUE(server.waitdone(kTestWaitMs));
      EXPECT_TRUE(server.failures().empty());
      closeserver(sock);
    }
  }
}

// A greeting longer than one receive, cut by TCP: all of it is read before
// the login, so that the password prompt is the start of the first answer.
TEST(LoginSession, LongGreetingDoesNotHideThePasswordPrompt) {
  std::string greeting = std::string(1500, '=') + "\r\n" + nngs::kGreeting;
  ScriptedServer server;
  server.send(greeting.substr(0, 1100))
      .pause(30)
      .send(greeting.substr(1100))
      .sendafter("alice\n", nngs::kPasswordPrompt)
      .sendafter("alicepw\n", nngs::kMotd);
  Socket sock = platform::kInvalidSocket;
  LoginResult result = kLoginInterrupted;
  Console console;
  {
    StdinPipe input("alicepw\n");
    console = capture([&] {
      ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), kConnected);
      result = loginserver(sock, "alice", kTestWaitMs);
    });
  }
  EXPECT_EQ(result, kLoginGoOn);
  EXPECT_EQ(console.out, std::string("Initializing SOCKET...OK\nLogin NNGS\n") + kAsked +
                             kSuccess);
  EXPECT_TRUE(server.waitdone(kTestWaitMs));
  EXPECT_TRUE(server.failures().empty());
  closeserver(sock);
}

TEST_F(LoginTest, LongPasswordIsCutToOneLineWithANotice) {
  server.sendafter("alice\n", nngs::kPasswordPrompt)
      .sendafter(std::string(254, 'p') + "\n", nngs::kInvalidPassword);
  LoginResult result = kLoginGoOn;
  Console console;
  {
    StdinPipe input(std::string(300, 'p') + "\n");
    console = capture([&] { result = loginserver(sock, "alice", kTestWaitMs); });
  }
  EXPECT_EQ(result, kLoginRefused);
  EXPECT_NE(console.out.find("300 characters"), std::string::npos) << console.out;
  EXPECT_EQ(sentbeforefence(), "alice\n" + std::string(254, 'p') + "\n");
}

TEST_F(LoginTest, LongAccountIsNotSent) {
  LoginResult result = kLoginGoOn;
  Console console =
      capture([&] { result = loginserver(sock, std::string(300, 'a').c_str(), kTestWaitMs); });
  EXPECT_EQ(result, kLoginRefused);
  EXPECT_EQ(console.out, "Login NNGS\n");
  EXPECT_NE(console.err.find("300 characters"), std::string::npos) << console.err;
  EXPECT_EQ(sentbeforefence(), "");
}

TEST_F(LoginTest, SettingLinesAlternateWithOneReplyEach) {
  for (int i = 0; i < 5; ++i) {
    // The bridge must wait for the reply before its next line.
    server.expect(nngs::kSettingLines[i]).expectquiet(100).send(nngs::kSettingReplies[i]);
  }
  server.sendafter("fence\n", "after the settings\r\n");
  LoginResult result = kLoginInterrupted;
  Console console = capture([&] { result = setclientmode(sock, kTestWaitMs); });
  EXPECT_EQ(result, kLoginGoOn);
  EXPECT_EQ(console.out, "");
  // Exactly the fifth answer was read after the fifth line: the next piece
  // is ours.
  sendline(sock, "fence");
  char buffer[kReceiveBufferSize];
  ASSERT_EQ(awaitserver(sock, kTestWaitMs), platform::kWaitReady);
  receivetext(sock, buffer);
  EXPECT_STREQ(buffer, "after the settings\r\n");
}

// A connection that the server closes during the login or the settings
// is lost, and said so; one that it closes after refusing is refused.
TEST(LoginSession, ClosedConnectionIsLost) {
  struct Case {
    const char* name;
    bool duringsettings;
    std::string reply;  // sent before the close
    LoginResult result;
    std::string printed;
  } cases[] = {
      {"after the account", false, "", kLoginLost,
       "Login NNGS\nThe connection to the server was lost during the login.\n"},
      {"after a refusal", false, "\r\nInvalid password!\r\n", kLoginRefused,
       "Login NNGS\nThe server refused the login: wrong account name or password.\n"},
      {"during the settings", true, "", kLoginLost,
       "The connection to the server was lost during the login.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.scriptgreeting();
    if (c.duringsettings)
      server.expect(nngs::kSettingLines[0]);
    else
      server.expect("alice\n");
    server.send(c.reply).close();
    Socket sock = platform::kInvalidSocket;
    capture([&] {
      ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), kConnected);
    });
    LoginResult result = kLoginGoOn;
    Console console = capture([&] {
      result = c.duringsettings ? setclientmode(sock, kTestWaitMs)
                                : loginserver(sock, "alice", kTestWaitMs);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console.out, c.printed);
    closeserver(sock);
  }
}

TEST_F(LoginTest, SilentServerIsBoundedWithANotice) {
  enum Where { kAfterAccount, kAfterPassword, kAfterSettingLine };
  struct Case {
    const char* name;
    Where where;
  } cases[] = {
      {"after the account", kAfterAccount},
      {"after the password", kAfterPassword},
      {"after a setting line", kAfterSettingLine},
  };
  const char kNotice[] = "The server did not answer within 200 milliseconds.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer caseserver;
    caseserver.scriptgreeting();
    Socket casesock = platform::kInvalidSocket;
    capture([&] {
      ASSERT_EQ(connectserver("127.0.0.1", caseserver.port(), &casesock, kTestWaitMs), 0);
    });
    // The answer that does come is waiting before it is asked for, so
    // that only the silence is waited for.
    if (c.where == kAfterPassword) {
      caseserver.send(nngs::kPasswordPrompt);
      ASSERT_TRUE(waitwaiting(casesock));
    }
    caseserver.silent();
    LoginResult result = kLoginGoOn;
    Console console;
    {
      StdinPipe input(c.where == kAfterPassword ? "pw\n" : "");
      console = capture([&] {
        result = c.where == kAfterSettingLine ? setclientmode(casesock, 200)
                                              : loginserver(casesock, "alice", 200);
      });
    }
    EXPECT_EQ(result, kLoginSilent);
    std::string notice = console.out.substr(console.out.size() - strlen(kNotice));
    EXPECT_EQ(notice, kNotice);
    closeserver(casesock);
  }
}

TEST(LoginDeathTest, EndOfConsoleInputAtThePasswordPrompt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The console remembers the end of its input, so this runs in a process
  // of its own.
  EXPECT_EXIT(
      {
        bool ok;
        {
          ScriptedServer server;
          server.scriptgreeting().sendafter("alice\n", nngs::kPasswordPrompt);
          Socket sock = platform::kInvalidSocket;
          ok = connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs) == 0;
          StdinPipe input("", true);
          ok = ok && loginserver(sock, "alice", kTestWaitMs) == kLoginNoInput;
          sendline(sock, "fence");
          ok = ok && server.waitreceived("fence\n", kTestWaitMs) &&
               server.received() == "alice\nfence\n";
          closeserver(sock);
        }
        _exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(LoginDeathTest, StopSignalEndsTheReplyWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::installstophandlers();
        LoginResult result = kLoginGoOn;
        {
          ScriptedServer server;
          server.scriptgreeting().silent();
          Socket sock = platform::kInvalidSocket;
          if (connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs) != 0)
            _exit(2);
          pthread_t bridge = pthread_self();
          std::thread interrupter([&] {
            server.waitreceived("alice\n", kTestWaitMs);
            pthread_kill(bridge, SIGINT);
          });
          result = loginserver(sock, "alice", 60000);
          interrupter.join();
          closeserver(sock);
        }
        _exit(result == kLoginInterrupted ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(LoginSession, WholeExchangeWithRealServerText) {
  struct Case {
    const char* name;
    bool clientflagstored;
  } cases[] = {{"first login", false}, {"client flag stored", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.scriptgreeting().scriptlogin("alice", "alicepw", c.clientflagstored).scriptsettings();
    Socket sock = platform::kInvalidSocket;
    LoginResult login = kLoginInterrupted, settings = kLoginInterrupted;
    Console console;
    {
      StdinPipe input("alicepw\n");
      console = capture([&] {
        ASSERT_EQ(connectserver("127.0.0.1", server.port(), &sock, kTestWaitMs), 0);
        login = loginserver(sock, "alice", kTestWaitMs);
        settings = setclientmode(sock, kTestWaitMs);
      });
    }
    EXPECT_EQ(login, kLoginGoOn);
    EXPECT_EQ(settings, kLoginGoOn);
    EXPECT_EQ(console.out,
              "Initializing SOCKET...OK\nLogin NNGS\nPlease input your password.\n"
              "Login Success!\n");
    ASSERT_TRUE(server.waitdone(kTestWaitMs));
    EXPECT_TRUE(server.failures().empty());
    std::string expected = "alice\nalicepw\n";
    for (const char* line : nngs::kSettingLines)
      expected += line;
    EXPECT_EQ(server.received(), expected);
    closeserver(sock);
  }
}

}  // namespace
