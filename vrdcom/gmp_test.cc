/*
 * Checks the packet codec and the point numbering against fixed byte sequences, recorded wire
 * examples and loops over the board and the value range. encode and decode wrap encodepacket and a
 * fresh PacketReader. The framing cases cover talk, restarts, truncation, checksum failures and
 * the reserved bit.
 */
#include "vrdcom/gmp.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using gmp::Packet;

// Returns the four bytes as a vector, so that one EXPECT_EQ compares them with a literal list.
std::vector<uint8_t> encode(int seq, int ack, gmp::Command command, int value) {
  Packet packet;
  packet.seq = seq;
  packet.ack = ack;
  packet.command = command;
  packet.value = value;
  uint8_t bytes[gmp::kPacketSize];
  gmp::encodepacket(packet, bytes);
  return std::vector<uint8_t>(bytes, bytes + gmp::kPacketSize);
}

// Feeds bytes; returns the packets that came out whole.
std::vector<Packet> decode(const std::vector<uint8_t>& bytes) {
  // A fresh reader per call, so no case inherits a partial packet or a drop count from another.
  gmp::PacketReader reader;
  std::vector<Packet> packets;
  for (uint8_t byte : bytes) {
    Packet packet;
    if (reader.feed(byte, &packet))
      packets.push_back(packet);
  }
  return packets;
}

TEST(MoveNumbering, CornersAndEdgesFollowGnuGo) {
  struct Case {
    int x, y, point;
  } cases[] = {
      {1, 19, 1},     // A1, lower left
      {19, 19, 19},   // T1
      {1, 18, 20},    // A2
      {1, 1, 343},    // A19, upper left
      {19, 1, 361},   // T19, upper right
      {3, 17, 41},    // C3, checked against GNU Go's record
      {16, 4, 301},   // Q16, likewise
      {0, 0, 0},      // pass
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gmp::pointfromxy(c.x, c.y), c.point) << c.x << "," << c.y;
    int x = -1, y = -1;
    ASSERT_TRUE(gmp::xyfrompoint(c.point, &x, &y)) << c.point;
    EXPECT_EQ(x, c.x) << c.point;
    EXPECT_EQ(y, c.y) << c.point;
  }
}

TEST(MoveNumbering, WholeBoardBothWays) {
  std::set<int> seen;
  for (int x = 1; x <= 19; ++x) {
    for (int y = 1; y <= 19; ++y) {
      int point = gmp::pointfromxy(x, y);
      ASSERT_GE(point, 1);
      ASSERT_LE(point, 361);
      // The closed form of the numbering: (1, 19) gives 1, and (19, 1) gives 19 + 19 * 18 = 361.
      EXPECT_EQ(point, x + 19 * (19 - y));
      seen.insert(point);
      int bx = 0, by = 0;
      ASSERT_TRUE(gmp::xyfrompoint(point, &bx, &by));
      EXPECT_EQ(bx, x);
      EXPECT_EQ(by, y);
    }
  }
  // 361 distinct numbers from 361 pairs, so no two points share one.
  EXPECT_EQ(seen.size(), 361u);
}

TEST(MoveNumbering, OffTheBoardIsRefused) {
  const int pairs[][2] = {{0, 1}, {1, 0}, {20, 1}, {1, 20}, {-1, 5}, {5, -1}, {0, 19}};
  for (const auto& p : pairs)
    EXPECT_EQ(gmp::pointfromxy(p[0], p[1]), -1) << p[0] << "," << p[1];
  for (int point : {-1, 362, 511, 1023}) {
    int x = 7, y = 7;
    EXPECT_FALSE(gmp::xyfrompoint(point, &x, &y)) << point;
    // A refused number leaves the outputs as they were.
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
  }
}

TEST(Packet, WireExamplesOfTheFactSheet) {
  // Black Q16 and White C3 as they were seen on the wire.
  EXPECT_EQ(encode(0, 0, gmp::kMove, 301), (std::vector<uint8_t>{0x00, 0xFF, 0xD2, 0xAD}));
  // 0x229 splits into 4 above bit 7, giving 0xD4, and 0x29 below, giving 0xA9. The sum 0x01 + 0xD4
  // + 0xA9 = 0x17E keeps 0x7E, so the checksum is 0xFE.
  EXPECT_EQ(encode(1, 0, gmp::kMove, 0x200 | 41),
            (std::vector<uint8_t>{0x01, 0xFE, 0xD4, 0xA9}));
  std::vector<Packet> packets = decode({0x00, 0xFF, 0xD2, 0xAD, 0x01, 0xFE, 0xD4, 0xA9});
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].command, gmp::kMove);
  EXPECT_EQ(packets[0].value, 301);
  EXPECT_EQ(packets[0].seq, 0);
  EXPECT_EQ(packets[1].value, 0x229);
  EXPECT_EQ(packets[1].seq, 1);
  EXPECT_EQ(packets[1].ack, 0);
}

TEST(Packet, TranscriptPacketsEncodeAsSeen) {
  struct Case {
    int seq, ack;
    gmp::Command command;
    int value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {1, 0, gmp::kNewgame, 0, {0x01, 0xA1, 0xA0, 0x80}},
      {0, 1, gmp::kOk, 0x3FF, {0x02, 0x88, 0x87, 0xFF}},
      {0, 0, gmp::kQuery, 7, {0x00, 0xB7, 0xB0, 0x87}},
      {0, 1, gmp::kAnswer, 19, {0x02, 0xD5, 0xC0, 0x93}},
      {1, 1, gmp::kQuery, 11, {0x03, 0xBE, 0xB0, 0x8B}},
      {0, 0, gmp::kMove, 0, {0x00, 0xD0, 0xD0, 0x80}},   // Black pass
      {0, 1, gmp::kMove, 0x200, {0x02, 0xD6, 0xD4, 0x80}},  // White pass
      {1, 1, gmp::kDeny, 0, {0x03, 0x93, 0x90, 0x80}},
  };
  // The OK's value 0x3FF puts 7 in byte 2 (0x87) and 0x7F in byte 3 (0xFF), and ack 1 makes byte 0
  // 0x02.
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.seq, c.ack, c.command, c.value), c.bytes) << c.command << " " << c.value;
    std::vector<Packet> back = decode(c.bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].seq, c.seq);
    EXPECT_EQ(back[0].ack, c.ack);
    EXPECT_EQ(back[0].command, c.command);
    EXPECT_EQ(back[0].value, c.value);
  }
}

TEST(Packet, ChecksumIsTheLowSevenBitsOfTheSum) {
  EXPECT_EQ(gmp::checksum(0x00, 0xD2, 0xAD), 0xFF);
  EXPECT_EQ(gmp::checksum(0x01, 0xD4, 0xA9), 0xFE);
  EXPECT_EQ(gmp::checksum(0x00, 0x80, 0x80), 0x80);  // 0x100 wraps to 0
  // 0x03 + 0xFF + 0xFF = 0x201, whose low seven bits are 1.
  EXPECT_EQ(gmp::checksum(0x03, 0xFF, 0xFF), 0x81);
  // Every encodable packet decodes to itself.
  for (int command = 0; command < 8; ++command) {
    // Every seventh value from 0 to 1022, 147 in all. seq and ack come from the value's low bits,
    // so all four combinations occur.
    for (int value = 0; value <= gmp::kMaxValue; value += 7) {
      std::vector<Packet> back =
          decode(encode(value & 1, (value >> 1) & 1, static_cast<gmp::Command>(command), value));
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0].command, command);
      EXPECT_EQ(back[0].value, value);
    }
  }
}

TEST(Packet, EveryCorruptionOfOneBitIsDropped) {
  const std::vector<uint8_t> good = {0x00, 0xFF, 0xD2, 0xAD};
  // Flipping any of bits 0-6 of bytes 1-3 keeps the framing but breaks the
  // checksum (or sets the reserved bit): nothing may come out.
  for (int byte = 1; byte < 4; ++byte) {
    for (int bit = 0; bit < 7; ++bit) {
      std::vector<uint8_t> bad = good;
      // A one-bit flip moves the sum by a power of two below 128, never a multiple of 128, so the
      // checksum disagrees. A flip in byte 1 changes the checksum itself.
      bad[byte] ^= static_cast<uint8_t>(1 << bit);
      gmp::PacketReader reader;
      Packet packet;
      int whole = 0;
      for (uint8_t b : bad)
        whole += reader.feed(b, &packet);
      EXPECT_EQ(whole, 0) << "byte " << byte << " bit " << bit;
      // The one packet begun completes and fails its check, so exactly one drop is counted.
      EXPECT_EQ(reader.dropped(), 1);
    }
  }
}

TEST(Packet, FramingDropsTalkAndBrokenPackets) {
  // Well summed, so that only the reserved bit can make it fail.
  const uint8_t reservedsum = gmp::checksum(0x00, 0xD8, 0xAD);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t packets;
  } cases[] = {
      {"talk before", {'h', 'i', '\n', 0x00, 0xFF, 0xD2, 0xAD}, 1},
      {"stray high bytes before", {0xFF, 0x90, 0x00, 0xFF, 0xD2, 0xAD}, 1},
      {"talk inside", {0x00, 0xFF, 'x', 0xD2, 0xAD}, 0},
      {"restart inside", {0x00, 0xFF, 0x00, 0xFF, 0xD2, 0xAD}, 1},
      {"cut short at the end", {0x00, 0xFF, 0xD2}, 0},
      {"reserved bit set", {0x00, reservedsum, 0xD8, 0xAD}, 0},
      {"two in a row", {0x00, 0xFF, 0xD2, 0xAD, 0x00, 0xFF, 0xD2, 0xAD}, 2},
  };
  for (const Case& c : cases) {
    // In 'talk inside', the 'x' drops the partial packet, and 0xD2 and 0xAD then arrive outside
    // any packet and are ignored. The stray high bytes of the second case are ignored the same
    // way.
    std::vector<Packet> packets = decode(c.bytes);
    ASSERT_EQ(packets.size(), c.packets) << c.what;
    // Every case builds its packets from the Q16 move, so any packet that comes out must carry
    // 301.
    for (const Packet& p : packets)
      EXPECT_EQ(p.value, 301) << c.what;
  }
}

}  // namespace
