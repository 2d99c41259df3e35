// The login as a machine of steps: the server's answers, as a real NNGS
// sends them, go through the reader of its text (cut where TCP may cut
// them) to the login, which says what to send.  No socket is needed.
#include "server/login.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/harness/scripted_server.h"

using namespace std::string_literals;

namespace {

// The other end of the login: what the bridge's relay does with it.
struct Exchange {
  Login login;
  ServerReader reader;
  std::string password;          // what the operator would type
  PasswordRead read = kPasswordGiven;
  std::vector<std::string> sent;  // the lines sent, the password as "(password)"
  int asked = 0;
  size_t room = 0;                // the room given for the password
  LoginStep step = kLoginWait;

  Exchange() { reader.inputprompts(true); }

  static PasswordRead ask(void* context, char* out, size_t size) {
    Exchange* e = static_cast<Exchange*>(context);
    ++e->asked;
    e->room = size;
    snprintf(out, size, "%s", e->password.c_str());
    return e->read;
  }

  void take(LoginStep next) {
    step = next;
    if (step == kLoginSend) {
      reader.discard();
      sent.push_back(login.secret() ? "(password)" : login.line());
    }
  }

  void begin(const char* account = "alice") { take(login.begin(account, &Exchange::ask, this)); }

  // The server's text arrives in `pieces`; the server then pauses.
  void answer(const std::vector<std::string>& pieces) {
    char message[ServerReader::kBlockSize + 1];
    MessageEnd how;
    for (const std::string& piece : pieces) {
      reader.append(piece.data(), piece.size());
      while (reader.next(message, sizeof message, &how))
        take(login.onanswer(message, how));
    }
    if (reader.holdinglines()) {
      reader.release();
      while (reader.next(message, sizeof message, &how))
        take(login.onanswer(message, how));
    }
  }
  void answer(const std::string& text) { answer(std::vector<std::string>{text}); }
};

struct Case {
  const char* name;
  std::string firstreply;
  bool asks;  // the server asks for the password
  std::string secondreply;
  bool refused;
  bool succeeded;  // the server showed its success ("Login Success!")
};

TEST(LoginReplies, PromptsMarkersAndRefusals) {
  const Case cases[] = {
      {"first login: Password: at offset 2, #>", nngs::kPasswordPrompt, true, nngs::kMotd,
       false, true},
      {"client flag stored: 1 1, then 1 5", nngs::kClientPasswordPrompt, true, nngs::kClientMotd,
       false, true},
      {"1 1 far into the reply", std::string(900, '.') + "\r\n1 1\r\n", true, "#> ", false,
       true},
      {"Password: after any two bytes", "ab" "Password: ", true, "\r\n1 5\r\n", false, true},
      {"both 1 1 and #>: only the second reply counts", "\r\n1 1\r\n#> ", true,
       "\r\n9 nothing\r\n", false, false},
      // A zero byte is dropped, never taken for the end of the text.
      {"1 5 after a zero byte", nngs::kPasswordPrompt, true, "\xff\xfc\x01\0\r\n1 5\r\n"s, false,
       true},
      {"wrong password", nngs::kPasswordPrompt, true, nngs::kInvalidPassword, true, false},
      {"login prompt again after the password", nngs::kPasswordPrompt, true, "\r\nLogin: ",
       true, false},
      {"success marker wins over refusal text", nngs::kPasswordPrompt, true,
       "Invalid password? no.\r\n#> ", false, true},
      {"reply to the password without any marker", nngs::kPasswordPrompt, true,
       "\xff\xfc\x01\r\n", false, false},
      {"Password: at offset 0", "Password: ", false, "", false, false},
      {"Password: at offset 1", "\nPassword: ", false, "", false, false},
      {"Password: at offset 3", "\r\n Password: ", false, "", false, false},
      {"Password: at offset 0 with #>", "Password: #> ", false, "", false, true},
      {"guest: no password, #>", nngs::guestwelcome("alice"), false, "", false, true},
      {"login prompt in the first reply (tail of a greeting)", "\r\nLogin: ", false, "", false,
       false},
      {"Invalid password in the first reply", "\r\nInvalid password!\r\n\r\nLogin: ", false, "",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange e;
    e.password = "pw";
    e.begin();
    ASSERT_EQ(kLoginSend, e.step);
    e.answer(c.firstreply);
    EXPECT_EQ(c.asks ? 1 : 0, e.asked);
    if (c.asks) {
      ASSERT_EQ(kLoginSend, e.step);
      e.answer(c.secondreply);
    }
    EXPECT_EQ(c.refused ? kLoginRefused : kLoginSend, e.step);
    EXPECT_EQ(c.succeeded, e.login.succeeded());
    std::vector<std::string> sent = {"alice"};
    if (c.asks)
      sent.push_back("(password)");
    if (!c.refused)
      sent.push_back(kClientModeSettings[0]);
    EXPECT_EQ(sent, e.sent);
  }
}

// Answers cut by TCP anywhere, and stalled there: the marker is found
// once its rest has come, never before.
TEST(LoginReplies, MarkersCutAnywhereAreFoundWhole) {
  const struct {
    const char* name;
    std::string firstreply;
    std::string secondreply;
  } cases[] = {
      {"first login", nngs::kPasswordPrompt, nngs::kMotd},
      {"client flag stored", nngs::kClientPasswordPrompt, nngs::kClientMotd},
  };
  for (const auto& c : cases) {
    for (size_t cut = 1; cut < c.firstreply.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      Exchange e;
      e.password = "pw";
      e.begin();
      e.answer({c.firstreply.substr(0, cut), c.firstreply.substr(cut)});
      ASSERT_EQ(1, e.asked);
      size_t marker = c.secondreply.size() - 3;  // inside "#> " or "1 5\r\n"
      e.answer({c.secondreply.substr(0, marker), c.secondreply.substr(marker)});
      EXPECT_TRUE(e.login.succeeded());
      EXPECT_EQ((std::vector<std::string>{"alice", "(password)", kClientModeSettings[0]}),
                e.sent);
    }
  }
}

// A guest is named as such, even when the server's welcome is longer than
// a block of its text and comes in pieces.
TEST(LoginReplies, GuestWelcomeInPieces) {
  std::string longguest =
      nngs::guestwelcome("alice").substr(0, 200) + std::string(3000, '.') + "\r\n#> ";
  Exchange e;
  e.begin();
  e.answer({longguest.substr(0, 900), longguest.substr(900, 1500), longguest.substr(2400)});
  EXPECT_EQ(0, e.asked);
  EXPECT_TRUE(e.login.guest());
  EXPECT_TRUE(e.login.succeeded());
  EXPECT_EQ(kLoginSend, e.step);

  Exchange registered;
  registered.begin();
  registered.answer(nngs::kPasswordPrompt);
  registered.answer(nngs::kMotd);
  EXPECT_FALSE(registered.login.guest());
  EXPECT_TRUE(registered.login.askedpassword());
}

// The password's line has room for its line feed; a console that ends or
// a stop signal at the prompt ends the login.
TEST(LoginReplies, PasswordSource) {
  const struct {
    PasswordRead read;
    LoginStep step;
  } cases[] = {{kPasswordGiven, kLoginSend},
               {kPasswordNoInput, kLoginNoInput},
               {kPasswordStopped, kLoginStopped}};
  for (const auto& c : cases) {
    Exchange e;
    e.read = c.read;
    e.begin();
    e.answer(nngs::kPasswordPrompt);
    EXPECT_EQ(c.step, e.step);
    EXPECT_EQ(255u, e.room);
  }
  // An account too long for one line is never sent.
  Exchange e;
  e.begin(std::string(300, 'a').c_str());
  EXPECT_EQ(kLoginRefused, e.step);
  EXPECT_TRUE(e.sent.empty());
}

// The five setting lines, each after the whole answer to the one before;
// then the login is done.
TEST(LoginSession, WholeExchangeWithRealServerText) {
  for (bool clientflagstored : {false, true}) {
    SCOPED_TRACE(clientflagstored ? "client flag stored" : "first login");
    Exchange e;
    e.password = "alicepw";
    e.begin();
    e.answer(clientflagstored ? nngs::kClientPasswordPrompt : nngs::kPasswordPrompt);
    e.answer(clientflagstored ? nngs::kClientMotd : nngs::kMotd);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(kLoginSend, e.step) << i;
      ASSERT_EQ(std::string(nngs::kSettingLines[i]), std::string(e.login.line()) + "\n");
      // Half an answer is no answer, however long its rest takes.
      std::string reply = nngs::kSettingReplies[i];
      e.answer({reply.substr(0, 5)});
      EXPECT_EQ(3u + i, e.sent.size());
      e.answer({reply.substr(5)});
    }
    EXPECT_EQ(kLoginDone, e.step);
    EXPECT_TRUE(e.login.succeeded());
    EXPECT_EQ(7u, e.sent.size());
  }
}

}  // namespace
