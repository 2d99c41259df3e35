// The bridge as a whole program driven by its command line and config
// file: runs with no dialog at all, with a config file, with options and
// dialog mixed; every wrong setting refused before the program is touched
// (the test double of the link library logs its calls, so an empty log
// shows that initcom never ran); the guest warning; --help and --version.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/dialog_texts.h"
#include "tests/harness/scripted_server.h"
#include "tests/harness/server_texts.h"

namespace {

const char kBanner[] = "VRD go-communication test\n";
const char kLoggedIn[] = "Initializing SOCKET...OK\nLogin NNGS\nLogin Success!\n";

// Replaces every "{port}" and "{folder}" in `text`.
std::string fill(std::string text, int port, const std::string& folder) {
  for (size_t at; (at = text.find("{port}")) != std::string::npos;)
    text.replace(at, 6, std::to_string(port));
  for (size_t at; (at = text.find("{folder}")) != std::string::npos;)
    text.replace(at, 8, folder);
  return text;
}

void writefile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class BridgeOptions : public testing::Test {
 protected:
  BridgeProcess::Options options(const std::vector<std::string>& args,
                                 std::vector<std::string> env = {}) {
    BridgeProcess::Options o;
    o.args = args;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder_.file("calls"),
             "BRIDGE_TEST_PASSWORD=alicepw"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return o;
  }
  std::string calls() { return readfile(folder_.file("calls")); }

  TempFolder folder_;
};

// Whole runs from settings given ahead, in each way they can be given; the
// console answers only what is missing.  Each run ends when the server
// closes the connection after the match phase.
TEST_F(BridgeOptions, RunsFromOptionsAConfigFileAndTheDialogMixed) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // {port} and {folder} filled in
    const char* config;             // written to {folder}/bridge.conf; null: none
    const char* typed;              // the console's input; it ends after this
    const char* moves;              // the program's moves
    const char* sent;               // what the bridge sends after the settings lines
    std::string output;             // the whole standard output
    const char* calls;
  } cases[] = {
      {"options alone, style 2",
       {"--server", "127.0.0.1", "--port", "{port}", "--account", "alice", "--style", "2",
        "--com-port", "3", "--password-env", "BRIDGE_TEST_PASSWORD", "--ready"},
       nullptr, "", "", "",
       std::string(kBanner) + kStartWhite + kGameStarts + kLoggedIn + "Waiting match request\n",
       "initcom 3\nnewgame 1\nclosecom\n"},
      {"options alone, the opponent implies style 1",
       {"--server", "127.0.0.1", "--port", "{port}", "--account", "alice", "--opponent", "bob",
        "--byoyomi", "5", "--com-port", "1", "--password-env", "BRIDGE_TEST_PASSWORD",
        "--ready"},
       nullptr, "", "4,16", "match bob B 19 40 5\n",
       std::string(kBanner) + kStartBlack + kGameStarts + " x,y = 4 16\n\n" + kLoggedIn +
           "Sending match request\n",
       "initcom 1\nnewgame 2\nreceivexy 4 16\nclosecom\n"},
      {"an INI config file",
       {"--config", "{folder}/bridge.conf"},
       "# the bridge's settings\nserver = 127.0.0.1\nport = {port}\naccount = alice\n"
       "style = 1\nopponent = bob\ntime = 30\ncom-port = 2\n"
       "password-file = {folder}/password\nready = true\n",
       "", "3,17", "match bob B 19 30 0\n",
       std::string(kBanner) + kStartBlack + kGameStarts + " x,y = 3 17\n\n" + kLoggedIn +
           "Sending match request\n",
       "initcom 2\nnewgame 2\nreceivexy 3 17\nclosecom\n"},
      {"a TOML config file, and an option that wins over it",
       {"--config", "{folder}/bridge.conf", "--com-port", "4"},
       "server = \"127.0.0.1\"\nport = {port}\naccount = \"alice\"\nstyle = \"2\"\n"
       "com-port = 9\npassword-env = \"BRIDGE_TEST_PASSWORD\"\nready = true\n",
       "", "", "",
       std::string(kBanner) + kStartWhite + kGameStarts + kLoggedIn + "Waiting match request\n",
       "initcom 4\nnewgame 1\nclosecom\n"},
      // The config file's reader takes a list as several values.
      {"an INI config file with filters of requests",
       {"--config", "{folder}/bridge.conf"},
       "server = 127.0.0.1\nport = {port}\naccount = alice\nstyle = 2\ncom-port = 1\n"
       "password-file = {folder}/password\nready = true\naccept-from = bob,carol\n"
       "accept-time = 10-60\n",
       "", "", "",
       std::string(kBanner) + kStartWhite + kGameStarts + kLoggedIn + "Waiting match request\n",
       "initcom 1\nnewgame 1\nclosecom\n"},
      {"a TOML config file with a list of names",
       {"--config", "{folder}/bridge.conf"},
       "server = \"127.0.0.1\"\nport = {port}\naccount = \"alice\"\nstyle = 2\ncom-port = 1\n"
       "password-file = \"{folder}/password\"\nready = true\n"
       "accept-from = [\"bob\", \"carol\"]\n",
       "", "", "",
       std::string(kBanner) + kStartWhite + kGameStarts + kLoggedIn + "Waiting match request\n",
       "initcom 1\nnewgame 1\nclosecom\n"},
      {"options and dialog mixed: the server ahead, the rest typed",
       {"--server", "127.0.0.1", "--port", "{port}"},
       nullptr, "alice\n1\nbob\n\n\n1\n2\n\nalicepw\n", "4,16", "match bob B 19 40 0\n",
       std::string(kBanner) + "****** NNGS Server Configuration ******\n" +
           "Please input your account of NNGS.\n" + kStylePrompts + kRequestPrompts +
           "your match request is [match bob B 19 40 0]. Is it OK?\n1: OK 2: NO\n" +
           kComPrompts + kStartBlack + kGameStarts + " x,y = 4 16\n\n" +
           "Initializing SOCKET...OK\nLogin NNGS\nPlease input your password.\n"
           "Login Success!\nSending match request\n",
       "initcom 2\nnewgame 2\nreceivexy 4 16\nclosecom\n"},
      {"options and dialog mixed: the style ahead, the request typed",
       {"--server", "127.0.0.1", "--port", "{port}", "--account", "alice", "--style", "1",
        "--com-port", "1", "--password-env", "BRIDGE_TEST_PASSWORD"},
       nullptr, "bob\n60\n10\n1\n\n", "4,16", "match bob B 19 60 10\n",
       std::string(kBanner) + kRequestPrompts +
           "your match request is [match bob B 19 60 10]. Is it OK?\n1: OK 2: NO\n" +
           kStartBlack + kGameStarts + " x,y = 4 16\n\n" + kLoggedIn + "Sending match request\n",
       "initcom 1\nnewgame 2\nreceivexy 4 16\nclosecom\n"},
  };
  writefile(folder_.file("password"), "alicepw\nnot this line\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(folder_.file("calls").c_str());
    ScriptedServer server;
    server.scriptsession("alice", "alicepw");
    if (c.sent[0] != '\0')
      server.expect(c.sent);
    server.pause(100).close();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(fill(a, server.port(), folder_.path()));
    if (c.config != nullptr)
      writefile(folder_.file("bridge.conf"), fill(c.config, server.port(), folder_.path()));
    BridgeProcess bridge(options(args, {std::string("FAKE_VRDCOM_MOVES=") + c.moves}));
    bridge.type(c.typed);
    bridge.endinput();  // a question more would end the run with -6
    // The server closes at the end: the connection is lost, and with no
    // try again the run ends with -8.
    EXPECT_EQ(exitstatus(-8), bridge.waitexit()) << bridge.errors();
    EXPECT_EQ(c.output + "The connection to the server was lost.\n", bridge.output());
    EXPECT_TRUE(server.waitdone(5000));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(c.calls, calls());
    EXPECT_EQ("The bridge does not connect again (--reconnect-limit 0).\n", bridge.errors());
  }
}

// Every wrong setting ends the run with one line on standard error and its
// exit code before initcom; settings on the command line are checked
// before any question.
TEST_F(BridgeOptions, WrongSettingsAreRefusedBeforeTheProgramIsTouched) {
  std::string copy = folder_.file("nngs-bridge");
  ASSERT_EQ(0, system(("cp '" + bridgebinary() + "' '" + copy + "'").c_str()));
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* typed;
    int code;
    const char* output;  // all of standard output
    const char* error;   // the start of standard error
    bool copied;         // the bridge without a link library beside it or on the path
  } cases[] = {
      {"port no number", {"--port", "abc"}, "", 2, "",
       "nngs-bridge: --port \"abc\" is no port number (1 to 65535)", false},
      {"port out of range", {"--port", "70000"}, "", 2, "",
       "nngs-bridge: --port \"70000\" is no port number (1 to 65535)", false},
      {"COM port no number", {"--com-port", "COM3"}, "", 2, "",
       "nngs-bridge: --com-port \"COM3\" is no whole number", false},
      {"time no number", {"--time", "forty"}, "", 2, "",
       "nngs-bridge: --time \"forty\" is no whole number", false},
      {"byo-yomi no number", {"--byoyomi", "-1"}, "", 2, "",
       "nngs-bridge: --byoyomi \"-1\" is no whole number", false},
      {"style neither 1 nor 2", {"--style", "3"}, "", 2, "",
       "nngs-bridge: --style \"3\" is neither 1 nor 2", false},
      {"request settings in style 2", {"--style", "2", "--opponent", "bob"}, "", 2, "",
       "nngs-bridge: --opponent, --time and --byoyomi are for style 1", false},
      {"password on the command line", {"--password", "alicepw"}, "", 2, "",
       "nngs-bridge: the password is never taken from the command line", false},
      {"password variable not set", {"--password-env", "NO_SUCH_VARIABLE_HERE"}, "", 2, "",
       "nngs-bridge: the environment variable NO_SUCH_VARIABLE_HERE (--password-env) is not "
       "set", false},
      {"password file missing", {"--password-file", "/nonexistent/password"}, "", 2, "",
       "nngs-bridge: cannot read the password file /nonexistent/password: No such file", false},
      {"unknown option", {"--colour", "black"}, "", 2, "",
       "nngs-bridge: The following arguments were not expected: black --colour", false},
      {"value missing", {"--style"}, "", 2, "", "nngs-bridge: --style: 1 required 1|2 missing",
       false},
      {"log where none can be written", {"--log", "/proc/nologhere/x.log"}, "", 2, "",
       "nngs-bridge: --log: cannot make /proc/nologhere", false},
      {"server name with a typo", {"--server", "nosuchhost.invalid"}, "", -3,
       "VRD go-communication test\n", "can't find nosuchhost.invalid: ", false},
      {"no link library", {"--server", "127.0.0.1"}, "", -1,
       "VRD go-communication test\nnot able to use DLL.\n", "vrdcom: ", true},
      // Answers typed in a run with settings ahead are checked as well.
      {"port typed wrong", {"--account", "alice", "--style", "2", "--com-port", "1"},
       "127.0.0.1\nabc\n", 2,
       "VRD go-communication test\n****** NNGS Server Configuration ******\n"
       "Please input NNGS Server Name ---Please input NNGS Port Number(Default:9696) ---",
       "The port \"abc\" is no port number (1 to 65535); the bridge stops before it touches "
       "the program.\n", false},
      {"COM port typed wrong", {"--server", "127.0.0.1", "--account", "alice", "--style", "2"},
       "COM1\n", 2,
       "VRD go-communication test\n****** COM PORT Configuration ******\n"
       "Please input the number of COM PORT: ",
       "The COM port number 0 is no COM port (1 to 255)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(folder_.file("calls").c_str());
    std::vector<std::string> args = c.args;
    BridgeProcess::Options o = options(args);
    if (c.copied) {
      o.binary = copy;
      o.env.push_back("LD_LIBRARY_PATH=");
    }
    BridgeProcess bridge(o);
    bridge.type(c.typed);
    bridge.endinput();
    EXPECT_EQ(exitstatus(c.code), bridge.waitexit());
    EXPECT_EQ(c.output, bridge.output());
    EXPECT_EQ(0u, bridge.errors().find(c.error)) << bridge.errors();
    EXPECT_EQ("", calls());  // initcom never ran
  }
}

// A guest login is named as such, with a warning: a typo in the account
// gives a guest as readily as a wanted one.
TEST_F(BridgeOptions, GuestLoginIsNamed) {
  ScriptedServer server;
  server.scriptgreeting().scriptguestlogin("alcie").scriptsettings().pause(100).close();
  BridgeProcess bridge(options({"--server", "127.0.0.1", "--port", std::to_string(server.port()),
                                "--account", "alcie", "--style", "2", "--com-port", "1",
                                "--ready"}));
  bridge.endinput();
  EXPECT_EQ(exitstatus(-8), bridge.waitexit());  // the server closes at the end
  EXPECT_TRUE(bridge.waitforoutput("Login NNGS\nLogin Success!\nWaiting match request\n", 0))
      << bridge.output();
  EXPECT_EQ(0u, bridge.errors().find(
                    "Logged in as a guest: the server has no account named \"alcie\", so the "
                    "game will be unrated.  If you meant a registered account, check its name.\n"))
      << bridge.errors();
}

TEST_F(BridgeOptions, HelpAndVersion) {
  BridgeProcess help(options({"--help"}));
  EXPECT_EQ(0, help.waitexit());
  for (const char* option :
       {"--server", "--port", "--account", "--style", "--opponent", "--time", "--byoyomi",
        "--com-port", "--password-file", "--password-env", "--ready", "--log", "--sgf",
        "--config", "--version", "--help"})
    EXPECT_NE(std::string::npos, help.output().find(option)) << option;
  EXPECT_EQ(std::string::npos, help.output().find("--password ")) << "a hidden refusal only";
  EXPECT_EQ("", calls());

  BridgeProcess version(options({"--version"}));
  EXPECT_EQ(0, version.waitexit());
  EXPECT_EQ(0u, version.output().find("nngs-bridge ")) << version.output();
}

}  // namespace
