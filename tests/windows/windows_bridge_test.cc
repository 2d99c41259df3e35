// The Windows build as a whole program, run from Linux under Wine: the
// bridge's start-up failures, a game in each style against the scripted
// server on 127.0.0.1, and Ctrl-C.  The bridge runs from a folder of its
// own, beside the vrdcom.dll that a case puts there (the Windows build of
// the test double, one of the other bitness, or none), as a Windows user
// would run it.
//
// Set by the Windows build's CTest (tests/windows/CMakeLists.txt):
//   WINDOWS_BUILD        that build's folder (nngs-bridge.exe, the DLLs)
//   WINDOWS_BITS         its bitness, 64 or 32
//   WINDOWS_OTHER_BUILD  the build of the other bitness, for its DLL
//   WINE                 the wine command (default /usr/bin/wine)
// with a Wine prefix that is set up and running (scripts/wine-env.sh).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/scripted_server.h"

namespace {

std::string environment(const char* name, const std::string& fallback = "") {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

// Windows ends its console lines in CR LF; the checks compare the text.
std::string unixlines(std::string text) {
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
    text.erase(at, 1);
  return text;
}

bool copyfile(const std::string& from, const std::string& to) {
  std::string command = "cp '" + from + "' '" + to + "'";
  return system(command.c_str()) == 0;
}

enum Dll { kNoDll, kFakeDll, kOtherBitnessDll };

class WindowsBridge : public testing::Test {
 protected:
  void SetUp() override {
    build_ = environment("WINDOWS_BUILD");
    ASSERT_FALSE(build_.empty()) << "WINDOWS_BUILD names no Windows build";
    bits_ = environment("WINDOWS_BITS", "64");
  }

  // Starts nngs-bridge.exe under Wine in its own folder with `dll` beside
  // it, and types `answers`.
  void startbridge(Dll dll, const std::string& answers, std::vector<std::string> env = {}) {
    ASSERT_TRUE(copyfile(build_ + "/nngs-bridge.exe", folder_->file("nngs-bridge.exe")));
    if (dll == kFakeDll) {
      ASSERT_TRUE(copyfile(build_ + "/tests/fakelink/vrdcom.dll", folder_->file("vrdcom.dll")));
    } else if (dll == kOtherBitnessDll) {
      std::string other = environment("WINDOWS_OTHER_BUILD");
      ASSERT_FALSE(other.empty()) << "WINDOWS_OTHER_BUILD names no build of the other bitness";
      ASSERT_TRUE(copyfile(other + "/tests/fakelink/vrdcom.dll", folder_->file("vrdcom.dll")));
    }
    BridgeProcess::Options o;
    o.binary = environment("WINE", "/usr/bin/wine");
    o.args = {folder_->file("nngs-bridge.exe")};
    o.launcherargs = 1;
    o.folder = folder_->path();
    o.env = {"FAKE_VRDCOM_LOG=" + folder_->file("calls")};
    o.env.insert(o.env.end(), env.begin(), env.end());
    bridge_.reset(new BridgeProcess(o));
    bridge_->type(answers);
  }
  std::string calls() { return readfile(folder_->file("calls")); }
  std::string out() { return unixlines(bridge_->output()); }
  std::string err() { return unixlines(bridge_->errors()); }
  std::string answers(const std::string& server, int port, const std::string& style) {
    std::string text = server + "\n" + std::to_string(port) + "\nalice\n";
    text += style == "1" ? "1\nbob\n\n\n1\n" : "2\n";
    return text + "1\n\nalicepw\n";
  }
  void expectscriptran(ScriptedServer& server) {
    EXPECT_TRUE(server.waitdone(30000));
    for (const std::string& failure : server.failures())
      ADD_FAILURE() << failure;
  }

  std::string build_, bits_;
  std::unique_ptr<TempFolder> folder_ = std::make_unique<TempFolder>();
  std::unique_ptr<BridgeProcess> bridge_;
};

// Every early end of a run, with the exit code as the shell sees it and
// the reason in words.
TEST_F(WindowsBridge, StartupFailures) {
  RefusingPort refusing;
  std::string otherbits = bits_ == "64" ? "32" : "64";
  struct Case {
    const char* what;
    Dll dll;
    std::string server;
    int port;
    int code;
    std::string out;   // the end of standard output
    std::vector<std::string> err;  // texts on standard error
  } cases[] = {
      {"no DLL", kNoDll, "127.0.0.1", 9696, -1, "not able to use DLL.\n",
       {"vrdcom: vrdcom.dll was not found", "(error 126)"}},
      {"a DLL of the other bitness", kOtherBitnessDll, "127.0.0.1", 9696, -1,
       "not able to use DLL.\n",
       {"error 193", "This nngs-bridge.exe is " + bits_ + "-bit: use the " + otherbits +
                         "-bit nngs-bridge.exe with a " + otherbits + "-bit vrdcom.dll"}},
      {"a name that does not resolve", kFakeDll, "no.such.host.invalid", 9696, -3,
       "Initializing SOCKET...", {"can't find no.such.host.invalid: "}},
      {"nothing listening", kFakeDll, "127.0.0.1", refusing.port(), -4,
       "Initializing SOCKET...",
       {"fail to connect to server socket: 127.0.0.1 port " + std::to_string(refusing.port()) +
            ": ",
        "(error 10061)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bridge_.reset();
    folder_ = std::make_unique<TempFolder>();
    startbridge(c.dll, answers(c.server, c.port, "2"));
    EXPECT_EQ(exitstatus(c.code), bridge_->waitexit(60000)) << out() << err();
    std::string printed = out();
    ASSERT_GE(printed.size(), c.out.size()) << printed;
    EXPECT_EQ(c.out, printed.substr(printed.size() - c.out.size())) << printed;
    for (const std::string& text : c.err)
      EXPECT_NE(std::string::npos, err().find(text)) << err();
    EXPECT_EQ(std::string::npos, err().find("wine: Unhandled")) << err();
  }
}

// Style 1: the program plays Black and the bridge sends the request.
TEST_F(WindowsBridge, RequestingStyleGame) {
  ScriptedServer server;
  server.scriptsession("alice", "alicepw")
      .sendafter("match bob B 19 40 0\n",
                 "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n"
                 "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n"
                 "9 Creating match [1] with bob.\r\n1 5\r\n"
                 "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n"
                 "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n\r\n1 6\r\n")
      .expect("D4\n")
      .send("15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   0(B): D4\r\n\r\n1 6\r\n")
      .send("15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n15   1(W): Q16\r\n\r\n1 6\r\n")
      .expect("C3\n")
      // The result ends the run by itself.
      .send("9 bob has resigned the game.\r\n9 {Game 1: bob vs alice : White resigns.}\r\n"
            "1 6\r\n");
  startbridge(kFakeDll, answers("127.0.0.1", server.port(), "1"),
              {"FAKE_VRDCOM_MOVES=4,16 3,17"});
  EXPECT_EQ(0, bridge_->waitexit(60000)) << out() << err();
  expectscriptran(server);
  EXPECT_NE(std::string::npos, out().find(" x,y = 4 16\n\n"
                                          "Initializing SOCKET...OK\n")) << out();
  EXPECT_NE(std::string::npos,
            out().find("Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2400\n"
                       "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2399\n"))
      << out();
  EXPECT_EQ("initcom 1\nnewgame 2\nreceivexy 4 16\nsendxy 16 4\nreceivexy 3 17\nclosecom\n",
            calls());
  EXPECT_NE(std::string::npos, err().find("Result: Black (alice) wins by resignation.")) << err();
}

// Style 2: the program plays White and accepts the opponent's request.
TEST_F(WindowsBridge, WaitingStyleGame) {
  ScriptedServer server;
  server.scriptsession("alice", "alicepw")
      .pause(100)
      .send("9 Match [19x19] in 40 minutes requested with bob as Black.\r\n"
            "9 Use <match bob W 19 40 0> or <decline bob> to respond.\r\n1 5\r\n")
      .expect("match bob W 19 40 0\n")
      .send("9 Match [2] with bob in 40 accepted.\r\n1 5\r\n"
            "9 Creating match [2] with bob.\r\n1 5\r\n"
            "15 Game 2 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n"
            "15 Game 2 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n\r\n1 6\r\n")
      .send("15 Game 2 I: alice (0 2400 -1) vs bob (0 2398 -1)\r\n15   0(B): Q16\r\n\r\n1 6\r\n")
      .expect("D4\n")
      .send("15 Game 2 I: alice (0 2397 -1) vs bob (0 2398 -1)\r\n15   1(W): D4\r\n\r\n1 6\r\n")
      .send("15 Game 2 I: alice (0 2397 -1) vs bob (0 2390 -1)\r\n15   2(B): Pass\r\n\r\n1 6\r\n")
      .expect("Pass\n")
      // The result ends the run by itself.
      .send("9 bob has resigned the game.\r\n9 {Game 2: alice vs bob : Black resigns.}\r\n"
            "1 6\r\n");
  startbridge(kFakeDll, answers("127.0.0.1", server.port(), "2"),
              {"FAKE_VRDCOM_MOVES=4,16 0,0"});
  EXPECT_EQ(0, bridge_->waitexit(60000)) << out() << err();
  expectscriptran(server);
  EXPECT_NE(std::string::npos,
            out().find("Waiting match request\n"
                       "alice vs bob Game Start!\n"
                       "Program <--- NNGS: Q16  Time for Black: 2398  Time for White: 2400\n"
                       "Program ---> NNGS: D4  Time for Black: 2398  Time for White: 2397\n"
                       "Program <--- NNGS: Pass  Time for Black: 2390  Time for White: 2397\n"))
      << out();
  EXPECT_EQ("initcom 1\nnewgame 1\nsendxy 16 4\nreceivexy 4 16\nsendxy 0 0\nreceivexy 0 0\n"
            "closecom\n",
            calls());
  EXPECT_NE(std::string::npos, err().find("Result: White (alice) wins by resignation.")) << err();
}

// Ctrl-C (a SIGINT to the Wine process reaches the console control
// handler) stops the run in order while the program's first move is
// awaited: the COM port is closed, and the exit code is 128 + SIGINT.
TEST_F(WindowsBridge, CtrlCStopsInOrder) {
  startbridge(kFakeDll, answers("127.0.0.1", 9696, "1"));
  ASSERT_TRUE(bridge_->waitforoutput("Communication with the COM PORT program starts!", 60000))
      << out() << err();
  bridge_->sendsignal(SIGINT);
  EXPECT_EQ(128 + SIGINT, bridge_->waitexit(60000)) << out() << err();
  EXPECT_NE(std::string::npos, out().find("Stopped by Ctrl-C")) << out();
  EXPECT_EQ("initcom 1\nnewgame 2\nclosecom\n", calls());
}

}  // namespace
