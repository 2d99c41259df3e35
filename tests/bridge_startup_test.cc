// The bridge as a whole program, from the banner up to the connection:
// the dialog, the link library's start-up and every early end of a run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/dialog_texts.h"

namespace {

class BridgeStartup : public testing::Test {
 protected:
  BridgeProcess::Options options(std::vector<std::string> env = {}) {
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder_.file("calls")};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return o;
  }
  std::string calls() { return readfile(folder_.file("calls")); }

  // The bridge on a pseudo-terminal in the requesting style, once it
  // checks the keyboard while the program's first move is awaited; null
  // when it does not get there.
  std::unique_ptr<BridgeProcess> startonterminal() {
    BridgeProcess::Options o = options({"FAKE_VRDCOM_LOG_MODES=1"});
    o.terminal = true;
    std::unique_ptr<BridgeProcess> bridge(new BridgeProcess(o));
    bridge->type("h\n\nalice\n1\nrival\n\n\n1\n1\n");
    if (!bridge->waitforoutput("start communication!\r\n"))
      return nullptr;
    bridge->type("\n");  // the hand-shake
    if (!bridge->waitforkeymode())
      return nullptr;
    return bridge;
  }

  TempFolder folder_;
};

// A server name that does not resolve ends the run at the connection, after
// the whole dialog of match style 2.
TEST_F(BridgeStartup, DialogOfTheWaitingStyleUpToTheConnection) {
  BridgeProcess bridge(options());
  bridge.type("nosuchhost.invalid\n\nalice\n2\n3\n\n");
  EXPECT_EQ(exitstatus(-3), bridge.waitexit());
  EXPECT_EQ(std::string(kServerPrompts) + kStylePrompts + kComPrompts + kStartWhite +
                kGameStarts + "Initializing SOCKET...",
            bridge.output());
  EXPECT_EQ(0u, bridge.errors().find("can't find nosuchhost.invalid: ")) << bridge.errors();
  EXPECT_EQ("initcom 3\nnewgame 1\n", calls());
}

// Style 1: the request line is confirmed, and the program's first move is
// taken and echoed before the server is contacted.
TEST_F(BridgeStartup, DialogOfTheRequestingStyleAndTheFirstMove) {
  BridgeProcess bridge(options({"FAKE_VRDCOM_MOVES=3,4"}));
  bridge.type("nosuchhost.invalid\n\nalice\n1\nrival\n\n\n2\n1\nrival\n60\n10\n1\n1\n\n");
  EXPECT_EQ(exitstatus(-3), bridge.waitexit());
  EXPECT_EQ(std::string(kServerPrompts) +
                kStylePrompts + kRequestPrompts +
                "your match request is [match rival B 19 40 0]. Is it OK?\n1: OK 2: NO\n" +
                kStylePrompts + kRequestPrompts +
                "your match request is [match rival B 19 60 10]. Is it OK?\n1: OK 2: NO\n" +
                kComPrompts + kStartBlack + kGameStarts + " x,y = 3 4\n\nInitializing SOCKET...",
            bridge.output());
  EXPECT_EQ("initcom 1\nnewgame 2\nreceivexy 3 4\n", calls());
}

// Only exactly "1" chooses the requesting style; only "1" confirms.
TEST_F(BridgeStartup, StyleAndConfirmationAnswers) {
  struct Case {
    const char* answers;  // from the style answer to the COM port number
    const char* dialog;   // what the dialog shows after the style prompt
  };
  const std::string confirm = "your match request is [match  B 19 40 0]. Is it OK?\n1: OK 2: NO\n";
  const std::string confirmok = "your match request is [match x B 19     ]. Is it OK?\n1: OK 2: NO\n";
  const Case cases[] = {
      {"\n", ""},
      {"2\n", ""},
      {"1 \n", ""},
      {"01\n", ""},
      {"1\n\n\n\nok\n2\n", nullptr},  // empty name, defaults, "ok" shows all again
      {"1\nx\n \n  \n1\n", nullptr},  // blanks are kept as typed
  };
  for (const Case& c : cases) {
    TempFolder folder;
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_INITCOM=0"};
    BridgeProcess bridge(o);
    bridge.type(std::string("h\n\nalice\n") + c.answers + "5\n");
    EXPECT_EQ(exitstatus(-1), bridge.waitexit()) << c.answers;
    std::string expected = std::string(kServerPrompts) + kStylePrompts;
    if (c.dialog != nullptr)
      expected += c.dialog;
    else if (std::string(c.answers).find("ok") != std::string::npos)
      expected += kRequestPrompts + confirm + kStylePrompts;
    else
      expected += kRequestPrompts + confirmok;
    expected += std::string(kComPrompts) + "Initializing com port....initcom error\n";
    EXPECT_EQ(expected, bridge.output()) << c.answers;
  }
}

// The COM port number: a decimal integer after any white space and empty
// lines; anything else gives 0.  The rest of its line is dropped, so the
// hand-shake still waits for its own Enter.
TEST_F(BridgeStartup, ComPortNumbers) {
  const struct { const char* typed; const char* call; } cases[] = {
      {"3\n", "initcom 3\n"},       {"COM3\n", "initcom 0\n"},
      {"\n\n  7 and more\n", "initcom 7\n"}, {"-2\n", "initcom -2\n"},
      {"+12x\n", "initcom 12\n"},   {"99999999999\n", "initcom 2147483647\n"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_INITCOM=0",
             "FAKE_VRDCOM_LOG=" + folder.file("calls")};
    BridgeProcess bridge(o);
    bridge.type(std::string("h\n\nalice\n2\n") + c.typed);
    EXPECT_EQ(exitstatus(-1), bridge.waitexit()) << c.typed;
    EXPECT_EQ(c.call, readfile(folder.file("calls"))) << c.typed;
  }
}

TEST_F(BridgeStartup, HandshakeWaitsForItsOwnEnter) {
  BridgeProcess bridge(options());
  bridge.type("h\n\nalice\n2\n3\n");
  ASSERT_TRUE(bridge.waitforoutput("please hit Enter key!\n"));
  usleep(300 * 1000);
  EXPECT_EQ("initcom 3\n", calls());
  EXPECT_TRUE(bridge.running());
  bridge.type("\n");
  ASSERT_TRUE(bridge.waitforoutput(kGameStarts));
  EXPECT_EQ("initcom 3\nnewgame 1\n", calls());
}

TEST_F(BridgeStartup, LinkLibraryFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* ending;  // how the output ends
    const char* calls;
  };
  const Case cases[] = {
      {"initcom fails", {"FAKE_VRDCOM_INITCOM=0"}, "Initializing com port....initcom error\n",
       "initcom 1\n"},
      {"newgame times out", {"FAKE_VRDCOM_NEWGAME=0"},
       "please hit Enter key!\nnewgame timeout\n", "initcom 1\nnewgame 1\nclosecom\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    BridgeProcess::Options o = options(c.env);
    o.env.push_back("FAKE_VRDCOM_LOG=" + folder.file("calls"));
    BridgeProcess bridge(o);
    bridge.type("h\n\nalice\n2\n1\n\n");
    EXPECT_EQ(exitstatus(-1), bridge.waitexit()) << c.name;
    std::string out = bridge.output();
    std::string ending = c.ending;
    ASSERT_GE(out.size(), ending.size()) << c.name;
    EXPECT_EQ(ending, out.substr(out.size() - ending.size())) << c.name;
    EXPECT_EQ(c.calls, readfile(folder.file("calls"))) << c.name;
  }
}

TEST_F(BridgeStartup, LibraryWithoutNewgameEndsSilentlyBeforeTheComPort) {
  BridgeProcess::Options o;
  o.env = {"LD_LIBRARY_PATH=" + fakelinknonewgamefolder()};
  BridgeProcess bridge(o);
  bridge.type("h\n\nalice\n2\n");
  EXPECT_EQ(exitstatus(-1), bridge.waitexit());
  EXPECT_EQ(std::string(kServerPrompts) + kStylePrompts, bridge.output());
  EXPECT_EQ("", bridge.errors());
}

// Without LD_LIBRARY_PATH and with no library beside the executable.
TEST_F(BridgeStartup, NoLinkLibraryAtAll) {
  std::string copy = folder_.file("nngs-bridge");
  ASSERT_EQ(0, system(("cp '" + bridgebinary() + "' '" + copy + "'").c_str()));
  BridgeProcess::Options o;
  o.binary = copy;
  o.env = {"LD_LIBRARY_PATH="};
  BridgeProcess bridge(o);
  bridge.type("h\n\nalice\n2\n");
  EXPECT_EQ(exitstatus(-1), bridge.waitexit());
  EXPECT_EQ(std::string(kServerPrompts) + kStylePrompts + "not able to use DLL.\n",
            bridge.output());
  EXPECT_NE(std::string::npos, bridge.errors().find("libvrdcom.so")) << bridge.errors();
}

// The real link library is found beside the executable when the system's
// search finds none.
TEST_F(BridgeStartup, LinkLibraryBesideTheExecutable) {
  BridgeProcess::Options o;
  o.env = {"LD_LIBRARY_PATH=", "VRDCOM_COM9=" + folder_.file("nosuchdevice")};
  BridgeProcess bridge(o);
  bridge.type("h\n\nalice\n2\n9\n");
  EXPECT_EQ(exitstatus(-1), bridge.waitexit());
  EXPECT_TRUE(bridge.waitforoutput("Initializing com port....initcom error\n", 0))
      << bridge.output();
}

// Escape while the first move is awaited ends the run at once with 0; the
// COM port is left to the end of the process.
TEST_F(BridgeStartup, EscapeWhileTheFirstMoveIsAwaited) {
  BridgeProcess bridge(options());
  bridge.type("h\n\nalice\n1\nrival\n\n\n1\n1\n\n");
  ASSERT_TRUE(bridge.waitforoutput(kGameStarts));
  bridge.type("\x1b");
  EXPECT_EQ(exitstatus(0), bridge.waitexit());
  EXPECT_TRUE(bridge.waitforoutput(std::string(kGameStarts) + "game end\n", 0));
  EXPECT_EQ("initcom 1\nnewgame 2\n", calls());
}

// When the console input ends at a prompt, the run ends with -6 and
// releases what it holds; it never loops or hangs.
TEST_F(BridgeStartup, ConsoleInputEndingAtEachPrompt) {
  const struct { const char* typed; const char* calls; } cases[] = {
      {"", ""},
      {"h\n", ""},
      {"h\n\nalice\n", ""},                 // at the style question
      {"h\n\nalice\n1\nrival\n\n", ""},     // inside the request dialog
      {"h\n\nalice\n1\nrival\n\n\n2\n", ""}, // after "NO", the dialog again
      {"h\n\nalice\n2\n", ""},              // at the COM port number
      {"h\n\nalice\n2\n\n\n", ""},          // empty lines before the number
      {"h\n\nalice\n2\n4\n", "initcom 4\nclosecom\n"},  // at the hand-shake
  };
  for (const auto& c : cases) {
    TempFolder folder;
    BridgeProcess::Options o = options();
    o.env.push_back("FAKE_VRDCOM_LOG=" + folder.file("calls"));
    BridgeProcess bridge(o);
    bridge.type(c.typed);
    bridge.endinput();
    EXPECT_EQ(exitstatus(-6), bridge.waitexit()) << c.typed;
    EXPECT_TRUE(bridge.waitforoutput("The console input has ended; the bridge stops.\n", 0))
        << c.typed;
    EXPECT_EQ(c.calls, readfile(folder.file("calls"))) << c.typed;
  }
}

// Ctrl-C or SIGTERM at a prompt or in a wait: an orderly end, with what is
// open released and the signal in the exit code.
TEST_F(BridgeStartup, StopSignals) {
  const struct {
    const char* typed;
    const char* waitfor;
    int signal;
    const char* calls;
  } cases[] = {
      {"", "Server Name ---", SIGINT, ""},
      {"h\n\nalice\n2\n2\n", "please hit Enter key!\n", SIGTERM, "initcom 2\nclosecom\n"},
      {"h\n\nalice\n1\nx\n\n\n1\n2\n\n", kGameStarts, SIGINT,
       "initcom 2\nnewgame 2\nclosecom\n"},  // while the first move is awaited
  };
  for (const auto& c : cases) {
    TempFolder folder;
    BridgeProcess::Options o = options();
    o.env.push_back("FAKE_VRDCOM_LOG=" + folder.file("calls"));
    BridgeProcess bridge(o);
    bridge.type(c.typed);
    ASSERT_TRUE(bridge.waitforoutput(c.waitfor)) << bridge.output();
    bridge.sendsignal(c.signal);
    EXPECT_EQ(128 + c.signal, bridge.waitexit()) << c.typed;
    std::string name = c.signal == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM";
    EXPECT_TRUE(bridge.waitforoutput("Stopped by " + name + "; the bridge shuts down.\n", 0));
    EXPECT_EQ(c.calls, readfile(folder.file("calls"))) << c.typed;
  }
}

// On a terminal the keyboard check reads keys without echo, and the
// terminal is back in its line mode when the run ends.
TEST_F(BridgeStartup, KeysOnATerminal) {
  std::unique_ptr<BridgeProcess> started = startonterminal();
  ASSERT_TRUE(started);
  BridgeProcess& bridge = *started;
  bridge.type("xyz");
  usleep(200 * 1000);
  bridge.sendsignal(SIGTERM);
  EXPECT_EQ(128 + SIGTERM, bridge.waitexit());
  std::string out = bridge.output();
  std::string after = out.substr(out.find("program starts!"));
  EXPECT_EQ(std::string::npos, after.find("xyz")) << after;
  EXPECT_EQ("initcom 1\nnewgame 2\nclosecom echo=1 icanon=1\n", calls());
}

TEST_F(BridgeStartup, EscapeOnATerminal) {
  std::unique_ptr<BridgeProcess> started = startonterminal();
  ASSERT_TRUE(started);
  BridgeProcess& bridge = *started;
  bridge.type("\x1b");
  EXPECT_EQ(exitstatus(0), bridge.waitexit());
  EXPECT_TRUE(bridge.waitforoutput("program starts!\r\ngame end\r\n", 0)) << bridge.output();
}

}  // namespace
