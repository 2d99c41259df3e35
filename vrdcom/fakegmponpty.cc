/*
 * Runs a FakeGmp in real time on a pseudo-terminal: a background thread polls the master end,
 * gives the fake what arrived plus the steady clock, and writes its output back, while the library
 * opens the slave end named by path_. One mutex guards the fake and stop_, and every round
 * notifies waituntil so it can re-check its condition.
 */
#include "vrdcom/fakegmponpty.h"

#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace {

int64_t steadyms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FakeGmpOnPty::FakeGmpOnPty(const FakeGmp::Options& options) : program_(options) {
  termios raw;
  memset(&raw, 0, sizeof raw);
  // Raw mode lets the binary GMP bytes pass without echo or translation.
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;
  char name[128] = {};
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    // On failure no thread starts, and the destructor closes nothing.
    master_ = slave_ = -1;
    return;
  }
  snprintf(path_, sizeof path_, "%s", name);
  // Started before the thread, so a NEWGAME is already queued when serving begins.
  program_.start(steadyms());
  thread_ = std::thread(&FakeGmpOnPty::serve, this);
}

FakeGmpOnPty::~FakeGmpOnPty() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable())
    thread_.join();
  if (master_ >= 0)
    close(master_);
  if (slave_ >= 0)
    close(slave_);
}

bool FakeGmpOnPty::waituntil(const std::function<bool(const FakeGmp&)>& done, int timeoutms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutms),
                           [&] { return done(program_); });
}

void FakeGmpOnPty::serve() {
  for (;;) {
    uint8_t in[256];
    int n = 0;
    pollfd pfd = {master_, POLLIN, 0};
    // The 2 ms poll bounds how late stop_ is seen and resends are ticked.
    if (poll(&pfd, 1, 2) > 0 && (pfd.revents & POLLIN)) {
      ssize_t got = read(master_, in, sizeof in);
      n = got > 0 ? static_cast<int>(got) : 0;
    }
    uint8_t out[512];
    int outsize;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_)
        return;
      int64_t now = steadyms();
      program_.receive(in, n, now);
      program_.tick(now);
      outsize = program_.takeoutput(out, sizeof out);
    }
    changed_.notify_all();
    // Written outside the lock, so a full terminal buffer never blocks waituntil.
    for (int written = 0; written < outsize;) {
      ssize_t w = write(master_, out + written, static_cast<size_t>(outsize - written));
      if (w <= 0)
        break;
      written += static_cast<int>(w);
    }
  }
}
