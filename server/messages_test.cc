#include "server/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The messages of `piece`, as the relay loop hands them on.
std::vector<std::string> split(const std::string& piece) {
  std::vector<std::string> messages;
  for (const char* p = piece.c_str(); *p != '\0';) {
    size_t length = firstmessagelength(p);
    messages.push_back(std::string(p, length));
    p += length;
  }
  return messages;
}

const std::string kRequesting = "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n";
const std::string kStart =
    "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n1 5\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n\r\n1 6\r\n";
const std::string kEcho =
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   0(B): D4\r\n\r\n1 6\r\n";
const std::string kAnswer =
    "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n15   1(W): Q16\r\n\r\n1 6\r\n";
const std::string kScore =
    "9 You can check your score with the score command, type 'done' when finished.\r\n1 7\r\n";
const std::string kRequest =
    "9 Match [19x19] in 40 minutes requested with bob as Black.\r\n"
    "9 Use <match bob W 19 40 0> or <decline bob> to respond.\r\n1 5\r\n";

TEST(MessagesTest, OneMessageStaysWhole) {
  for (const std::string& message : {kRequesting, kStart, kEcho, kScore, kRequest,
                                     std::string("no prompt at all"), std::string("")}) {
    std::vector<std::string> expected;
    if (!message.empty())
      expected.push_back(message);
    EXPECT_EQ(expected, split(message)) << message;
  }
}

TEST(MessagesTest, MessagesThatArriveTogetherAreSeparated) {
  const std::vector<std::vector<std::string>> cases = {
      {kRequesting, kStart},         // our request acknowledged and accepted at once
      {kEcho, kAnswer},              // our move's echo and the opponent's answer
      {kAnswer, kScore},             // a pass's echo and the counting stage
      {kScore, "9 Removing @ C3\r\n1 7\r\n"},
      {"\r\n1 5\r\n", kRequest},     // a bare prompt before a request
      {kStart, "\r\n1 6\r\n", kEcho},
  };
  for (const auto& messages : cases) {
    std::string piece;
    for (const std::string& m : messages)
      piece += m;
    EXPECT_EQ(messages, split(piece)) << piece;
  }
}

// A first move without a header of its own belongs to the message before.
TEST(MessagesTest, BareMoveLineStaysWithItsMessage) {
  std::string withmove = kStart + "15   0(B): Q16\r\n\r\n1 6\r\n";
  EXPECT_EQ(std::vector<std::string>{withmove}, split(withmove));
}

}  // namespace
