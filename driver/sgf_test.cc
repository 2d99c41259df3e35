/*
 * Tests the SGF formatting: move nodes from server moves on 19 and 9 boards, refusals that leave
 * the buffer as it was, and root nodes with facts left out, escaped and cut.
 */
#include "driver/sgf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Server points to SGF points: columns skip I, rows count from the bottom.
TEST(SgfTest, MoveNodes) {
  const struct {
    char colour;
    const char* move;
    int32_t size;
    const char* node;  // null: refused
  } cases[] = {
      {'B', "D4", 19, ";B[dp]"},   {'W', "Q16", 19, ";W[pd]"}, {'B', "A1", 19, ";B[as]"},
      {'W', "T19", 19, ";W[sa]"},  {'B', "J10", 19, ";B[ij]"}, {'W', "Pass", 19, ";W[]"},
      {'B', "E5", 9, ";B[ee]"},    {'B', "K9", 9, nullptr},    {'B', "I5", 19, nullptr},
      {'B', "D20", 19, nullptr},   {'B', "D0", 19, nullptr},   {'B', "D4x", 19, nullptr},
      {'B', "d4", 19, nullptr},    {'B', "", 19, nullptr},     {'W', "pass", 19, nullptr},
  };
  for (const auto& c : cases) {
    // Starting the buffer as "unchanged" shows that a refused move writes nothing into it.
    char node[16] = "unchanged";
    bool made = sgfmove(c.colour, c.move, c.size, node, sizeof node);
    EXPECT_EQ(c.node != nullptr, made) << c.move;
    EXPECT_STREQ(c.node != nullptr ? c.node : "unchanged", node) << c.move;
  }
}

// The root names what it knows and leaves out what it does not; text is
// escaped.
TEST(SgfTest, RootNode) {
  // The root is value-initialised, so every text is empty and those properties are left out; the
  // -1 and 0 below leave out TM and OT.
  SgfRoot root = SgfRoot();
  root.size = 19;
  root.programcolour = 'W';
  root.mainseconds = -1;
  root.byoyomiminutes = 0;
  snprintf(root.blackname, sizeof root.blackname, "bob");
  snprintf(root.whitename, sizeof root.whitename, "alice");
  char text[512];
  size_t length = sgfroot(root, text, sizeof text);
  EXPECT_EQ(std::string("(;FF[4]GM[1]CA[UTF-8]SZ[19]\nPB[bob]PW[alice]"
                        "GC[The COM-port program played White (alice).]\n"),
            text);
  EXPECT_EQ(strlen(text), length);

  root.mainseconds = 600;
  root.byoyomiminutes = 10;
  snprintf(root.komi, sizeof root.komi, "0.5");
  snprintf(root.result, sizeof root.result, "B+Resign");
  snprintf(root.resultwords, sizeof root.resultwords, "White resigns [at move 3] \\o/");
  // The "]" in the words becomes "\]" and the backslash doubles, while "[" is left as it is.
  sgfroot(root, text, sizeof text);
  EXPECT_EQ(std::string("(;FF[4]GM[1]CA[UTF-8]SZ[19]\nPB[bob]PW[alice]KM[0.5]TM[600]"
                        "OT[byo-yomi 10 minutes]RE[B+Resign]GC[The COM-port program played "
                        "White (alice). The server's result: White resigns [at move 3\\] "
                        "\\\\o/]\n"),
            text);

  // Cut to the buffer, always terminated.
  char small[20];
  // Twenty bytes hold 19 characters and the terminator, and the cut falls inside CA's value.
  EXPECT_EQ(19u, sgfroot(root, small, sizeof small));
  EXPECT_EQ(std::string("(;FF[4]GM[1]CA[UTF-"), small);
}

}  // namespace
