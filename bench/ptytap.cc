// A serial line for measurements: two pseudo-terminals joined like socat's
// pty pair, which also logs each chunk of bytes with the wall-clock time,
// so that the moments packets cross the line can be set beside the
// server's log.
//
// Usage: ptytap ENGINE-LINK BRIDGE-LINK LOG
//   ENGINE-LINK, BRIDGE-LINK: symbolic links made to the two ends
//   LOG: one line per chunk: "E" (engine to bridge) or "B" (bridge to
//        engine), the time in microseconds since the epoch, the bytes in hex
// Runs until killed.
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

long long nowmicroseconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// A pseudo-terminal whose other end `link` names; the master in *master.
// The end stays open here too, so the master never reads as hung up
// before the program on that end has opened it.
bool openend(const char* link, int* master, int* slave) {
  termios raw;
  cfmakeraw(&raw);
  if (openpty(master, slave, nullptr, &raw, nullptr) != 0)
    return false;
  unlink(link);
  return symlink(ttyname(*slave), link) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: ptytap ENGINE-LINK BRIDGE-LINK LOG\n");
    return 2;
  }
  int engine, engineslave, bridge, bridgeslave;
  if (!openend(argv[1], &engine, &engineslave) || !openend(argv[2], &bridge, &bridgeslave)) {
    perror("ptytap");
    return 1;
  }
  FILE* log = fopen(argv[3], "w");
  if (log == nullptr) {
    perror(argv[3]);
    return 1;
  }
  pollfd ends[2] = {{engine, POLLIN, 0}, {bridge, POLLIN, 0}};
  for (;;) {
    if (poll(ends, 2, -1) < 0 && errno != EINTR)
      return 1;
    for (int i = 0; i < 2; ++i) {
      if ((ends[i].revents & POLLIN) == 0)
        continue;
      unsigned char buffer[4096];
      ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
      if (n <= 0)
        continue;
      long long when = nowmicroseconds();
      ssize_t written = 0;
      while (written < n) {
        ssize_t w = write(ends[1 - i].fd, buffer + written, static_cast<size_t>(n - written));
        if (w <= 0)
          break;
        written += w;
      }
      fprintf(log, "%c %lld", i == 0 ? 'E' : 'B', when);
      for (ssize_t k = 0; k < n; ++k)
        fprintf(log, " %02x", buffer[k]);
      fputc('\n', log);
      fflush(log);
    }
  }
}
