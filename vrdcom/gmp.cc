/*
 * Packs and unpacks the four-byte packets, and maps point numbers to board coordinates and back.
 * PacketReader::feed undoes encodepacket. It drops any packet that is cut short by talk or by a
 * new start byte, or that fails its checks.
 */
#include "vrdcom/gmp.h"

namespace gmp {

uint8_t checksum(uint8_t byte0, uint8_t byte2, uint8_t byte3) {
  return static_cast<uint8_t>(0x80 | ((byte0 + byte2 + byte3) & 0x7F));
}

void encodepacket(const Packet& packet, uint8_t out[kPacketSize]) {
  int value = packet.value & kMaxValue;
  out[0] = static_cast<uint8_t>(((packet.ack & 1) << 1) | (packet.seq & 1));
  // Value bits 7-9 land below the command, so bit 3, the reserved bit, stays zero. For example,
  // MOVE 301 (0x12D) gives 0x80 | 0x50 | 2 = 0xD2 here and 0xAD in byte 3.
  out[2] = static_cast<uint8_t>(0x80 | ((packet.command & 7) << 4) | (value >> 7));
  out[3] = static_cast<uint8_t>(0x80 | (value & 0x7F));
  // Computed last, as it sums the other three bytes.
  out[1] = checksum(out[0], out[2], out[3]);
}

bool PacketReader::feed(uint8_t byte, Packet* packet) {
  if (byte < 0x04) {
    if (length_ > 0)
      ++dropped_;
    bytes_[0] = byte;
    length_ = 1;
    return false;
  }
  if (byte < 0x80) {  // talk
    if (length_ > 0) {
      ++dropped_;
      length_ = 0;
    }
    return false;
  }
  if (length_ == 0)  // a stray high byte outside any packet
    return false;
  bytes_[length_++] = byte;
  if (length_ < kPacketSize)
    return false;
  // Reset before the checks, so a failed packet leaves nothing behind and the next packet needs
  // its own start byte.
  length_ = 0;
  const bool reserved = (bytes_[2] & 0x08) != 0;
  if (reserved || bytes_[1] != checksum(bytes_[0], bytes_[2], bytes_[3])) {
    ++dropped_;
    return false;
  }
  packet->seq = bytes_[0] & 1;
  packet->ack = (bytes_[0] >> 1) & 1;
  packet->command = static_cast<Command>((bytes_[2] >> 4) & 7);
  packet->value = ((bytes_[2] & 7) << 7) | (bytes_[3] & 0x7F);
  return true;
}

int pointfromxy(int x, int y) {
  if (x == 0 && y == 0)
    return kPass;
  if (x < 1 || x > kBoardSize || y < 1 || y > kBoardSize)
    return -1;
  return x + kBoardSize * (kBoardSize - y);
}

bool xyfrompoint(int point, int* x, int* y) {
  if (point == kPass) {
    *x = 0;
    *y = 0;
    return true;
  }
  if (point < 1 || point > kLastPoint)
    return false;
  *x = (point - 1) % kBoardSize + 1;
  *y = kBoardSize - (point - 1) / kBoardSize;
  return true;
}

}  // namespace gmp
