// POSIX implementation of the wait: poll, with the stop handler's pipe
// among what it watches, so that a stop signal that comes just before the
// wait ends it as surely as one during it, and no signal mask is set and
// put back around every wait.
#include "platform/wait.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include "platform/console-posix.h"
#include "platform/console.h"

namespace platform {

namespace {

int64_t monotonicms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const short kReadableOrGone = POLLIN | POLLHUP | POLLERR;

}  // namespace

WaitResult waitforany(const WaitSet& set, int timeout_ms, WaitReady* ready) {
  *ready = WaitReady();
  const int64_t deadline = timeout_ms < 0 ? -1 : monotonicms() + timeout_ms;
  bool keyboard = set.keyboard;
  for (;;) {
    if (stopsignal())
      return kWaitInterrupted;
    if (keyboard) {
      KeySource key = preparekeywait();
      if (key == kKeyWaiting) {
        ready->keyboard = true;
        return kWaitReady;
      }
      keyboard = key == kKeyMayCome;
    }
    pollfd fds[4];
    nfds_t count = 0;
    int server = -1, line = -1, input = -1;  // their places in fds
    if (stopsignalfd() >= 0)
      fds[count++] = {stopsignalfd(), POLLIN, 0};
    if (set.server != kInvalidSocket) {
      server = static_cast<int>(count);
      fds[count++] = {static_cast<int>(set.server),
                      static_cast<short>(set.serverwrite ? POLLIN | POLLOUT : POLLIN), 0};
    }
    if (set.line != kNoLine) {
      line = static_cast<int>(count);
      fds[count++] = {static_cast<int>(set.line), POLLIN, 0};
    }
    if (keyboard) {
      input = static_cast<int>(count);
      fds[count++] = {0, POLLIN, 0};
    }
    int timeout = -1;
    if (deadline >= 0) {
      int64_t left = deadline - monotonicms();
      timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    int rc = poll(fds, count, timeout);
    if (rc < 0) {
      if (errno == EINTR)
        continue;  // a stop signal is seen at the top; any other is no reason to stop
      return kWaitFailed;
    }
    if (rc == 0)
      return kWaitTimeout;
    if (stopsignal())
      return kWaitInterrupted;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents & POLLNVAL)
        return kWaitFailed;
    }
    ready->server = server >= 0 && (fds[server].revents & kReadableOrGone) != 0;
    ready->serverwritable =
        server >= 0 && set.serverwrite && (fds[server].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
    ready->line = line >= 0 && (fds[line].revents & kReadableOrGone) != 0;
    if (input >= 0 && (fds[input].revents & kReadableOrGone) != 0) {
      takeinput();
      ready->keyboard = preparekeywait() == kKeyWaiting;
    }
    if (ready->server || ready->serverwritable || ready->line || ready->keyboard)
      return kWaitReady;
    // Only bytes that make no key (answers fed ahead, the end of a pipe):
    // wait on for the rest.
  }
}

}  // namespace platform
