// The fake Go program on a pseudo-terminal, for the tests and the
// benchmark of the built library (POSIX only).
#ifndef VRDCOM_FAKEGMPONPTY_H_
#define VRDCOM_FAKEGMPONPTY_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "vrdcom/fakegmp.h"

// A FakeGmp on the master side of a pseudo-terminal, served by a thread.
class FakeGmpOnPty {
 public:
  explicit FakeGmpOnPty(const FakeGmp::Options& options);
  ~FakeGmpOnPty();
  FakeGmpOnPty(const FakeGmpOnPty&) = delete;
  FakeGmpOnPty& operator=(const FakeGmpOnPty&) = delete;

  bool ok() const { return master_ >= 0; }
  // The terminal's path, for VRDCOM_COM<n>.
  const char* path() const { return path_; }
  int terminalfd() const { return slave_; }

  // Runs f on the fake program, with the serving thread held off.
  template <typename F>
  auto with(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(program_);
  }
  // Waits until done(program) holds; false after timeoutms.
  bool waituntil(const std::function<bool(const FakeGmp&)>& done, int timeoutms);

 private:
  void serve();

  int master_ = -1;
  int slave_ = -1;  // kept open, so that the master never sees a hang-up
  char path_[128] = {};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  FakeGmp program_;
  std::thread thread_;
};

#endif  // VRDCOM_FAKEGMPONPTY_H_
