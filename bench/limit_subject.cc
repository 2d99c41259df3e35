/*
 * Plays both ends of the bridge for one subject, the bridge or the ideal relay, and times each
 * move through it. start() listens on loopback, opens a pseudo-terminal and launches the subject
 * with the allocation counter preloaded. After that, the conductor calls pollfds() and onpoll() in
 * a loop, ontimer() when timer() comes due, and go() each time the subject is asleep. onpoll()
 * feeds the program's bytes to the fake GMP program and splits the server's bytes into lines.
 * onserverline() walks the bridge through login and the match request, then checks each of the
 * program's moves and echoes it. finish() reads the allocation count and peak memory, then ends
 * the subject and closes every descriptor.
 */
#include "bench/limit_subject.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

#include "tests/harness/scripted_server.h"
#include "vrdcom/gmp.h"

namespace {

const int kPatienceMs = 30000;  // a bound on the wait for the subject's end

// Reads the peak resident size in kB from the process's status file; atol skips the padding and
// stops at " kB". It gives -1 when no such line is read, for example once the process is gone, so
// call it before the process is reaped.
long peakrsskbof(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return atol(line.c_str() + 6);
  }
  return -1;
}

const char kColumns[] = "ABCDEFGHJKLMNOPQRST";

std::string movetext(int point) {
  int x, y;
  if (point == gmp::kPass || !gmp::xyfrompoint(point, &x, &y))
    return "Pass";
  return kColumns[x - 1] + std::to_string(20 - y);
}

// Black's lines get even numbers and White's odd ones; move 3 gives 6 for the opponent's move and
// 7 for the echo of the program's.
std::string gameline(int number, char color, int point) {
  char text[200];
  snprintf(text, sizeof text,
           "15 Game 1 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n15 %3d(%c): %s\r\n\r\n1 6\r\n",
           number, color, movetext(point).c_str());
  return text;
}

const char kRequest[] =
    "9 Match [19x19] in 40 minutes requested with bob as Black.\r\n"
    "9 Use <match bob W 19 40 0> or <decline bob> to respond.\r\n1 5\r\n";
const char kAnswer[] = "match bob W 19 40 0";
const char kHeader[] = "15 Game 1 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n";
const long long kRequestDelayNs = 200 * 1000000LL;  // once the bridge waits for one

std::string startpiece() {
  return std::string("9 Match [1] with bob in 40 accepted.\r\n1 5\r\n"
                     "9 Creating match [1] with bob.\r\n1 5\r\n") +
         kHeader + kHeader + "\r\n1 6\r\n";
}

// Fixed points derived from the move number, so every subject plays the same game; move 0 gives
// Black 1 and White 4.
int blackpoint(int move) { return 1 + (move * 7) % gmp::kLastPoint; }
int whitepoint(int move) { return 1 + (move * 7 + 3) % gmp::kLastPoint; }

FakeGmp::Options programoptions() {
  FakeGmp::Options options;
  options.color = gmp::kColorWhite;
  options.autoreply = false;  // it thinks until told
  return options;
}

}  // namespace

long long nowns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

Usage usage(pid_t pid) {
  // The file's three numbers are time on a CPU, time waiting to run and time slices run; the
  // middle one is read and dropped.
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  Usage u;
  long long waiting = 0;
  in >> u.cpuns >> waiting >> u.wakeups;
  return u;
}

AllocationCount::AllocationCount(const std::string& path) : path_(path) {
  // Truncated and then filled with eight zero bytes, so the mapping lies inside the file and every
  // run starts from zero. The preloaded counter maps the same file read-write and stores into it;
  // here it is only read. When any step fails, count_ stays unset and value() gives -1 while it is
  // null.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  unsigned long long zero = 0;
  if (fd < 0)
    return;
  if (write(fd, &zero, sizeof zero) == sizeof zero) {
    void* p = mmap(nullptr, sizeof zero, PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED)
      count_ = static_cast<const volatile unsigned long long*>(p);
  }
  close(fd);
}

long long AllocationCount::value() const {
  return count_ == nullptr ? -1 : static_cast<long long>(__atomic_load_n(count_, __ATOMIC_RELAXED));
}

// allocations_ takes its path from folder_, so folder_ must be built first.
Subject::Subject(const Options& options, const Plan& plan)
    : options_(options), plan_(plan), allocations_(folder_.file("allocations")),
      program_(programoptions()) {}

// exit(1) never returns, so each caller goes on only when its step worked.
void Subject::fail(const std::string& why) const {
  fprintf(stderr, "limit_bench (%s): %s\n", options_.bridge ? "bridge" : "ideal relay",
          why.c_str());
  if (bridgeprocess_)
    fprintf(stderr, "bridge output:\n%s\nbridge errors:\n%s\n", bridgeprocess_->output().c_str(),
            bridgeprocess_->errors().c_str());
  exit(1);
}

long long Subject::nextthinkns() const {
  const std::vector<long long>& thinks = nextinward_ ? plan_.opponentthinkns : plan_.programthinkns;
  return thinks[static_cast<size_t>(move_)];
}

// The subject opens the slave by the returned name as its line, and master_ is the program's end
// of it.
void Subject::start() {
  int port = 0;
  listener_ = bindloopback(&port);
  if (listener_ < 0 || listen(listener_, 1) != 0)
    fail("cannot listen");
  termios raw;
  memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;
  char name[128];
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
    fail("no pseudo-terminal");
  linepath_ = name;
  startprocess(std::to_string(port));
}

void Subject::startprocess(const std::string& port) {
  const std::string preload = "LD_PRELOAD=" ALLOCCOUNT_LIBRARY;
  const std::string countfile = "ALLOCCOUNT_FILE=" + allocations_.path();
  if (options_.bridge) {
    BridgeProcess::Options options;
    options.terminal = options_.terminal;
    options.binary = options_.binary;
    // Our own libvrdcom.so, from the bridge's folder; the program's line
    // as its COM1.
    options.env = {"LD_LIBRARY_PATH=", "VRDCOM_COM1=" + linepath_, preload, countfile};
    bridgeprocess_ = std::make_unique<BridgeProcess>(options);
    // The whole console input is typed ahead, beginning with the host and port of the listener.
    bridgeprocess_->type("127.0.0.1\n" + port + "\nalice\n2\n1\n\nalicepw\n");
    pid_ = bridgeprocess_->pid();
    return;
  }
  pid_ = fork();
  if (pid_ < 0)
    fail("fork");
  if (pid_ == 0) {
    setenv("LD_PRELOAD", ALLOCCOUNT_LIBRARY, 1);
    setenv("ALLOCCOUNT_FILE", allocations_.path().c_str(), 1);
    execl(IDEAL_RELAY, IDEAL_RELAY, port.c_str(), linepath_.c_str(), static_cast<char*>(nullptr));
    // _exit, not exit, so a child whose exec failed does not flush or run the benchmark's own
    // handlers.
    _exit(127);
  }
}

void Subject::acceptserver() {
  server_ = accept(listener_, nullptr, nullptr);
  if (server_ < 0)
    fail("accept");
  // Each piece goes out at once, as a server flushes each reply.
  int one = 1;
  setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (options_.bridge)
    sendserver(nngs::kGreeting);
  else
    state_ = kAsleep;  // the relay needs no login
}

void Subject::sendserver(const std::string& text) {
  // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE; a short send counts as a failure.
  if (send(server_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    fail("send to the subject failed");
}

void Subject::flushprogram() {
  uint8_t out[512];
  int n;
  while ((n = program_.takeoutput(out, sizeof out)) > 0) {
    // write may take only part of the bytes, so the loop resumes from where it stopped.
    for (int written = 0; written < n;) {
      ssize_t w = write(master_, out + written, static_cast<size_t>(n - written));
      if (w <= 0)
        fail("write to the program's line failed");
      written += static_cast<int>(w);
    }
  }
}

void Subject::record(bool inward, long long startns, long long endns) {
  // Moves before kWarmupMoves are played but not timed.
  if (move_ < kWarmupMoves)
    return;
  Exchange e;
  e.inward = inward;
  e.move = move_;
  e.thinkns = inward ? plan_.opponentthinkns[static_cast<size_t>(move_)]
                     : plan_.programthinkns[static_cast<size_t>(move_)];
  e.startns = startns;
  e.endns = endns;
  e.first = first_;
  exchanges_.push_back(e);
}

void Subject::go(bool first) {
  if (state_ != kAsleep)
    fail("told to go while busy");
  first_ = first;
  if (nextinward_) {
    sendopponentmove();
    return;
  }
  program_.playmove(whitepoint(move_));
  program_.tick(nowns());
  // Stamped after the program's move is made and before its bytes are written, so the latency
  // covers the write.
  movedat_ = nowns();
  flushprogram();
  state_ = kMoveToServer;
}

void Subject::sendopponentmove() {
  // The count is taken here, at the opponent's move of kAllocationsFrom, and finish() divides the
  // growth since then.
  if (move_ == kAllocationsFrom)
    allocationsstart_ = allocations_.value();
  atonce_ = plan_.programthinkns[static_cast<size_t>(move_)] == 0;
  // When the program answers at once, its reply is queued before the move is sent, so it goes out
  // with the OK.
  if (atonce_)
    program_.replies().push_back(whitepoint(move_));
  sentat_ = nowns();
  sendserver(gameline(2 * move_, 'B', blackpoint(move_)));
  state_ = kMoveToProgram;
}

void Subject::serveprogram(long long now) {
  uint8_t in[512];
  ssize_t n = read(master_, in, sizeof in);
  if (n <= 0)
    return;
  program_.receive(in, static_cast<int>(n), now);
  // A new move is seen by the growth of the received list, not by the packet itself; resent
  // packets do not count again.
  if (state_ == kMoveToProgram && program_.movesreceived().size() > movesseen_) {
    movesseen_ = program_.movesreceived().size();
    record(true, sentat_, now);
    // Taken before the flush, so an at-once move's outward latency starts at its write.
    const long long written = nowns();
    flushprogram();  // its OK, and its move too when it answers at once
    if (atonce_) {
      movedat_ = written;
      state_ = kMoveToServer;
    } else {
      state_ = kAsleep;
      nextinward_ = false;
    }
    return;
  }
  flushprogram();
}

void Subject::onserverline(const std::string& line, long long now) {
  if (state_ == kLogin) {
    // The account, the password, then the five settings.
    std::string expected =
        loginstep_ == 0 ? "alice" : loginstep_ == 1 ? "alicepw" : nngs::kSettingLines[loginstep_ - 2];
    // Lines arrive without their newline, so the expected text drops its own.
    if (!expected.empty() && expected.back() == '\n')
      expected.pop_back();
    if (line != expected)
      fail("at login step " + std::to_string(loginstep_) + " the bridge sent: " + line);
    sendserver(loginstep_ == 0   ? nngs::kPasswordPrompt
               : loginstep_ == 1 ? nngs::kMotd
                                 : nngs::kSettingReplies[loginstep_ - 2]);
    // Seven steps (the account, the password, five settings); the request then waits
    // kRequestDelayNs on the timer.
    if (++loginstep_ == 7) {
      state_ = kRequestPending;
      timer_ = now + kRequestDelayNs;
    }
    return;
  }
  if (state_ == kRequestPending) {
    if (line != kAnswer)
      fail("the bridge answered the request with: " + line);
    sendserver(startpiece());
    state_ = kAsleep;
    return;
  }
  if (state_ != kMoveToServer)
    fail("the subject sent out of turn: " + line);
  if (line != movetext(whitepoint(move_)))
    fail("the program's move came as " + line + ", not " + movetext(whitepoint(move_)));
  record(false, movedat_, now);
  sendserver(gameline(2 * move_ + 1, 'W', whitepoint(move_)));  // the echo
  ++move_;
  nextinward_ = true;
  if (move_ == options_.moves) {
    state_ = kDone;
    return;
  }
  // A think of zero sends the opponent's next move straight after the echo, without waiting for
  // go().
  if (plan_.opponentthinkns[static_cast<size_t>(move_)] == 0)
    sendopponentmove();  // right behind the echo
  else
    state_ = kAsleep;
}

void Subject::ontimer(long long) {
  timer_ = -1;
  // The timer may fire after the bridge has moved on, so the request goes out only while still
  // pending.
  if (state_ == kRequestPending)
    sendserver(kRequest);
}

void Subject::pollfds(pollfd fds[2]) const {
  // Before the connection is accepted, the listener is watched in its place.
  fds[0] = {server_ >= 0 ? server_ : listener_, POLLIN, 0};
  fds[1] = {master_, POLLIN, 0};
}

void Subject::onpoll(const pollfd fds[2], long long now) {
  if (fds[1].revents & POLLIN)
    serveprogram(now);
  // A hang-up or error reaches recv, which returns zero or less, and fail() reports it.
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
    return;
  if (server_ < 0) {
    acceptserver();
    return;
  }
  char buffer[4096];
  ssize_t n = recv(server_, buffer, sizeof buffer, 0);
  if (n <= 0)
    fail("the subject closed the connection");
  received_.append(buffer, static_cast<size_t>(n));
  size_t end;
  // Partial lines stay in received_ until the rest arrives.
  while ((end = received_.find('\n')) != std::string::npos) {
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    onserverline(line, now);
  }
}

void Subject::finish() {
  // With 300 moves and kAllocationsFrom at 200, the growth would be divided by 100.
  const int counted = options_.moves - kAllocationsFrom;
  allocationspermove_ = (allocations_.value() - allocationsstart_) / static_cast<double>(counted);
  peakrsskb_ = peakrsskbof(pid_);
  // The game's result ends the bridge's run by itself; the ideal relay
  // ends when the server closes the connection.
  if (bridgeprocess_) {
    sendserver("9 bob has resigned the game.\r\n9 {Game 1: alice vs bob : Black resigns.}\r\n"
               "1 6\r\n");
    int status = bridgeprocess_->waitexit(kPatienceMs);
    if (status != 0)
      fail("the bridge ended with " + std::to_string(status));
    close(server_);
  } else {
    // Closing the connection makes the relay's read return zero, so it exits, and waitpid reaps
    // it.
    close(server_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  close(master_);
  close(slave_);
  close(listener_);
}
