// The Go Modem Protocol's packets: their four bytes, the checksum, the
// framing of a byte stream into packets, and the numbering of the points.
#ifndef VRDCOM_GMP_H_
#define VRDCOM_GMP_H_

#include <stdint.h>

namespace gmp {

enum Command {
  kOk = 0,
  kDeny = 1,
  kNewgame = 2,
  kQuery = 3,
  kAnswer = 4,
  kMove = 5,
  kUndo = 6,
  kExtended = 7,
};

// Query numbers (the value of a QUERY); the ANSWER's meaning per query is
// in the comments.
enum Query {
  kQueryGame = 0,      // 1 = Go
  kQueryBuffer = 1,
  kQueryVersion = 2,
  kQueryStones = 3,
  kQueryBlackTime = 4,
  kQueryWhiteTime = 5,
  kQueryCharset = 6,
  kQueryRules = 7,     // 1 = Japanese, 2 = Chinese
  kQueryHandicap = 8,  // 1 = even game, n >= 2 = n stones
  kQuerySize = 9,      // board size
  kQueryTimeLimit = 10,
  kQueryColor = 11,    // the answerer's own colour: 1 = White, 2 = Black
  kQueryWho = 12,
};

// Colour codes as QUERY 11 answers them.
enum Color { kColorUnknown = 0, kColorWhite = 1, kColorBlack = 2 };

const int kPacketSize = 4;
const int kMaxValue = 0x3FF;     // values have ten bits
const int kOkValue = 0x3FF;      // what an OK carries by definition
const int kWhiteMove = 0x200;    // colour bit of a MOVE's value
const int kPointMask = 0x1FF;    // point bits of a MOVE's value
const int kBoardSize = 19;
const int kPass = 0;
const int kLastPoint = kBoardSize * kBoardSize;

struct Packet {
  int seq = 0;  // the sender's own sequence bit
  int ack = 0;  // the last sequence bit the sender received from its peer
  Command command = kOk;
  int value = 0;  // 0..kMaxValue
};

// 0x80 | the sum of bytes 0, 2 and 3 modulo 128.
uint8_t checksum(uint8_t byte0, uint8_t byte2, uint8_t byte3);

// Writes the packet's four bytes.  Out-of-range fields are masked, never
// spill into neighbouring bits.
void encodepacket(const Packet& packet, uint8_t out[kPacketSize]);

// Cuts a byte stream into packets.  A byte below 0x04 starts a packet
// (dropping a partial one), bytes with the top bit set fill it, and any
// other byte is talk: ignored outside a packet, fatal to one it falls in.
// Complete packets with a bad checksum or the reserved bit set are
// dropped, as the peer never answers them either.
class PacketReader {
 public:
  // Takes one byte; returns true when it completes a good packet, which
  // is then in *packet.
  bool feed(uint8_t byte, Packet* packet);

  // Packets begun but dropped: cut short, or failing the checks.
  int dropped() const { return dropped_; }

 private:
  uint8_t bytes_[kPacketSize] = {};
  int length_ = 0;  // bytes of the current packet so far; 0 = outside one
  int dropped_ = 0;
};

// Points: 1 = A1 (lower left) .. 19 = T1, 20 = A2 .. 361 = T19; 0 = pass.
// Board coordinates: x = column 1..19, y = 20 - row (y = 1 is row 19);
// (0, 0) = pass.

// The point for (x, y), or -1 when (x, y) is neither a point nor a pass.
int pointfromxy(int x, int y);

// The coordinates of a point; false (and nothing stored) when the number
// is no point of the board.
bool xyfrompoint(int point, int* x, int* y);

}  // namespace gmp

#endif  // VRDCOM_GMP_H_
