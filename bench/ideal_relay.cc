// The ideal relay for limit_bench: the least a bridge can do.  One process
// blocked in poll(2) on a loopback connection to the server and on the
// program's pseudo-terminal, forwarding each opponent move line as a GMP
// MOVE packet and each MOVE of the program as a move line, and
// acknowledging the program's packets.  Nothing else: no login, no log, no
// keyboard, no time-outs.
//
// Usage: ideal_relay PORT TERMINAL
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "vrdcom/gmp.h"

namespace {

const char kColumns[] = "ABCDEFGHJKLMNOPQRST";

int pointfromtext(const char* text) {
  if (strncmp(text, "Pass", 4) == 0)
    return gmp::kPass;
  const char* column = strchr(kColumns, text[0]);
  if (column == nullptr || text[0] == '\0')
    return -1;
  int x = static_cast<int>(column - kColumns) + 1;
  int row = atoi(text + 1);
  return gmp::pointfromxy(x, 20 - row);
}

int movetext(int point, char* text, size_t size) {
  int x, y;
  if (point == gmp::kPass || !gmp::xyfrompoint(point, &x, &y))
    return snprintf(text, size, "Pass\n");
  return snprintf(text, size, "%c%d\n", kColumns[x - 1], 20 - y);
}

bool writeall(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: ideal_relay PORT TERMINAL\n");
    return 2;
  }
  int line = open(argv[2], O_RDWR | O_NOCTTY);
  termios raw;
  if (line < 0 || tcgetattr(line, &raw) != 0)
    return 1;
  cfmakeraw(&raw);
  tcsetattr(line, TCSANOW, &raw);
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return 1;

  char text[2048];
  size_t textsize = 0;
  gmp::PacketReader reader;
  int ownseq = 0, peerseq = 0;
  pollfd fds[2] = {{sock, POLLIN, 0}, {line, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0)
      continue;
    if (fds[0].revents) {
      ssize_t n = read(sock, text + textsize, sizeof text - 1 - textsize);
      if (n <= 0)
        return 0;  // the server is done
      textsize += static_cast<size_t>(n);
      text[textsize] = '\0';
      char* end;
      while ((end = strchr(text, '\n')) != nullptr) {
        *end = '\0';
        const char* move = strstr(text, "(B): ");
        int point = move != nullptr ? pointfromtext(move + 5) : -1;
        if (point >= 0) {
          ownseq ^= 1;
          const gmp::Packet packet = {ownseq, peerseq, gmp::kMove, point};
          uint8_t bytes[gmp::kPacketSize];
          gmp::encodepacket(packet, bytes);
          writeall(line, bytes, sizeof bytes);
        }
        size_t used = static_cast<size_t>(end - text) + 1;
        memmove(text, end + 1, textsize - used + 1);
        textsize -= used;
      }
      if (textsize == sizeof text - 1)
        textsize = 0;  // a line too long for any move
    }
    if (fds[1].revents) {
      uint8_t bytes[64];
      ssize_t n = read(line, bytes, sizeof bytes);
      if (n <= 0)
        return 1;
      for (ssize_t i = 0; i < n; ++i) {
        gmp::Packet packet;
        if (!reader.feed(bytes[i], &packet) || packet.command == gmp::kOk)
          continue;
        const bool isnew = packet.seq != peerseq;
        peerseq = packet.seq;
        const gmp::Packet ok = {ownseq, peerseq, gmp::kOk, gmp::kOkValue};
        uint8_t reply[gmp::kPacketSize];
        gmp::encodepacket(ok, reply);
        writeall(line, reply, sizeof reply);
        if (isnew && packet.command == gmp::kMove) {
          char move[16];
          int length = movetext(packet.value & gmp::kPointMask, move, sizeof move);
          writeall(sock, move, static_cast<size_t>(length));
        }
      }
    }
  }
}
