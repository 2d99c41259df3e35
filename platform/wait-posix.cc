// POSIX implementation of the wait: ppoll, which lets the stop signals in
// only while it sleeps.  They are blocked from the look at stopsignal()
// until ppoll, so a signal in between stays pending and ends ppoll at
// once, instead of being missed until the next slice.
#include "platform/wait.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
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

// Blocks the stop signals for as long as it lives, and gives the mask that
// lets them in for ppoll.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t stops;
    stopsignalset(&stops);
    pthread_sigmask(SIG_BLOCK, &stops, &outside_);
    inside_ = outside_;
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&stops, signal) == 1)
        sigdelset(&inside_, signal);
    }
  }
  ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &outside_, nullptr); }
  const sigset_t* inside() const { return &inside_; }

 private:
  sigset_t outside_;
  sigset_t inside_;
};

}  // namespace

WaitResult waitforany(const WaitSet& set, int timeout_ms, WaitReady* ready) {
  *ready = WaitReady();
  const int64_t deadline = timeout_ms < 0 ? -1 : monotonicms() + timeout_ms;
  bool keyboard = set.keyboard;
  StopSignalsHeld held;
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
    pollfd fds[3];
    nfds_t count = 0;
    int server = -1, line = -1, input = -1;  // their places in fds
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
    timespec timeout;
    const timespec* limit = nullptr;
    if (deadline >= 0) {
      int64_t left = deadline - monotonicms();
      if (left < 0)
        left = 0;
      timeout.tv_sec = static_cast<time_t>(left / 1000);
      timeout.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
      limit = &timeout;
    }
    int rc = ppoll(fds, count, limit, held.inside());
    if (rc < 0) {
      if (errno == EINTR)
        continue;  // a stop signal is seen at the top; any other is no reason to stop
      return kWaitFailed;
    }
    if (rc == 0)
      return kWaitTimeout;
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
