/*
 * Simulates the network, keyboard, signals and clock for the bridge's relay without real time
 * passing. A script of steps is built with the chained builder calls; runscript carries it out
 * whenever wait or readkey is called. Each script step either acts at once or stops until the
 * bridge's data, a new connection or a later time on the simulated clock. wait moves now_ forward
 * to the next moment anything can happen. The socket calls hand the script's pieces to the bridge
 * and collect what it sends in sent_. FakeProgram answers moves after a think time measured on
 * this clock.
 */
#include "tests/harness/fake_env.h"

#include <stdio.h>
#include <string.h>

namespace {

// Marks a time that never comes, for earliest and the script's wake-up time.
const int64_t kNever = -1;
// Each opened connection gets the next number (the second gets 101), so a socket from an earlier
// connection never matches socket_.
const platform::Socket kFirstSocket = 100;

int64_t earliest(int64_t a, int64_t b) {
  if (a == kNever)
    return b;
  if (b == kNever)
    return a;
  return a < b ? a : b;
}

// For failure messages: "\r\n" becomes "\\r\\n" and byte 0x1b becomes "\\x1b".
std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

FakeEnv& FakeEnv::add(Kind kind, const std::string& bytes, int ms) {
  steps_.push_back(Step{kind, bytes, ms});
  return *this;
}

FakeEnv& FakeEnv::send(const std::string& piece) { return add(kSend, piece, 0); }
FakeEnv& FakeEnv::expect(const std::string& bytes, int timeoutms) {
  return add(kExpect, bytes, timeoutms);
}
FakeEnv& FakeEnv::pause(int ms) { return add(kPause, "", ms); }
FakeEnv& FakeEnv::close() { return add(kClose, "", 0); }
FakeEnv& FakeEnv::reset() { return add(kReset, "", 0); }
FakeEnv& FakeEnv::acceptnext() { return add(kAccept, "", 0); }
FakeEnv& FakeEnv::refuse(int count) { return add(kRefuse, "", count); }
FakeEnv& FakeEnv::key(int code) { return add(kKey, "", code); }
FakeEnv& FakeEnv::signal(int number) { return add(kSignal, "", number); }

// Each send recorded its time and the offset of its data in sent_; this gives the time of the
// first send whose data begins with text, or -1.
int64_t FakeEnv::senttime(const std::string& text) const {
  for (const auto& t : sendtimes_) {
    if (sent_.compare(t.second, text.size(), text) == 0)
      return t.first;
  }
  return -1;
}

// The time at which the script queued the first piece that begins with text, or -1.
int64_t FakeEnv::piecetime(const std::string& text) const {
  for (const auto& p : piecetimes_) {
    if (p.second.compare(0, text.size(), text) == 0)
      return p.first;
  }
  return -1;
}

void FakeEnv::fail(const std::string& why) {
  failures_.push_back(why);
  // Jumping past the last step makes every later runscript call do nothing.
  step_ = steps_.size();  // the script ends
}

// Carries out steps until one must wait, then returns the time at which to try again, or kNever
// when only the bridge can move it on. stepstart_ is when the current step began, so the time-outs
// of expect and pause are measured from there.
int64_t FakeEnv::runscript() {
  // The script's connection has not been opened yet.
  if (connections_ < scriptconnection_)
    return kNever;  // the server waits for the bridge
  while (step_ < steps_.size()) {
    if (!stepstarted_) {
      stepstarted_ = true;
      stepstart_ = now_;
    }
    const Step& step = steps_[step_];
    switch (step.kind) {
      case kSend:
        pieces_.push_back(step.bytes);
        piecetimes_.push_back({now_, step.bytes});
        break;
      case kExpect: {
        // A mismatch fails at once, even before all the bytes have come: when "login\n" is
        // expected, "lo" waits until stepstart_ plus the time-out, but "lx" fails.
        std::string waiting = sent_.substr(consumed_);
        size_t common = waiting.size() < step.bytes.size() ? waiting.size() : step.bytes.size();
        if (waiting.compare(0, common, step.bytes, 0, common) != 0) {
          fail("expected \"" + escaped(step.bytes) + "\", got \"" + escaped(waiting) + "\"");
          return kNever;
        }
        if (waiting.size() < step.bytes.size()) {
          if (now_ >= stepstart_ + step.ms) {
            fail("expected \"" + escaped(step.bytes) + "\", got only \"" + escaped(waiting) +
                 "\" before the time-out");
            return kNever;
          }
          return stepstart_ + step.ms;
        }
        // The next expect starts after the bytes this one matched.
        consumed_ += step.bytes.size();
        break;
      }
      case kPause:
        if (now_ < stepstart_ + step.ms)
          return stepstart_ + step.ms;
        break;
      case kClose:
        closed_ = true;
        break;
      case kReset:
        reset_ = true;
        // Unread pieces are dropped, and receive reports the reset once no later piece is left.
        pieces_.clear();
        break;
      case kAccept:
        // The script waits for the bridge to open a newer connection, then follows that one.
        if (connections_ <= scriptconnection_)
          return kNever;  // the bridge's next connection moves it on
        scriptconnection_ = connections_;
        break;
      case kRefuse:
        // The count adds to the refusals still due, each of which refuses one openconnection.
        refusals_ += step.ms;
        break;
      case kKey:
        keys_.push_back(step.ms);
        break;
      case kSignal:
        signal_ = step.ms;
        break;
    }
    ++step_;
    stepstarted_ = false;
  }
  return kNever;
}

// Each round runs the script; a signal step wins over any ready socket or key. Otherwise now_
// jumps to the earlier of the caller's deadline and the script's wake-up.
platform::WaitResult FakeEnv::wait(const platform::WaitSet& set, int timeoutms,
                                   platform::WaitReady* ready) {
  *ready = platform::WaitReady();
  int64_t deadline = timeoutms < 0 ? kNever : now_ + timeoutms;
  for (;;) {
    int64_t scriptwake = runscript();
    if (signal_ != 0)
      return platform::kWaitInterrupted;
    // Only the current connection reports readiness: readable with pieces queued or after a close
    // or reset, and writable whenever that is asked for.
    bool current = set.server != platform::kInvalidSocket && set.server == socket_;
    ready->server = current && (!pieces_.empty() || closed_ || reset_);
    ready->serverwritable = current && set.serverwrite;
    ready->keyboard = set.keyboard && !keys_.empty();
    if (ready->server || ready->serverwritable || ready->keyboard)
      return platform::kWaitReady;
    int64_t next = earliest(deadline, scriptwake);
    // Neither the deadline nor the script can change anything, so the failure is recorded and
    // signal 15 stops the bridge instead of the test hanging.
    if (next == kNever) {
      // The relay waits for nothing that can come: it would hang.
      fail("the bridge waits for ever (script at step " + std::to_string(step_) + ")");
      signal_ = 15;
      return platform::kWaitInterrupted;
    }
    // The clock only moves forward.
    if (next > now_)
      now_ = next;
    if (deadline != kNever && now_ >= deadline)
      return platform::kWaitTimeout;
  }
}

int FakeEnv::readkey() {
  runscript();
  // -1 when no key is queued.
  if (keys_.empty())
    return -1;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

bool FakeEnv::resolvehost(const char* name, uint32_t* address, char* reason, size_t size) {
  if (strcmp(name, "nngs.test") != 0) {
    snprintf(reason, size, "Name or service not known");
    return false;
  }
  *address = 0x0100007f;
  return true;
}

platform::OpenResult FakeEnv::openconnection(uint32_t, uint16_t, platform::Socket* sock,
                                             char* reason, size_t size) {
  // Refusals are used up before any connection opens.
  if (refusals_ > 0) {
    --refusals_;
    snprintf(reason, size, "Connection refused");
    return platform::kOpenRefused;
  }
  *sock = socket_ = kFirstSocket + connections_;
  ++connections_;
  closed_ = reset_ = false;
  pieces_.clear();
  return platform::kOpenStarted;
}

// The current connection is made at once; an older socket never is.
bool FakeEnv::connectionmade(platform::Socket sock, char*, size_t) { return sock == socket_; }

int FakeEnv::send(platform::Socket sock, const char* data, int length, char* reason,
                  size_t size) {
  if (sock != socket_ || reset_) {
    snprintf(reason, size, "Connection reset by peer");
    return platform::kIoFailed;
  }
  // The offset is taken before the data is added, so senttime finds where this send began.
  sendtimes_.push_back({now_, sent_.size()});
  sent_.append(data, static_cast<size_t>(length));
  return length;
}

int FakeEnv::receive(platform::Socket sock, char* buffer, int length, char* reason,
                     size_t size) {
  if (sock != socket_ || (reset_ && pieces_.empty())) {
    snprintf(reason, size, "Connection reset by peer");
    return platform::kIoFailed;
  }
  // With nothing queued, a closed connection gives 0, the end of the stream; an open one would
  // block.
  if (pieces_.empty())
    return closed_ ? 0 : platform::kIoWouldBlock;
  std::string& piece = pieces_.front();
  // A piece larger than the buffer is handed out over several calls: 10 bytes read with a buffer
  // of 4 give 4, and the other 6 stay at the front.
  size_t count = piece.size() < static_cast<size_t>(length) ? piece.size() : length;
  memcpy(buffer, piece.data(), count);
  piece.erase(0, count);
  if (piece.empty())
    pieces_.pop_front();
  return static_cast<int>(count);
}

void FakeEnv::close(platform::Socket sock) {
  // The closed socket no longer shows as ready, and send and receive on it fail.
  if (sock == socket_)
    socket_ = platform::kInvalidSocket;
}

// ---- The program.

void FakeProgram::answer(int32_t x, int32_t y, int thinkms) {
  answers_.push_back(Answer{x, y, thinkms});
}

// The front answer becomes due its think time after now; with no answer left, due_ stays as it
// was.
void FakeProgram::startthinking() {
  if (!answers_.empty())
    due_ = env_->now() + answers_.front().thinkms;
}

bool FakeProgram::newgame(int32_t colorcode) {
  calls_ += "newgame " + std::to_string(colorcode) + "\n";
  return !refusenewgame_;
}

bool FakeProgram::sendxy(int32_t x, int32_t y) {
  calls_ += "sendxy " + std::to_string(x) + " " + std::to_string(y) + "\n";
  sendxytimes_.push_back(env_->now());
  startthinking();
  return true;
}

// An answer is due only after a sendxy has set due_; handing one out clears due_, so the next
// answer waits for the next sendxy.
bool FakeProgram::receivexy(int32_t* x, int32_t* y) {
  if (answers_.empty() || due_ < 0 || env_->now() < due_)
    return false;
  *x = answers_.front().x;
  *y = answers_.front().y;
  answers_.pop_front();
  due_ = -1;
  calls_ += "receivexy " + std::to_string(*x) + " " + std::to_string(*y) + "\n";
  return true;
}

// A lost line wins over a waiting move. waitms is the time until the next answer or the loss of
// the line, whichever comes first, and -1 when neither is due: with now 100, due_ 150 and goneat_
// 120 it is 20.
LineCheck FakeProgram::checkline(int64_t* line, int32_t* waitms) {
  *line = -1;
  *waitms = -1;
  if (goneat_ >= 0 && env_->now() >= goneat_)
    return kLineGone;
  if (due_ >= 0 && !answers_.empty()) {
    if (env_->now() >= due_)
      return kLineMoveWaiting;
    *waitms = static_cast<int32_t>(due_ - env_->now());
  }
  if (goneat_ >= 0) {
    int32_t left = static_cast<int32_t>(goneat_ - env_->now());
    if (*waitms < 0 || left < *waitms)
      *waitms = left;
  }
  return kLineAlive;
}
