// One move's round trip through the library over a pseudo-terminal:
// sendxy to the fake program, which answers at once (its move right
// behind its OK), then receivexy until its move is back.  Beside it, in
// the same run, the floor: the same packets exchanged with the same fake
// program by hand, with one poll and one read each, and no library.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "vrdcom/fakegmponpty.h"
#include "vrdcom/gmp.h"
#include "vrdcom/vrdcom.h"

namespace {

FakeGmp::Options replyingprogram() {
  FakeGmp::Options options;
  options.color = gmp::kColorWhite;  // replies to each move at once
  return options;
}

void BM_MoveRoundTrip(benchmark::State& state) {
  FakeGmpOnPty program(replyingprogram());
  setenv("VRDCOM_COM1", program.path(), 1);
  if (!program.ok() || initcom(1) != 1 || newgame(1) != 1) {
    state.SkipWithError("no game with the fake program");
    return;
  }
  int point = 0;
  for (auto _ : state) {
    point = point % gmp::kLastPoint + 1;
    int x, y;
    gmp::xyfrompoint(point, &x, &y);
    if (sendxy(x, y) != 1) {
      state.SkipWithError("sendxy failed");
      break;
    }
    int32_t rx, ry;
    while (!receivexy(&rx, &ry)) {
    }
    benchmark::DoNotOptimize(rx + ry);
  }
  closecom();
}
BENCHMARK(BM_MoveRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void send(int fd, gmp::Command command, int value, int seq, int ack) {
  const gmp::Packet packet = {seq, ack, command, value};
  uint8_t bytes[gmp::kPacketSize];
  gmp::encodepacket(packet, bytes);
  if (write(fd, bytes, sizeof bytes) != sizeof bytes)
    abort();
}

// The floor: our MOVE out, its OK and MOVE in, our OK out.
void BM_BareRoundTrip(benchmark::State& state) {
  FakeGmpOnPty program(replyingprogram());
  int fd = open(program.path(), O_RDWR | O_NOCTTY);
  termios raw;
  if (!program.ok() || fd < 0 || tcgetattr(fd, &raw) != 0) {
    state.SkipWithError("no terminal");
    return;
  }
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  gmp::PacketReader reader;
  int ownseq = 0, peerseq = 0, point = 0;
  for (auto _ : state) {
    point = point % gmp::kLastPoint + 1;
    ownseq ^= 1;
    send(fd, gmp::kMove, point, ownseq, peerseq);
    bool moved = false;
    while (!moved) {
      pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, -1);
      uint8_t bytes[64];
      ssize_t n = read(fd, bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i) {
        gmp::Packet packet;
        if (reader.feed(bytes[i], &packet) && packet.command == gmp::kMove) {
          peerseq = packet.seq;
          moved = true;
        }
      }
    }
    send(fd, gmp::kOk, gmp::kOkValue, ownseq, peerseq);
  }
  close(fd);
}
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
