// A test fixture that runs the whole bridge against the scripted server,
// with the test double of the link library as the COM-port program.
#ifndef TESTS_HARNESS_BRIDGE_FIXTURE_H_
#define TESTS_HARNESS_BRIDGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/scripted_server.h"

class BridgeRun : public testing::Test {
 protected:
  // Starts the bridge with the answers for `style` ("1" or "2"); the
  // program's moves are handed out by the test double in order.
  void startbridge(const std::string& style, const std::string& moves,
                   std::vector<std::string> env = {}) {
    BridgeProcess::Options o;
    o.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_LOG=" + folder_.file("calls"),
             "FAKE_VRDCOM_MOVES=" + moves};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.args = args_;
    o.reconnectlimit = reconnectlimit_;
    bridge_.reset(new BridgeProcess(o));
    std::string answers = "127.0.0.1\n" + std::to_string(server_.port()) + "\nalice\n";
    answers += style == "1" ? "1\nbob\n\n\n1\n" : "2\n";
    answers += "1\n\nalicepw\n";
    bridge_->type(answers);
  }
  std::string calls() { return readfile(folder_.file("calls")); }
  void expectscriptran() {
    EXPECT_TRUE(server_.waitdone(20000));
    for (const std::string& failure : server_.failures())
      ADD_FAILURE() << failure;
  }

  TempFolder folder_;
  ScriptedServer server_;
  std::unique_ptr<BridgeProcess> bridge_;
  std::vector<std::string> args_;  // the bridge's options
  int reconnectlimit_ = 0;         // seconds a lost connection is tried again
};

#endif  // TESTS_HARNESS_BRIDGE_FIXTURE_H_
