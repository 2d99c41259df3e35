// One subject of limit_bench (the bridge with our libvrdcom.so, or the
// ideal relay) together with the two ends limit_bench plays for it: a
// server on loopback that speaks the NNGS client-mode text, and a GMP
// program on a pseudo-terminal.
//
// The subject logs in and starts the game by itself.  From then on it runs
// from one sleep point to the next: told to go, the side whose think has
// just ended moves (the opponent's move line goes out, or the program's
// MOVE), and whatever answers at once follows in the same run (the
// program's move right behind its OK, the opponent's move right behind the
// echo of the program's).  It stops where the next move needs a think, so
// that limit_bench can time the thinks and set several subjects' moves one
// right after the other.
#ifndef BENCH_LIMIT_SUBJECT_H_
#define BENCH_LIMIT_SUBJECT_H_

#include <poll.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "vrdcom/fakegmp.h"

long long nowns();  // CLOCK_MONOTONIC, the clock perf's -k CLOCK_MONOTONIC uses

// The thinking times of a game, the same for every subject.  0: that side
// answers at once, right behind the other's move.
struct Plan {
  std::vector<long long> programthinkns;
  std::vector<long long> opponentthinkns;
};

// One move carried across, timed.
struct Exchange {
  bool inward = false;     // server -> program; else program -> server
  int move = 0;
  long long thinkns = 0;   // the think of the side that moved, before it (0: at once)
  long long startns = 0;   // the move went out (send, or the program's write)
  long long endns = 0;     // it arrived (the other end's wake-up)
  bool first = true;       // this subject went first at its sleep point
  double us() const { return (endns - startns) / 1000.0; }
};

// The CPU time (ns) a process has had and the times it was put on a CPU.
struct Usage {
  long long cpuns = 0;
  long long wakeups = 0;
};
Usage usage(pid_t pid);

// The file alloccount (preloaded into the subject) keeps its count in,
// mapped here too.
class AllocationCount {
 public:
  explicit AllocationCount(const std::string& path);
  const std::string& path() const { return path_; }
  long long value() const;  // -1: not mapped

 private:
  std::string path_;
  const volatile unsigned long long* count_ = nullptr;
};

const int kWarmupMoves = 2;      // the first moves, left out of the latencies
const int kAllocationsFrom = 5;  // heap allocations are counted from this move on

class Subject {
 public:
  struct Options {
    bool bridge = false;    // the bridge; else the ideal relay
    bool terminal = false;  // the bridge's console on a pseudo-terminal
    std::string binary;     // another build of the bridge; empty: this build's
    int moves = 0;
  };

  Subject(const Options& options, const Plan& plan);
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  // Opens the ends and starts the subject's process.
  void start();
  // At a sleep point (or done): waits for go().
  bool asleep() const { return state_ == kAsleep || state_ == kDone; }
  bool done() const { return state_ == kDone; }
  // Where it sleeps: before the move `move()` of the opponent (inward) or
  // of the program, which thinks nextthinkns() first.
  int move() const { return move_; }
  bool nextinward() const { return nextinward_; }
  long long nextthinkns() const;
  // The side whose think has ended moves; `first`: no other subject moved
  // since the think.
  void go(bool first);

  // The poll loop: its two descriptors, what they had, its own deadline
  // (-1: none) and that deadline's arrival.
  void pollfds(pollfd fds[2]) const;
  void onpoll(const pollfd fds[2], long long now);
  long long timer() const { return timer_; }
  void ontimer(long long now);

  // Ends the game and the subject's process; gives its allocations per
  // move and its peak resident memory.
  void finish();
  double allocationspermove() const { return allocationspermove_; }
  long peakrsskb() const { return peakrsskb_; }

  pid_t pid() const { return pid_; }
  bool isbridge() const { return options_.bridge; }
  const std::vector<Exchange>& exchanges() const { return exchanges_; }
  [[noreturn]] void fail(const std::string& why) const;

 private:
  enum State {
    kLogin,           // the bridge logs in; the program's set-up runs meanwhile
    kRequestPending,  // the match request goes out at the timer, its answer awaited
    kAsleep,          // until go()
    kMoveToProgram,   // until the program has our MOVE
    kMoveToServer,    // until the server has the program's move line
    kDone,
  };

  void startprocess(const std::string& port);
  void acceptserver();
  void sendserver(const std::string& text);
  void flushprogram();
  void serveprogram(long long now);
  void onserverline(const std::string& line, long long now);
  void sendopponentmove();
  void record(bool inward, long long startns, long long endns);

  const Options options_;
  const Plan& plan_;
  TempFolder folder_;
  AllocationCount allocations_;
  FakeGmp program_;

  int listener_ = -1;
  int server_ = -1;  // the server's end of the connection
  int master_ = -1, slave_ = -1;  // the program's end, and the other end kept open
  std::string linepath_;
  std::unique_ptr<BridgeProcess> bridgeprocess_;
  pid_t pid_ = -1;

  State state_ = kLogin;
  std::string received_;
  int loginstep_ = 0;
  long long timer_ = -1;
  int move_ = 0;
  bool nextinward_ = true;
  bool first_ = true;
  long long sentat_ = 0;   // the opponent's move went out
  long long movedat_ = 0;  // the program's move went out
  bool atonce_ = false;    // the program answers this move at once
  size_t movesseen_ = 0;   // MOVE packets the program has had
  long long allocationsstart_ = 0;
  double allocationspermove_ = 0;
  long peakrsskb_ = 0;
  std::vector<Exchange> exchanges_;
};

#endif  // BENCH_LIMIT_SUBJECT_H_
