// An environment of its own for tests of the relay in one process: a
// clock that moves only when the relay would sleep, a server played by a
// script of steps (pieces to send, lines the bridge must send, pauses, a
// close or a reset, a key, a stop signal), and a COM-port program with
// answers that come after a think of its own.  Nothing real waits: a
// stall of minutes costs no time.
//
//   FakeEnv env;
//   env.send(greeting).expect("alice\n").pause(5000).send(rest);
//   FakeProgram program(&env);
//   program.answer(4, 16, 300);
//   ... a Session on an EventLoop(&env), run until it ends ...
//   EXPECT_TRUE(env.failures().empty());
#ifndef TESTS_HARNESS_FAKE_ENV_H_
#define TESTS_HARNESS_FAKE_ENV_H_

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "link/programlink.h"
#include "platform/env.h"

class FakeEnv : public platform::Env {
 public:
  // ---- The server's script, run in order as the clock goes.
  FakeEnv& send(const std::string& piece);  // one piece, as one receive takes it
  // The script starts once the bridge has connected.  The bridge's next
  // bytes must be these; a mismatch, or nothing within `timeoutms`, is a
  // failure that ends the script.
  FakeEnv& expect(const std::string& bytes, int timeoutms = 120000);
  FakeEnv& pause(int ms);
  FakeEnv& close();  // the server closes the connection
  FakeEnv& reset();  // it is reset
  FakeEnv& acceptnext();  // the bridge's next connection goes on with the script
  FakeEnv& refuse(int count = 1);  // the bridge's next connections are refused
  FakeEnv& key(int code);
  FakeEnv& signal(int number);

  // ---- What happened.
  int64_t now() const { return now_; }
  const std::string& sent() const { return sent_; }   // all the bridge sent
  // When the bridge sent the line that begins with `text` (the first
  // time), or -1.
  int64_t senttime(const std::string& text) const;
  // When the server's piece that begins with `text` reached the bridge's
  // side (the first such), or -1.
  int64_t piecetime(const std::string& text) const;
  int connections() const { return connections_; }
  bool scriptdone() const { return step_ >= steps_.size(); }
  const std::vector<std::string>& failures() const { return failures_; }

  // ---- The environment.
  int64_t nowms() override { return now_; }
  platform::WaitResult wait(const platform::WaitSet& set, int timeoutms,
                            platform::WaitReady* ready) override;
  int readkey() override;
  void endkeyboardcheck() override {}
  int stopsignal() override { return signal_; }
  bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size) override;
  platform::OpenResult openconnection(uint32_t address, uint16_t port, platform::Socket* sock,
                                      char* reason, size_t size) override;
  bool connectionmade(platform::Socket sock, char* reason, size_t size) override;
  int send(platform::Socket sock, const char* data, int length, char* reason,
           size_t size) override;
  int receive(platform::Socket sock, char* buffer, int length, char* reason,
              size_t size) override;
  bool shutdown(platform::Socket) override { return true; }
  void close(platform::Socket sock) override;

 private:
  enum Kind { kSend, kExpect, kPause, kClose, kReset, kAccept, kRefuse, kKey, kSignal };
  struct Step {
    Kind kind;
    std::string bytes;
    int ms;
  };
  FakeEnv& add(Kind kind, const std::string& bytes, int ms);
  // Runs the steps that can run now; the time the script needs the clock
  // next, or -1.
  int64_t runscript();
  void fail(const std::string& why);

  int64_t now_ = 0;
  std::vector<Step> steps_;
  size_t step_ = 0;
  int64_t stepstart_ = 0;
  bool stepstarted_ = false;

  platform::Socket socket_ = platform::kInvalidSocket;  // the bridge's current connection
  int connections_ = 0;
  int refusals_ = 0;
  bool closed_ = false, reset_ = false;
  std::deque<std::string> pieces_;  // to the bridge
  std::string sent_;                // from the bridge
  size_t consumed_ = 0;             // of sent_, by expect steps
  std::vector<std::pair<int64_t, size_t>> sendtimes_;  // when each send began, and where
  std::vector<std::pair<int64_t, std::string>> piecetimes_;  // when each piece came
  std::deque<int> keys_;
  int signal_ = 0;
  int scriptconnection_ = 1;  // the connection the script speaks on
  std::vector<std::string> failures_;
};

// The COM-port program: its answers, in order, each `thinkms` after the
// move it answers went to it (the first, after the start).  Its calls
// are written as the test double of the link library writes them.
class FakeProgram : public ProgramLink {
 public:
  explicit FakeProgram(FakeEnv* env) : env_(env) {}
  void answer(int32_t x, int32_t y, int thinkms = 0);
  // The program thinks about its first move from now (it plays Black).
  void startthinking();
  // The program's line hangs up at `when`.
  void goneat(int64_t when) { goneat_ = when; }
  // It plays one game: newgame fails.
  void refusenewgame() { refusenewgame_ = true; }

  const std::string& calls() const { return calls_; }
  // When sendxy was called the `n`th time (from 0), or -1.
  int64_t sendxytime(size_t n) const { return n < sendxytimes_.size() ? sendxytimes_[n] : -1; }

  bool newgame(int32_t colorcode) override;
  bool sendxy(int32_t x, int32_t y) override;
  bool receivexy(int32_t* x, int32_t* y) override;
  LineCheck checkline(int64_t* line, int32_t* waitms) override;

 private:
  struct Answer {
    int32_t x, y;
    int thinkms;
  };
  FakeEnv* env_;
  std::deque<Answer> answers_;
  int64_t due_ = -1;  // when the next answer is there; -1: not asked
  int64_t goneat_ = -1;
  bool refusenewgame_ = false;
  std::string calls_;
  std::vector<int64_t> sendxytimes_;
};

#endif  // TESTS_HARNESS_FAKE_ENV_H_
