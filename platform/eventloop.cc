#include "platform/eventloop.h"

namespace platform {

namespace {
const int64_t kNoTimer = -1;
}

EventLoop::EventLoop(Env* env) : env_(env) {
  for (int64_t& timer : timers_)
    timer = kNoTimer;
}

void EventLoop::watchserver(Socket sock, bool write) {
  set_.server = sock;
  set_.serverwrite = sock != kInvalidSocket && write;
}

void EventLoop::settimer(int timer, int64_t ms) {
  if (timer >= 0 && timer < kMaxTimers)
    timers_[timer] = env_->nowms() + (ms < 0 ? 0 : ms);
}

void EventLoop::cleartimer(int timer) {
  if (timer >= 0 && timer < kMaxTimers)
    timers_[timer] = kNoTimer;
}

bool EventLoop::timerset(int timer) const {
  return timer >= 0 && timer < kMaxTimers && timers_[timer] != kNoTimer;
}

int64_t EventLoop::timerleft(int timer) const {
  if (!timerset(timer))
    return -1;
  int64_t left = timers_[timer] - env_->nowms();
  return left < 0 ? 0 : left;
}

void EventLoop::firetimers() {
  int64_t now = env_->nowms();
  for (int timer = 0; timer < kMaxTimers && !stopped_; ++timer) {
    if (timers_[timer] == kNoTimer || timers_[timer] > now)
      continue;
    timers_[timer] = kNoTimer;
    handler_->ontimer(timer);
  }
}

int64_t EventLoop::nexttimer() const {
  // One look at the clock for all the timers: this runs before every sleep.
  int64_t now = env_->nowms();
  int64_t next = -1;
  for (int64_t at : timers_) {
    if (at == kNoTimer)
      continue;
    int64_t left = at > now ? at - now : 0;
    if (next < 0 || left < next)
      next = left;
  }
  return next;
}

void EventLoop::run() {
  while (!stopped_)
    runonce();
}

void EventLoop::runonce() {
  if (int signal = env_->stopsignal()) {
    handler_->onstop(signal);
    return;
  }
  firetimers();
  if (stopped_)
    return;
  handler_->beforesleep();
  if (stopped_)
    return;
  // A timer that is due already (one set again at once) makes this look
  // at the sources without sleeping.
  int64_t wait = nexttimer();
  WaitReady ready;
  keyboardlooked_ = set_.keyboard;
  WaitResult result =
      env_->wait(set_, wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(wait), &ready);
  if (result == kWaitInterrupted) {
    handler_->onstop(env_->stopsignal());
    return;
  }
  if (result == kWaitFailed) {
    // A source that is no longer open: its own handler finds out how.
    ready.server = set_.server != kInvalidSocket;
    ready.line = set_.line != kNoLine;
  }
  // A key first: an Escape that waits beside the program's move wins.
  if (ready.keyboard)
    handler_->onkey();
  if ((ready.server || ready.serverwritable) && !stopped_)
    handler_->onserver(ready.server, ready.serverwritable);
  if (ready.line && !stopped_)
    handler_->online();
}

}  // namespace platform
