#include "driver/gameresult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The server's final lines, read by the interpreter, and the line the
// operator gets for each.
TEST(GameResultTest, OneLinePerEnding) {
  const struct {
    const char* finalline;
    const char* told;
    const char* code;  // in the game record
  } cases[] = {
      {"9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}",
       "Result: White (bob) wins by 7.5 points, W 7.5 to B 0.0.", "W+7.5"},
      // The loser on points is named as the one who resigns; the scores
      // decide.
      {"9 {Game 1: bob vs alice : White resigns. W 63.5 B 70.0}",
       "Result: Black (alice) wins by 6.5 points, W 63.5 to B 70.0.", "B+6.5"},
      {"9 {Game 4: bob vs alice : Black resigns. W 6 B 6}", "Result: a draw, W 6 to B 6.", "0"},
      {"9 {Game 2: alice vs bob : White resigns.}", "Result: Black (bob) wins by resignation.",
       "B+Resign"},
      {"9 {Game 2: alice vs bob : Black forfeits on time.}", "Result: White (alice) wins on time.",
       "W+Time"},
      {"9 {Game 2: alice vs bob : Black resigns. W x B 1}",
       "Result: White (alice) wins by resignation.", "W+Resign"},
      {"9 {Game 2: alice vs bob : Purple resigns.}", "Result: Purple resigns.", "?"},
  };
  for (const auto& c : cases) {
    ServerMessage parsed;
    std::string message = std::string(c.finalline) + "\r\n1 6\r\n";
    ASSERT_NE(kMessageNone, parsemessage(message.c_str(), &parsed)) << c.finalline;
    ASSERT_TRUE(parsed.hasend) << c.finalline;
    char told[256];
    describeresult(parsed.end, told, sizeof told);
    EXPECT_STREQ(c.told, told) << c.finalline;
    char code[32];
    resultcode(parsed.end, code, sizeof code);
    EXPECT_STREQ(c.code, code) << c.finalline;
  }
}

}  // namespace
