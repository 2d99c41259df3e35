// The record of a run, from the whole program: the log in its default
// place with every prompt and answer but the password, the server's
// messages, the moves both ways and the end; and the SGF of a counted game
// with the server's names, komi, clocks, every move including both passes,
// and the result.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/scripted_server.h"
#include "tests/harness/server_texts.h"

namespace {

// The names of the files in `folder`, sorted.
std::vector<std::string> filesin(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool endswith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The log's lines without their time stamps ("2024-05-13 15:30:12.345 ").
std::vector<std::string> loglines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = log.substr(start, end - start);
    lines.push_back(line.size() > 24 ? line.substr(24) : line);
  }
  return lines;
}

bool haslinestarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.compare(0, start.size(), start) == 0)
      return true;
  }
  return false;
}

// A run with the classic dialog keeps its log and game record in the
// default place, without an option; the typed password is in neither.
TEST(BridgeRecord, LogInItsDefaultPlace) {
  TempFolder folder;
  ScriptedServer server;
  server.scriptsession("alice", "alicepw")
      .pause(100)
      .send(startpiece(1, "bob", "alice", "bob") + "15   0(B): Q16\r\n\r\n1 6\r\n")
      .expect("D4\n")
      .close();
  BridgeProcess::Options o;
  o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_MOVES=4,16",
           "XDG_STATE_HOME=" + folder.path()};
  BridgeProcess bridge(o);
  bridge.type("127.0.0.1\n" + std::to_string(server.port()) + "\nalice\n2\n1\n\nalicepw\n");
  // The server closes at the end: the connection is lost, not tried again.
  EXPECT_EQ(exitstatus(-8), bridge.waitexit());
  EXPECT_TRUE(server.waitdone(5000));

  std::string place = folder.file("nngs-bridge");
  std::vector<std::string> files = filesin(place);
  ASSERT_EQ(2u, files.size()) << place;
  // <date>-<time>-<process>.log and the same with .sgf.
  EXPECT_TRUE(endswith(files[0], ".log")) << files[0];
  EXPECT_TRUE(endswith(files[1], ".sgf")) << files[1];
  EXPECT_EQ(files[0].substr(0, files[0].size() - 4), files[1].substr(0, files[1].size() - 4));
  EXPECT_EQ(std::to_string(bridge.pid()) + ".log",
            files[0].substr(files[0].rfind('-') + 1));

  std::string log = readfile(place + "/" + files[0]);
  EXPECT_EQ(std::string::npos, log.find("alicepw")) << log;
  std::vector<std::string> lines = loglines(log);
  for (const char* expected : {
           "prompt       Please input NNGS Server Name ---",
           "answer       127.0.0.1",
           "prompt       Please input your account of NNGS.",
           "answer       alice",
           "prompt       Please input the number of COM PORT: ",
           "answer       1",
           "prompt       Please input your password.",
           "answer       (the password; not recorded)",
           "server       9 Match [1] with bob in 40 accepted.\\n1 5\\n",
           "to program   Q16 (16, 4)",
           "from program D4 (4, 16)",
           "end          exit code -8 (status 248)",
       })
    EXPECT_TRUE(haslinestarting(lines, expected)) << expected << "\n" << log;
  // Every line has its time stamp.
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_EQ(':', log[start + 13]) << log.substr(start, end - start);
  EXPECT_EQ("end          exit code -8 (status 248)", lines.back());
}

// A counted game, with the settings given ahead: the SGF holds what the
// server said of it, every move including both passes (the second of which
// the server shows as no move line), and the result.  Written as the game
// goes: once the counting starts it is whole, before the result.
TEST(BridgeRecord, GameRecordOfACountedGame) {
  TempFolder folder;
  std::string sgfpath = folder.file("records/game.sgf");
  ScriptedServer server;
  server.scriptsession("alice", "alicepw")
      .sendafter("match bob B 19 40 5\n", kRequesting + startpiece(1, "bob", "bob", "alice"))
      .expect("D4\n")
      .send(gameline(1, "bob", "alice", 2400, 2398, 0, 'B', "D4") +
            gameline(1, "bob", "alice", 2399, 2398, 1, 'W', "Q16"))
      .expect("C3\n")
      .send(gameline(1, "bob", "alice", 2399, 2396, 2, 'B', "C3"))
      .send(gameline(1, "bob", "alice", 2390, 2396, 3, 'W', "Pass"))
      .expect("Pass\n")
      .send(kScore)
      .expect("done\n");
  BridgeProcess::Options o;
  o.args = {"--server", "127.0.0.1", "--port", std::to_string(server.port()), "--account",
            "alice", "--opponent", "bob", "--byoyomi", "5", "--com-port", "1", "--password-env",
            "BRIDGE_TEST_PASSWORD", "--ready", "--sgf", sgfpath, "--log", folder.file("run.log")};
  o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_MOVES=4,16 3,17 0,0",
           "BRIDGE_TEST_PASSWORD=alicepw"};
  BridgeProcess bridge(o);
  bridge.endinput();
  // Before the result: the moves so far, both passes included, as a whole
  // record, written once the bridge waits for the server (a moment after
  // its "done" has gone out).
  ASSERT_TRUE(server.waitdone(10000));
  const std::string moves = "\n;B[dp];W[pd];B[cq];W[];B[])\n";
  std::string sofar = readfile(sgfpath);
  for (int tries = 0; sofar.find(moves) == std::string::npos && tries < 100; ++tries) {
    usleep(50 * 1000);
    sofar = readfile(sgfpath);
  }
  EXPECT_NE(std::string::npos, sofar.find(moves)) << sofar;
  EXPECT_EQ(std::string::npos, sofar.find("RE[")) << sofar;
  server.send("9 Removing @ C3\r\n1 7\r\n").send(kScoredEnd);

  EXPECT_EQ(0, bridge.waitexit());
  EXPECT_TRUE(server.waitdone(5000));
  std::string sgf = readfile(sgfpath);
  // The date is the day's, the version the build's.
  for (const char* property : {"DT[", "AP[nngs-bridge:"}) {
    size_t at = sgf.find(property);
    ASSERT_NE(std::string::npos, at) << property << "\n" << sgf;
    sgf.erase(at, sgf.find(']', at) + 1 - at);
  }
  EXPECT_EQ("(;FF[4]GM[1]CA[UTF-8]SZ[19]PC[127.0.0.1 port " + std::to_string(server.port()) +
                "]\nPB[alice]PW[bob]KM[6.5]TM[2400]OT[byo-yomi 5 minutes]RE[W+7.5]"
                "GC[The COM-port program played Black (alice). The server's result: Black "
                "resigns. W 7.5 B 0.0]\n;B[dp];W[pd];B[cq];W[];B[])\n",
            sgf);
  std::string log = readfile(folder.file("run.log"));
  EXPECT_NE(std::string::npos, log.find("result       W+7.5 (Black resigns. W 7.5 B 0.0)\n"))
      << log;
  EXPECT_NE(std::string::npos,
            log.find("setting      password = (not recorded) (the environment variable "
                     "BRIDGE_TEST_PASSWORD)\n"))
      << log;
  EXPECT_EQ(std::string::npos, log.find("alicepw")) << log;
}

}  // namespace
