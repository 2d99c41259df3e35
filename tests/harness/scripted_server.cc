/*
 * Runs a test script against one TCP client on a loopback port. Test code appends steps under
 * mutex_ and writes a byte to a wake pipe. A thread started by the constructor waits for a
 * connection, then takes and runs one step at a time. pump() polls the wake pipe and the client
 * socket together and appends each read to both received_ (the full record) and pending_ (the
 * bytes expect steps consume). fail() and a silent step set ended_, after which the thread only
 * records. The waiting methods read shared state under mutex_ and are signalled through changed_.
 */
#include "tests/harness/scripted_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

typedef std::chrono::steady_clock Clock;

// Clamps at 0, so a passed deadline reads as no time left and never as a negative poll time-out,
// which would mean no limit.
int remainingms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

}  // namespace

int bindloopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and getsockname below reads back the one it chose.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

std::string ScriptedServer::escape(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      // Eight bytes are enough for the five of "\xff" plus its NUL. For example, byte 0x1b becomes
      // the four characters \x1b.
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

ScriptedServer::ScriptedServer() {
  // The pipe is non-blocking, so wake() never blocks on a full pipe and the drain loops stop at an
  // empty one instead of hanging.
  if (pipe2(wakepipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    failures_.push_back(std::string("pipe: ") + strerror(errno));
    return;
  }
  listenfd_ = bindloopback(&port_);
  // The thread starts only when both the pipe and the listening socket exist, so it never polls a
  // missing descriptor.
  if (listenfd_ < 0 || listen(listenfd_, 4) != 0) {
    failures_.push_back(std::string("listen on 127.0.0.1: ") + strerror(errno));
    return;
  }
  thread_ = std::thread(&ScriptedServer::run, this);
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is set under the lock before the wake. The thread, whether accepting, idle in pump
    // or inside a step's wait, sees it at its next check and returns.
    stopping_ = true;
  }
  wake();
  if (thread_.joinable())
    thread_.join();
  // Descriptors are closed only after the join, because the thread uses them until it returns.
  for (int fd : {clientfd_, listenfd_, wakepipe_[0], wakepipe_[1]}) {
    if (fd >= 0)
      ::close(fd);
  }
}

void ScriptedServer::wake() {
  if (wakepipe_[1] >= 0) {
    char byte = 1;
    // A full pipe already wakes the thread; the result does not matter.
    ssize_t ignored = write(wakepipe_[1], &byte, 1);
    (void)ignored;
  }
}

ScriptedServer& ScriptedServer::addstep(StepKind kind, const std::string& bytes, int ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{kind, bytes, ms});
  }
  // The thread may be idle in pump(-1) with no steps. Without this wake it would sleep until the
  // client next sent something.
  wake();
  return *this;
}

ScriptedServer& ScriptedServer::send(const std::string& piece) { return addstep(kSend, piece, 0); }
ScriptedServer& ScriptedServer::expect(const std::string& bytes, int timeout_ms) {
  return addstep(kExpect, bytes, timeout_ms);
}
ScriptedServer& ScriptedServer::expectquiet(int ms) { return addstep(kExpectQuiet, "", ms); }
ScriptedServer& ScriptedServer::acceptnext(int timeout_ms) {
  return addstep(kAccept, "", timeout_ms);
}
ScriptedServer& ScriptedServer::sendafter(const std::string& bytes, const std::string& piece) {
  // Uses the default time-out, kExpectTimeoutMs.
  expect(bytes);
  return send(piece);
}
ScriptedServer& ScriptedServer::pause(int ms) { return addstep(kPause, "", ms); }
ScriptedServer& ScriptedServer::close() { return addstep(kClose, "", 0); }
ScriptedServer& ScriptedServer::reset() { return addstep(kReset, "", 0); }
ScriptedServer& ScriptedServer::silent() { return addstep(kSilent, "", 0); }

ScriptedServer& ScriptedServer::scriptgreeting() { return send(nngs::kGreeting); }

ScriptedServer& ScriptedServer::scriptlogin(const std::string& account,
                                            const std::string& password,
                                            bool clientflagstored) {
  // Both the prompt and the later reply change with clientflagstored. The expected account and
  // password lines end in a bare "\n".
  sendafter(account + "\n", clientflagstored ? nngs::kClientPasswordPrompt : nngs::kPasswordPrompt);
  return sendafter(password + "\n", clientflagstored ? nngs::kClientMotd : nngs::kMotd);
}

ScriptedServer& ScriptedServer::scriptguestlogin(const std::string& account) {
  return sendafter(account + "\n", nngs::guestwelcome(account));
}

ScriptedServer& ScriptedServer::scriptwrongpassword(const std::string& account,
                                                    const std::string& password) {
  sendafter(account + "\n", nngs::kPasswordPrompt);
  return sendafter(password + "\n", nngs::kInvalidPassword);
}

ScriptedServer& ScriptedServer::scriptsettings() {
  // The client must send the five lines in this order, and each reply is sent only after its own
  // line has arrived.
  for (int i = 0; i < 5; ++i)
    sendafter(nngs::kSettingLines[i], nngs::kSettingReplies[i]);
  return *this;
}

ScriptedServer& ScriptedServer::scriptsession(const std::string& account,
                                              const std::string& password) {
  scriptgreeting();
  scriptlogin(account, password);
  return scriptsettings();
}

std::string ScriptedServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool ScriptedServer::waitdone(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // busy_ covers the step that has been popped from steps_ but has not finished, so an empty queue
  // alone does not count as done.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return ended_ || (steps_.empty() && !busy_); });
}

bool ScriptedServer::waitreceived(const std::string& bytes, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return received_.find(bytes) != std::string::npos; });
}

bool ScriptedServer::waitclientclosed(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return clientclosed_; });
}

bool ScriptedServer::accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

std::vector<std::string> ScriptedServer::failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

void ScriptedServer::fail(const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(message);
    // Once ended_ is set, run() takes no further steps, and the rest of the queue stays unrun.
    ended_ = true;
  }
  // A client blocked on a read must not wait for a script that will not
  // go on: it sees the end of the stream.
  if (clientfd_ >= 0 && !writeclosed_) {
    shutdown(clientfd_, SHUT_WR);
    writeclosed_ = true;
  }
  changed_.notify_all();
}

bool ScriptedServer::acceptclient(int timeout_ms) {
  // A negative time-out means no limit, and the deadline is then unused. A time-out of 0 returns
  // false before any poll.
  Clock::time_point deadline = after(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_)
        return false;
    }
    int wait = timeout_ms < 0 ? -1 : remainingms(deadline);
    if (timeout_ms >= 0 && wait == 0)
      return false;
    pollfd p[2] = {{listenfd_, POLLIN, 0}, {wakepipe_[0], POLLIN, 0}};
    // EINTR simply goes round the loop again; any other poll error gives up.
    if (poll(p, 2, wait) < 0 && errno != EINTR)
      return false;
    if (p[1].revents) {
      char drain[64];
      // Drains every queued wake byte; the read stops with EAGAIN once the non-blocking pipe is
      // empty.
      while (read(wakepipe_[0], drain, sizeof drain) > 0) {
      }
    }
    if (p[0].revents & POLLIN) {
      // A failed accept falls back into the loop and polls again until the deadline.
      int fd = accept4(listenfd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        clientfd_ = fd;
        accepted_ = true;
        changed_.notify_all();
        return true;
      }
    }
  }
}

void ScriptedServer::pump(int timeout_ms) {
  bool reading;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reading = clientfd_ >= 0 && !clientclosed_;
  }
  // poll ignores a pollfd whose fd is -1. Once the client has closed or been reset, only the wake
  // pipe is watched; a closed socket would otherwise report readable on every call.
  pollfd p[2] = {{wakepipe_[0], POLLIN, 0}, {reading ? clientfd_ : -1, POLLIN, 0}};
  // On time-out or a poll error nothing is recorded, and callers check their own state again.
  if (poll(p, 2, timeout_ms) <= 0)
    return;
  if (p[0].revents) {
    char drain[64];
    while (read(wakepipe_[0], drain, sizeof drain) > 0) {
    }
  }
  if (p[1].revents) {
    char buffer[65536];
    ssize_t n = recv(clientfd_, buffer, sizeof buffer, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n > 0) {
      received_.append(buffer, static_cast<size_t>(n));
      pending_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      clientclosed_ = true;
    }
    changed_.notify_all();
  }
}

void ScriptedServer::run() {
  // Blocks until the first client connects or the destructor runs; with no client, no step ever
  // runs.
  if (!acceptclient())
    return;
  for (;;) {
    Step step;
    bool have = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_)
        return;
      if (!ended_ && !steps_.empty()) {
        step = steps_.front();
        steps_.pop_front();
        busy_ = true;
        have = true;
      }
    }
    if (!have) {
      pump(-1);  // idle: record what the client sends until woken
      continue;
    }
    // A failed step has ended the script through fail(); the loop goes
    // on recording what the client sends.
    runstep(step);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
      // A silent step ends the script only once it is reached, so the steps before it run
      // normally.
      if (step.kind == kSilent)
        ended_ = true;
    }
    changed_.notify_all();
  }
}

// The result is false exactly when fail() was called; run() does not use it.
bool ScriptedServer::runstep(const Step& step) {
  switch (step.kind) {
    case kSend: {
      if (clientfd_ < 0 || writeclosed_) {
        fail("send after the connection was closed: \"" + escape(step.bytes) + "\"");
        return false;
      }
      // One call; a short send (not expected for test-sized pieces) is
      // completed rather than lost.
      size_t sent = 0;
      while (sent < step.bytes.size()) {
        ssize_t n = ::send(clientfd_, step.bytes.data() + sent, step.bytes.size() - sent,
                           MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EINTR)
            continue;
          fail(std::string("send failed: ") + strerror(errno));
          return false;
        }
        sent += static_cast<size_t>(n);
      }
      return true;
    }
    case kExpect: {
      Clock::time_point deadline = after(step.ms);
      for (;;) {
        // Compares only the bytes received so far, so a wrong prefix fails at once rather than at
        // the time-out. With expect "alice\n" and pending "al" the check passes and the step
        // waits; with pending "ab" it fails.
        size_t have = pending_.size() < step.bytes.size() ? pending_.size() : step.bytes.size();
        if (pending_.compare(0, have, step.bytes, 0, have) != 0) {
          fail("expected \"" + escape(step.bytes) + "\", got \"" + escape(pending_) + "\"");
          return false;
        }
        if (have == step.bytes.size()) {
          // Only the expected bytes are consumed; anything after them stays in pending_ for the
          // next step.
          pending_.erase(0, have);
          return true;
        }
        bool closed;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // stopping_ counts as closed, so the destructor is not held up for the full time-out.
          closed = clientclosed_ || stopping_;
        }
        if (closed || remainingms(deadline) == 0) {
          fail("expected \"" + escape(step.bytes) + "\", got only \"" + escape(pending_) +
               (closed ? "\" before the client closed" : "\" before the time-out"));
          return false;
        }
        pump(remainingms(deadline));
      }
    }
    case kExpectQuiet:
    case kPause: {
      Clock::time_point deadline = after(step.ms);
      for (;;) {
        // Unconsumed bytes from before this step fail it just as new ones do. A pause never
        // checks, and leaves the bytes in pending_ for the next expect.
        if (step.kind == kExpectQuiet && !pending_.empty()) {
          fail("expected quiet for " + std::to_string(step.ms) + " ms, got \"" +
               escape(pending_) + "\"");
          return false;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // A stop during the wait ends the step early as a success.
          if (stopping_)
            return true;
        }
        int left = remainingms(deadline);
        if (left == 0)
          return true;
        pump(left);
      }
    }
    case kClose:
      if (clientfd_ >= 0 && !writeclosed_)
        shutdown(clientfd_, SHUT_WR);
      // Set even when there is no client, so any later send step fails.
      writeclosed_ = true;
      return true;
    case kReset:
      if (clientfd_ >= 0) {
        // Lingering with a time of 0 makes close() drop the connection with a reset instead of a
        // FIN.
        linger abort = {1, 0};
        setsockopt(clientfd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        std::lock_guard<std::mutex> lock(mutex_);
        ::close(clientfd_);
        // At -1, pump() stops watching the socket and later send steps fail.
        clientfd_ = -1;
      }
      writeclosed_ = true;
      return true;
    case kSilent:
      return true;
    case kAccept: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closes the old connection and, below, drops its unconsumed bytes, so the next expect
        // sees only the new client's bytes; received_ keeps everything.
        if (clientfd_ >= 0)
          ::close(clientfd_);
        clientfd_ = -1;
        clientclosed_ = false;
      }
      writeclosed_ = false;
      pending_.clear();
      // Unlike the first accept in run(), this one is bounded by the step's time-out.
      if (!acceptclient(step.ms)) {
        fail("no new connection within " + std::to_string(step.ms) + " ms");
        return false;
      }
      return true;
    }
  }
  return true;
}

// A bound socket that never listens makes the kernel refuse connections to it. On failure fd_
// stays -1 and port() returns 0.
RefusingPort::RefusingPort() { fd_ = bindloopback(&port_); }

RefusingPort::~RefusingPort() {
  if (fd_ >= 0)
    ::close(fd_);
}
