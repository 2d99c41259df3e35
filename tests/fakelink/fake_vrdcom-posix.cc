#include "tests/fakelink/fake_vrdcom.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace fakelink {

int openmovepipe(const char* path) {
  return open(path, O_RDWR | O_NONBLOCK);  // RDWR: never EOF
}

size_t readmovepipe(int pipe, char* buffer, size_t size, int wait_ms) {
  pollfd p = {pipe, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0)
    return 0;
  ssize_t n = read(pipe, buffer, size);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

bool terminalmodes(long* echo, long* icanon) {
  termios modes;
  if (!isatty(0) || tcgetattr(0, &modes) != 0)
    return false;
  *echo = (modes.c_lflag & ECHO) != 0;
  *icanon = (modes.c_lflag & ICANON) != 0;
  return true;
}

void waitforstop(const std::function<void()>& announce) {
  // The stop signals stay blocked from before the announcement until the
  // wait, which lets them through.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &before);
  announce();
  ppoll(nullptr, 0, nullptr, &before);  // until a signal handler runs
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace fakelink
