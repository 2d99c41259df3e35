/*
 * Checks LineFramer by feeding pieces through Append and draining Next after each piece, so lines
 * and telnet commands split across pieces are exercised as a stream would deliver them.
 */
#include "localserver/lineframer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace localserver {
namespace {

std::vector<std::string> Frame(const std::vector<std::string>& pieces, size_t cap,
                               int* dropped = nullptr) {
  LineFramer framer(cap);
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& p : pieces) {
    framer.Append(p.data(), p.size());
    while (framer.Next(&line)) lines.push_back(line);
  }
  if (dropped) *dropped = framer.dropped();
  return lines;
}

TEST(LineFramerTest, Table) {
  using V = std::vector<std::string>;
  // Every case runs with a cap of 16; the telnet cases cover a command with an option, the same
  // command split byte by byte, and a command without an option.
  const struct { const char* name; V pieces; V lines; } cases[] = {
      {"one line", {"alice\n"}, {"alice"}},
      {"carriage return dropped", {"alice\r\n"}, {"alice"}},
      {"split across pieces", {"ali", "ce\nbo", "b\n"}, {"alice", "bob"}},
      {"empty lines kept", {"\n\r\n"}, {"", ""}},
      {"no line end yet", {"D4"}, {}},
      {"telnet DO ECHO before a password", {"\xff\xfd\x01pw\n"}, {"pw"}},
      {"telnet command split", {"\xff", "\xfd", "\x01pw\n"}, {"pw"}},
      {"two-byte telnet command", {"\xff\xf1x\n"}, {"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lines, Frame(c.pieces, 16)) << c.name;
}

TEST(LineFramerTest, OverlongLineIsDroppedWhole) {
  int dropped = 0;
  // Two 40-byte pieces form one overlong line; it counts once in dropped and leaves no fragment
  // before "ok".
  std::vector<std::string> lines =
      Frame({std::string(40, 'x'), std::string(40, 'y') + "\nok\n"}, 16, &dropped);
  EXPECT_EQ(std::vector<std::string>{"ok"}, lines);
  EXPECT_EQ(1, dropped);
  // Exactly the cap still fits.
  EXPECT_EQ(std::vector<std::string>{std::string(16, 'z')},
            Frame({std::string(16, 'z') + "\n"}, 16));
}

}  // namespace
}  // namespace localserver
