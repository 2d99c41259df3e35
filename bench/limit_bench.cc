// The bridge against the limit, in one run.  This program plays both ends
// of the bridge: a server on loopback that speaks the NNGS client-mode
// text, and a GMP program on a pseudo-terminal that acknowledges each move
// at once, then thinks a random time (never a multiple of any poll
// period), and now and then answers at once, its move right behind its OK.
// The bridge runs with our real libvrdcom.so.  Then the ideal relay
// (ideal_relay: one process blocked in poll(2) on the same kind of socket
// and pseudo-terminal) plays the same moves with the same thinking times,
// and the two are set side by side:
//
//   - latency server -> program (the server's send of the opponent's move
//     line to the program's read of the MOVE packet) and program -> server
//     (the program's write of its MOVE to the server's read of the move
//     line), median, p90 and p99, and the latter once more for the moves
//     that came right behind their OK;
//   - wake-ups per second and CPU while the program thinks, and while the
//     opponent thinks (one long think of each, --idle seconds);
//   - heap allocations per move once the game runs (alloccount, preloaded);
//   - peak resident memory.
//
// Usage: limit_bench [--moves N] [--rounds N] [--idle SECONDS] [--seed N] [--terminal]
//                    [--bridge PATH]
//   --rounds    games of each subject, in turn (default 2: ideal, bridge,
//               bridge, ideal); their latencies are pooled
//   --terminal  the bridge's console on a pseudo-terminal instead of a pipe
//   --bridge    another build of the bridge (with the libvrdcom.so beside it)
// Not a test: it asserts nothing about speed.  scripts/bench.sh runs it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/scripted_server.h"
#include "vrdcom/fakegmp.h"
#include "vrdcom/gmp.h"

namespace {

struct Settings {
  int moves = 300;
  int idleseconds = 5;
  unsigned seed = 1;
  int rounds = 2;
  bool terminal = false;
  std::string bridge;  // empty: this build's
};

// The program thinks 2 to 30 ms, or answers at once one time in four; the
// opponent thinks 2 to 30 ms.  Drawn in nanoseconds, so no think is a
// multiple of any poll period.
const double kThinkMinMs = 2.0;
const double kThinkMaxMs = 30.0;
const double kAtOnceShare = 0.25;
const int kWarmupMoves = 2;        // not in the latencies
const int kProgramIdleMove = 2;    // the program thinks --idle seconds here
const int kOpponentIdleMove = 3;   // and the opponent before this move
const int kAllocationsFrom = 5;    // allocations are counted from this move on
const long long kSettleNs = 50 * 1000000LL;  // before an idle window is measured
const int kPatienceMs = 30000;     // a bound on any wait for the subject

long long nowns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The CPU time (ns) and the times it was put on a CPU (its wake-ups).
struct Usage {
  long long cpuns = 0;
  long long wakeups = 0;
};

Usage usage(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  Usage u;
  long long waiting = 0;
  in >> u.cpuns >> waiting >> u.wakeups;
  return u;
}

long peakrsskb(pid_t pid) {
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

std::string startpiece() {
  return std::string("9 Match [1] with bob in 40 accepted.\r\n1 5\r\n"
                     "9 Creating match [1] with bob.\r\n1 5\r\n") +
         kHeader + kHeader + "\r\n1 6\r\n";
}

// The file alloccount keeps its count in, mapped here too.
class AllocationCount {
 public:
  explicit AllocationCount(const std::string& path) : path_(path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    uint64_t zero = 0;
    if (fd < 0 || write(fd, &zero, sizeof zero) != sizeof zero)
      return;
    void* p = mmap(nullptr, sizeof zero, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED)
      count_ = static_cast<const volatile uint64_t*>(p);
  }
  const std::string& path() const { return path_; }
  long long value() const {
    return count_ == nullptr ? -1 : static_cast<long long>(__atomic_load_n(count_, __ATOMIC_RELAXED));
  }

 private:
  std::string path_;
  const volatile uint64_t* count_ = nullptr;
};

// What one run of a subject gives.
struct Figures {
  std::vector<double> inward, outward, outwardatonce;  // microseconds
  double programthinkwakeups = 0, programthinkcpu = 0;  // per second, % of a core
  double opponentthinkwakeups = 0, opponentthinkcpu = 0;
  double allocationspermove = 0;
  long peakrsskb = 0;

  // Takes in one more round of the same subject: its latencies pooled,
  // its rates averaged over the rounds, its peak the highest.
  void add(const Figures& round, int roundsbefore) {
    auto pool = [](std::vector<double>* all, const std::vector<double>& more) {
      all->insert(all->end(), more.begin(), more.end());
    };
    pool(&inward, round.inward);
    pool(&outward, round.outward);
    pool(&outwardatonce, round.outwardatonce);
    auto average = [roundsbefore](double* all, double more) {
      *all = (*all * roundsbefore + more) / (roundsbefore + 1);
    };
    average(&programthinkwakeups, round.programthinkwakeups);
    average(&programthinkcpu, round.programthinkcpu);
    average(&opponentthinkwakeups, round.opponentthinkwakeups);
    average(&opponentthinkcpu, round.opponentthinkcpu);
    average(&allocationspermove, round.allocationspermove);
    peakrsskb = std::max(peakrsskb, round.peakrsskb);
  }
};

// The thinking times of a game, the same for both subjects.
struct Script {
  std::vector<long long> programthinkns;  // 0: it answers at once
  std::vector<long long> opponentthinkns;

  Script(const Settings& settings) {
    std::mt19937_64 random(settings.seed);
    std::uniform_real_distribution<double> think(kThinkMinMs * 1e6, kThinkMaxMs * 1e6);
    std::uniform_real_distribution<double> share(0, 1);
    for (int i = 0; i < settings.moves; ++i) {
      programthinkns.push_back(share(random) < kAtOnceShare ? 0
                                                             : static_cast<long long>(think(random)));
      opponentthinkns.push_back(static_cast<long long>(think(random)));
    }
    programthinkns[kProgramIdleMove] = settings.idleseconds * 1000000000LL;
    opponentthinkns[kOpponentIdleMove] = settings.idleseconds * 1000000000LL;
  }
};

int blackpoint(int move) { return 1 + (move * 7) % gmp::kLastPoint; }
int whitepoint(int move) { return 1 + (move * 7 + 3) % gmp::kLastPoint; }

// One game of a subject: the bridge, or the ideal relay.
class Game {
 public:
  Game(const Settings& settings, const Script& script, bool bridge)
      : settings_(settings), script_(script), bridge_(bridge),
        allocations_(folder_.file("allocations")), program_(programoptions()) {}

  Figures play();

 private:
  enum State {
    kLogin,            // the bridge logs in; the program's set-up runs meanwhile
    kRequestPending,   // the match request is out, its answer awaited
    kOpponentThinks,   // until the timer: then the opponent's move goes out
    kMoveToProgram,    // until the program has our MOVE
    kProgramThinks,    // until the timer: then the program moves
    kMoveToServer,     // until the server has the program's move line
    kDone,
  };

  static FakeGmp::Options programoptions() {
    FakeGmp::Options options;
    options.color = gmp::kColorWhite;
    options.autoreply = false;  // it thinks until told
    return options;
  }

  [[noreturn]] void fail(const std::string& why);
  void openends();
  void startsubject();
  void acceptserver();
  void serveprogram(long long now);
  void flushprogram();
  void onserverline(const std::string& line, long long now);
  void ontimer(long long now);
  void sendserver(const std::string& text);

  const Settings& settings_;
  const Script& script_;
  const bool bridge_;
  TempFolder folder_;
  AllocationCount allocations_;
  FakeGmp program_;
  Figures figures_;

  int listener_ = -1;
  int server_ = -1;  // the server's end of the connection
  int port_ = 0;
  int master_ = -1, slave_ = -1;  // the program's end, and the other end kept open
  std::string linepath_;
  std::unique_ptr<BridgeProcess> bridgeprocess_;
  pid_t pid_ = -1;

  State state_ = kLogin;
  std::string received_;
  int loginstep_ = 0;
  long long timer_ = -1;
  int move_ = 0;
  long long sentat_ = 0;        // the opponent's move went out
  long long movedat_ = 0;       // the program's move went out
  bool atonce_ = false;
  size_t movesseen_ = 0;        // MOVE packets the program has had
  long long allocationsstart_ = 0;
};

void Game::fail(const std::string& why) {
  fprintf(stderr, "limit_bench (%s): %s\n", bridge_ ? "bridge" : "ideal relay", why.c_str());
  if (bridgeprocess_)
    fprintf(stderr, "bridge output:\n%s\nbridge errors:\n%s\n", bridgeprocess_->output().c_str(),
            bridgeprocess_->errors().c_str());
  exit(1);
}

void Game::openends() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("cannot listen");
  port_ = ntohs(address.sin_port);
  termios raw;
  memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;
  char name[128];
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
    fail("no pseudo-terminal");
  linepath_ = name;
}

void Game::startsubject() {
  const std::string preload = "LD_PRELOAD=" ALLOCCOUNT_LIBRARY;
  const std::string countfile = "ALLOCCOUNT_FILE=" + allocations_.path();
  if (bridge_) {
    BridgeProcess::Options options;
    options.terminal = settings_.terminal;
    options.binary = settings_.bridge;
    // Our own libvrdcom.so, from the bridge's folder; the program's line
    // as its COM1.
    options.env = {"LD_LIBRARY_PATH=", "VRDCOM_COM1=" + linepath_, preload, countfile};
    bridgeprocess_ = std::make_unique<BridgeProcess>(options);
    bridgeprocess_->type("127.0.0.1\n" + std::to_string(port_) + "\nalice\n2\n1\n\nalicepw\n");
    pid_ = bridgeprocess_->pid();
    return;
  }
  pid_ = fork();
  if (pid_ < 0)
    fail("fork");
  if (pid_ == 0) {
    setenv("LD_PRELOAD", ALLOCCOUNT_LIBRARY, 1);
    setenv("ALLOCCOUNT_FILE", allocations_.path().c_str(), 1);
    std::string port = std::to_string(port_);
    execl(IDEAL_RELAY, IDEAL_RELAY, port.c_str(), linepath_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

void Game::acceptserver() {
  server_ = accept(listener_, nullptr, nullptr);
  if (server_ < 0)
    fail("accept");
  // Each piece goes out at once, as a server flushes each reply.
  int one = 1;
  setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (bridge_) {
    sendserver(nngs::kGreeting);
  } else {
    state_ = kOpponentThinks;
    timer_ = nowns() + script_.opponentthinkns[0];
  }
}

void Game::sendserver(const std::string& text) {
  if (send(server_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    fail("send to the subject failed");
}

void Game::flushprogram() {
  uint8_t out[512];
  int n;
  while ((n = program_.takeoutput(out, sizeof out)) > 0) {
    for (int written = 0; written < n;) {
      ssize_t w = write(master_, out + written, static_cast<size_t>(n - written));
      if (w <= 0)
        fail("write to the program's line failed");
      written += static_cast<int>(w);
    }
  }
}

void Game::serveprogram(long long now) {
  uint8_t in[512];
  ssize_t n = read(master_, in, sizeof in);
  if (n <= 0)
    return;
  program_.receive(in, static_cast<int>(n), now);
  if (state_ == kMoveToProgram && program_.movesreceived().size() > movesseen_) {
    movesseen_ = program_.movesreceived().size();
    if (move_ >= kWarmupMoves)
      figures_.inward.push_back((now - sentat_) / 1000.0);
    const long long written = nowns();
    flushprogram();  // its OK, and its move too when it answers at once
    if (atonce_) {
      movedat_ = written;
      state_ = kMoveToServer;
    } else {
      state_ = kProgramThinks;
      timer_ = nowns() + script_.programthinkns[move_];
    }
    return;
  }
  flushprogram();
}

void Game::ontimer(long long now) {
  timer_ = -1;
  if (state_ == kRequestPending) {
    sendserver(kRequest);
    return;
  }
  if (state_ == kOpponentThinks) {
    if (move_ == kAllocationsFrom)
      allocationsstart_ = allocations_.value();
    atonce_ = script_.programthinkns[move_] == 0;
    if (atonce_)
      program_.replies().push_back(whitepoint(move_));
    sentat_ = nowns();
    sendserver(gameline(2 * move_, 'B', blackpoint(move_)));
    state_ = kMoveToProgram;
    return;
  }
  if (state_ == kProgramThinks) {
    program_.playmove(whitepoint(move_));
    program_.tick(now);
    movedat_ = nowns();
    flushprogram();
    state_ = kMoveToServer;
  }
}

void Game::onserverline(const std::string& line, long long now) {
  if (state_ == kLogin) {
    // The account, the password, then the five settings.
    std::string expected =
        loginstep_ == 0 ? "alice" : loginstep_ == 1 ? "alicepw" : nngs::kSettingLines[loginstep_ - 2];
    if (!expected.empty() && expected.back() == '\n')
      expected.pop_back();
    if (line != expected)
      fail("at login step " + std::to_string(loginstep_) + " the bridge sent: " + line);
    sendserver(loginstep_ == 0   ? nngs::kPasswordPrompt
               : loginstep_ == 1 ? nngs::kMotd
                                 : nngs::kSettingReplies[loginstep_ - 2]);
    if (++loginstep_ == 7) {
      // The request comes a little later, once the bridge waits for one.
      state_ = kRequestPending;
      timer_ = now + 200 * 1000000LL;
    }
    return;
  }
  if (state_ == kRequestPending) {
    if (line != kAnswer)
      fail("the bridge answered the request with: " + line);
    sendserver(startpiece());
    state_ = kOpponentThinks;
    timer_ = nowns() + script_.opponentthinkns[0];
    return;
  }
  if (state_ != kMoveToServer)
    fail("the subject sent out of turn: " + line);
  if (line != movetext(whitepoint(move_)))
    fail("the program's move came as " + line + ", not " + movetext(whitepoint(move_)));
  if (move_ >= kWarmupMoves) {
    double us = (now - movedat_) / 1000.0;
    figures_.outward.push_back(us);
    if (atonce_)
      figures_.outwardatonce.push_back(us);
  }
  sendserver(gameline(2 * move_ + 1, 'W', whitepoint(move_)));
  ++move_;
  if (move_ == settings_.moves) {
    state_ = kDone;
    return;
  }
  state_ = kOpponentThinks;
  timer_ = nowns() + script_.opponentthinkns[move_];
}

// An idle window: from a little after a long think begins to its end, the
// subject's wake-ups and CPU.
struct Window {
  long long start = -1;
  long long end = -1;
  Usage at;
  bool opened = false;
  bool measured = false;
};

Figures Game::play() {
  openends();
  startsubject();
  Window programwindow, opponentwindow;
  long long lastevent = nowns();
  while (state_ != kDone) {
    long long now = nowns();
    if (state_ == kProgramThinks && move_ == kProgramIdleMove && programwindow.start < 0) {
      programwindow.start = now + kSettleNs;
      programwindow.end = timer_;
    }
    if (state_ == kOpponentThinks && move_ == kOpponentIdleMove && opponentwindow.start < 0 &&
        timer_ >= 0) {
      opponentwindow.start = now + kSettleNs;
      opponentwindow.end = timer_;
    }
    long long wake = timer_;
    for (Window* w : {&programwindow, &opponentwindow}) {
      if (w->start >= 0 && !w->opened) {
        if (now >= w->start) {
          w->at = usage(pid_);
          w->start = now;
          w->opened = true;
        } else if (wake < 0 || w->start < wake) {
          wake = w->start;
        }
      }
    }
    pollfd fds[2] = {{server_ >= 0 ? server_ : listener_, POLLIN, 0}, {master_, POLLIN, 0}};
    long long left = wake >= 0 ? std::max(0LL, wake - now) : kPatienceMs * 1000000LL;
    timespec limit = {static_cast<time_t>(left / 1000000000LL),
                      static_cast<long>(left % 1000000000LL)};
    int ready = ppoll(fds, 2, &limit, nullptr);
    now = nowns();
    if (ready < 0)
      continue;
    if (ready == 0 && wake < 0 && now - lastevent >= kPatienceMs * 1000000LL)
      fail("the subject went silent");
    if (fds[1].revents & POLLIN) {
      lastevent = now;
      serveprogram(now);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      lastevent = now;
      if (server_ < 0) {
        acceptserver();
      } else {
        char buffer[4096];
        ssize_t n = recv(server_, buffer, sizeof buffer, 0);
        if (n <= 0)
          fail("the subject closed the connection");
        received_.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = received_.find('\n')) != std::string::npos) {
          std::string line = received_.substr(0, end);
          received_.erase(0, end + 1);
          onserverline(line, now);
        }
      }
    }
    now = nowns();
    if (timer_ >= 0 && now >= timer_) {
      for (Window* w : {&programwindow, &opponentwindow}) {
        if (w->opened && !w->measured && now >= w->end) {
          Usage end = usage(pid_);
          double ns = static_cast<double>(now - w->start);
          double* wakeups = w == &programwindow ? &figures_.programthinkwakeups
                                                : &figures_.opponentthinkwakeups;
          double* cpu = w == &programwindow ? &figures_.programthinkcpu : &figures_.opponentthinkcpu;
          *wakeups = (end.wakeups - w->at.wakeups) / (ns / 1e9);
          *cpu = (end.cpuns - w->at.cpuns) / ns * 100;
          w->measured = true;
        }
      }
      ontimer(now);
    }
  }
  const int counted = settings_.moves - kAllocationsFrom;
  figures_.allocationspermove = (allocations_.value() - allocationsstart_) / static_cast<double>(counted);
  figures_.peakrsskb = peakrsskb(pid_);
  // The game's result ends the bridge's run by itself; the ideal relay
  // ends when the server closes the connection.
  if (bridgeprocess_)
    sendserver("9 bob has resigned the game.\r\n9 {Game 1: alice vs bob : Black resigns.}\r\n"
               "1 6\r\n");
  else
    close(server_);
  if (bridgeprocess_) {
    int status = bridgeprocess_->waitexit(kPatienceMs);
    if (status != 0)
      fail("the bridge ended with " + std::to_string(status));
  } else {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (bridgeprocess_)
    close(server_);
  close(master_);
  close(slave_);
  close(listener_);
  return figures_;
}

double percentile(std::vector<double> values, double share) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(share * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

const int kLabelWidth = 52;

void row(const char* what, double bridge, double ideal, const char* unit, int decimals = 1) {
  char ratio[32] = "";
  if (ideal > 0)
    snprintf(ratio, sizeof ratio, "%.2f x", bridge / ideal);
  printf("| %-*s | %10.*f | %10.*f | %+11.*f | %8s | %s\n", kLabelWidth, what, decimals, bridge,
         decimals, ideal, decimals, bridge - ideal, ratio, unit);
}

void latencyrows(const char* what, const std::vector<double>& bridge,
                 const std::vector<double>& ideal) {
  const struct {
    const char* name;
    double share;
  } points[] = {{"median", 0.5}, {"p90", 0.9}, {"p99", 0.99}};
  for (const auto& p : points) {
    char label[80];
    snprintf(label, sizeof label, "%s, %s", what, p.name);
    row(label, percentile(bridge, p.share), percentile(ideal, p.share), "us");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--moves" && i + 1 < argc)
      settings.moves = atoi(argv[++i]);
    else if (arg == "--idle" && i + 1 < argc)
      settings.idleseconds = atoi(argv[++i]);
    else if (arg == "--rounds" && i + 1 < argc)
      settings.rounds = atoi(argv[++i]);
    else if (arg == "--seed" && i + 1 < argc)
      settings.seed = static_cast<unsigned>(atoi(argv[++i]));
    else if (arg == "--terminal")
      settings.terminal = true;
    else if (arg == "--bridge" && i + 1 < argc)
      settings.bridge = argv[++i];
    else {
      fprintf(stderr,
              "usage: limit_bench [--moves N] [--rounds N] [--idle SECONDS] [--seed N] "
              "[--terminal] [--bridge PATH]\n");
      return 2;
    }
  }
  if (settings.moves <= kAllocationsFrom || settings.idleseconds < 1 || settings.rounds < 1) {
    fprintf(stderr, "limit_bench: at least %d moves, 1 round and 1 idle second\n",
            kAllocationsFrom + 1);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Script script(settings);
  // The subjects take turns, ideal-bridge then bridge-ideal, so that a
  // machine that grows busier or quieter during the run weighs on both
  // alike.
  Figures ideal, bridge;
  for (int round = 0; round < settings.rounds; ++round) {
    const bool bridgefirst = round % 2 == 1;
    for (int turn = 0; turn < 2; ++turn) {
      const bool isbridge = (turn == 0) == bridgefirst;
      (isbridge ? bridge : ideal).add(Game(settings, script, isbridge).play(), round);
    }
  }

  printf("%d rounds of %d moves, the subjects in turn; the program thinks %.0f-%.0f ms or "
         "answers at once (%d of %d moves), the opponent %.0f-%.0f ms; idle windows of %d s; "
         "console on a %s\n\n",
         settings.rounds, settings.moves, kThinkMinMs, kThinkMaxMs,
         static_cast<int>(std::count(script.programthinkns.begin(), script.programthinkns.end(), 0)),
         settings.moves, kThinkMinMs, kThinkMaxMs, settings.idleseconds,
         settings.terminal ? "terminal" : "pipe");
  printf("| %-*s | %10s | %10s | %11s | %8s | unit\n", kLabelWidth, "measure (same run)", "bridge",
         "ideal", "difference", "ratio");
  printf("|%s|%s|%s|%s|%s|---\n", std::string(kLabelWidth + 2, '-').c_str(),
         std::string(12, '-').c_str(), std::string(12, '-').c_str(), std::string(13, '-').c_str(),
         std::string(10, '-').c_str());
  latencyrows("server -> program", bridge.inward, ideal.inward);
  latencyrows("program -> server", bridge.outward, ideal.outward);
  latencyrows("program -> server, move behind its OK", bridge.outwardatonce,
              ideal.outwardatonce);
  row("wake-ups per second while the program thinks", bridge.programthinkwakeups,
      ideal.programthinkwakeups, "1/s");
  row("CPU while the program thinks", bridge.programthinkcpu, ideal.programthinkcpu,
      "% of a core", 3);
  row("wake-ups per second while the opponent thinks", bridge.opponentthinkwakeups,
      ideal.opponentthinkwakeups, "1/s");
  row("CPU while the opponent thinks", bridge.opponentthinkcpu, ideal.opponentthinkcpu,
      "% of a core", 3);
  row("heap allocations per move", bridge.allocationspermove, ideal.allocationspermove, "", 3);
  row("peak RSS", bridge.peakrsskb, ideal.peakrsskb, "kB", 0);
  return 0;
}
