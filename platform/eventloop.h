// The one loop of the bridge, in the manner of redis's ae: the sources
// (the server's socket, the program's line, the keyboard) and the timers
// are registered with it, and it sleeps in one wait (Env::wait) for
// whichever comes first, then calls its handler for each.  Handlers return
// at once.  Before each sleep, the handler's beforesleep() does the work
// that can wait, off the way of a move.  A stop signal ends any sleep and
// goes to onstop().
#ifndef PLATFORM_EVENTLOOP_H_
#define PLATFORM_EVENTLOOP_H_

#include <stdint.h>

#include "platform/env.h"

namespace platform {

class LoopHandler {
 public:
  virtual ~LoopHandler() = default;
  // The server's socket is readable (bytes, its end or a failure) or
  // writable (room to send, or a connection decided).
  virtual void onserver(bool readable, bool writable) = 0;
  // The program's line has bytes, or hung up.
  virtual void online() = 0;
  // A key waits: Env::readkey() takes it.
  virtual void onkey() = 0;
  // Timer `timer` has come; it is cleared first.
  virtual void ontimer(int timer) = 0;
  virtual void onstop(int signal) = 0;
  virtual void beforesleep() = 0;
};

class EventLoop {
 public:
  static const int kMaxTimers = 16;

  explicit EventLoop(Env* env);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  Env* env() const { return env_; }
  void sethandler(LoopHandler* handler) { handler_ = handler; }

  // The sources watched: kInvalidSocket and kNoLine watch none.
  void watchserver(Socket sock, bool write);
  void watchline(LineHandle line) { set_.line = line; }
  void watchkeyboard(bool on) { set_.keyboard = on; }

  // Timers, numbered 0 to kMaxTimers - 1 by the handler: each comes once,
  // at its time, until set again.
  void settimer(int timer, int64_t ms);
  void cleartimer(int timer);
  bool timerset(int timer) const;
  // Milliseconds until the timer comes (0 when due), or -1 when not set.
  int64_t timerleft(int timer) const;

  int64_t now() const { return env_->nowms(); }

  // Whether the last sleep watched the keyboard: a key that waited then
  // has been handed to onkey(), so that none needs looking for now.
  bool keyboardlooked() const { return keyboardlooked_; }

  // Runs until stop(): each turn fires the timers that are due, calls
  // beforesleep(), sleeps (not at all when a timer is due), and calls the
  // handler of each ready source.
  void run();
  void runonce();
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

 private:
  // Fires every timer that is due.
  void firetimers();
  // Milliseconds until the next timer, 0 when one is due, -1 when none.
  int64_t nexttimer() const;

  Env* env_;
  LoopHandler* handler_ = nullptr;
  WaitSet set_;
  int64_t timers_[kMaxTimers];
  bool stopped_ = false;
  bool keyboardlooked_ = false;
};

}  // namespace platform

#endif  // PLATFORM_EVENTLOOP_H_
