// A TCP relay between a client (the bridge) and a server (nngs-local),
// for tests of lost connections and slow links: it passes the bytes on
// both ways and, when told, cuts the connection at a chosen byte, on a
// given text or at a chosen moment, on either side, by an orderly close or
// by a reset, and refuses new connections for a while.  Later connections
// go through to the server again.  It also stalls a stream in the middle
// of a line, on a given text or at random, as a real server's text stalls
// behind Nagle's algorithm, a delayed acknowledgement or a lost segment.
//
//   FaultProxy proxy(serverport);
//   FaultProxy::Cut cut;
//   cut.text = "15  20(W)";          // when move 20 reaches the client...
//   cut.offset = 5;                  // ...after its first 5 bytes
//   cut.side = FaultProxy::kBothSides;
//   cut.how = FaultProxy::kReset;
//   cut.refusems = 3000;             // then refuse connections for 3 s
//   proxy.addcut(cut);
//   ... run the bridge against proxy.port() ...
//   EXPECT_TRUE(proxy.waitconnections(2, 60000));
//
//   FaultProxy::Stall stall;
//   stall.text = "15   0(B):";       // when the first move reaches the client...
//   stall.offset = 7;                // ...after "15   0(", the rest waits
//   stall.ms = 600;                  // 600 ms
//   proxy.addstall(stall);
//
// A stall holds the bytes of one stream behind a point and lets them go
// later, in order: nothing is lost, doubled or reordered, bytes that come
// in meanwhile queue behind it, and the other stream goes on.  An orderly
// close (from the server or by a cut) waits behind the held bytes; a reset
// drops them.
//
// Cutting one side only leaves the other open and silent: after a cut of
// the server's side the client's connection stands, its bytes are read
// and dropped, and nothing more reaches it (a dead link as the client
// sees it); after a cut of the client's side the server's connection
// stands the same way (the server does not know yet).  A reset or a close
// that comes from either end by itself is passed on to the other end.
//
// Everything runs on a thread of its own; all methods are thread-safe.
#ifndef TESTS_HARNESS_FAULT_PROXY_H_
#define TESTS_HARNESS_FAULT_PROXY_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class FaultProxy {
 public:
  // The bytes a cut watches: those the client sends, or those it gets.
  enum Stream { kToServer, kToClient };
  // The connection or connections a cut ends.
  enum Side { kClientSide, kServerSide, kBothSides };
  // An orderly close (the peer reads the end of the stream) or a reset
  // (the peer's next read or write fails with "connection reset").
  enum How { kClose, kReset };

  // One cut, made once, on the first connection that meets it.
  struct Cut {
    // When: on `text` passing in `stream`, once `offset` bytes from the
    // text's start have been let through (0: none of the text; a text
    // split across two reads is cut at the start of the second at the
    // latest); else once `stream` has carried `bytes` bytes on the
    // connection; else `afterms` milliseconds after the connection was
    // made.
    Stream stream = kToClient;
    std::string text;
    long offset = 0;
    long long bytes = -1;
    int afterms = -1;
    // On which connection: 1 for the first accepted, 2 for the next, and
    // so on; 0 for any.
    int connection = 0;
    Side side = kBothSides;
    How how = kReset;
    // After the cut, refuse new connections for this long (0: not).
    int refusems = 0;
  };

  // One stall, made once, on the first connection that meets it: when
  // `text` (not empty) passes in `stream`, everything after `offset` bytes
  // from the text's start is held for `ms` milliseconds (a text split
  // across two reads stalls at the start of the second at the latest).
  struct Stall {
    Stream stream = kToClient;
    std::string text;
    long offset = 0;
    int ms = 0;
    int connection = 0;  // as for a Cut: 1 the first accepted, 0 any
  };

  // Stalls at random in the stream to the client, on every connection: a
  // chunk read from the server that holds a move line ("15   3(W): D16")
  // stalls with chance `movechance` at a byte inside one of its move
  // lines, any other chunk with chance `otherchance` at a byte inside any
  // of its lines; never right after a line's end, so that a line is cut
  // in two.  Each stall lasts from `minms` to `maxms` milliseconds.  The
  // draws come from `seed`.
  struct RandomStalls {
    double movechance = 0;
    double otherchance = 0;
    int minms = 0;
    int maxms = 0;
    unsigned long long seed = 0;
  };

  // Listens on 127.0.0.1 (on `port`, or a free one with 0) and relays
  // each connection to `targethost`:`targetport`.  `onevent`, when given,
  // gets each line of the proxy's log as it happens, on the proxy's
  // thread (it must not call the proxy back).
  explicit FaultProxy(int targetport, int port = 0, const std::string& targethost = "127.0.0.1",
                      std::function<void(const std::string&)> onevent = nullptr);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // The port clients connect to; 0 when listening failed (see events()).
  int port() const { return port_; }

  void addcut(const Cut& cut);
  // Cuts every open connection now.
  void cutnow(Side side, How how);
  // New connections are refused ("connection refused") for `ms`
  // milliseconds, or until allow() with -1.  Open connections stay.  Both
  // return once the proxy acts on them.
  void refuse(int ms);
  void allow();
  void addstall(const Stall& stall);
  // Replaces any random stalls set before.
  void stallrandomly(const RandomStalls& random);

  // ---- Observation.
  int connections() const;  // accepted so far
  int cuts() const;         // made so far
  int stalls() const;       // begun so far
  bool waitconnections(int count, int timeoutms);
  bool waitcuts(int count, int timeoutms);
  bool waitstalls(int count, int timeoutms);
  // Waits until connection `number` is closed on both sides.
  bool waitclosed(int number, int timeoutms);
  // The bytes relayed on connection `number` (1-based) each way.
  std::string toserver(int number) const;
  std::string toclient(int number) const;
  // The proxy's log: "connection 1 opened", "connection 1 cut: both
  // sides reset after 5 bytes of 15  20(W) to the client", "connection 1
  // stalled 600 ms after 7 bytes of "15   0(B):" to the client (at
  // byte 412)", ...
  std::vector<std::string> events() const;

 private:
  struct Link;
  typedef std::chrono::steady_clock Clock;

  void run();
  bool listenon(int port);
  void acceptlinks();
  void readfrom(Link& link, Stream stream);
  void relay(Link& link, Stream stream, const char* data, size_t size);
  void flush(Link& link, Stream stream);
  void placestalls(Link& link, Stream stream, size_t before);
  void stallatrandom(Link& link, size_t before);
  void hold(Link& link, Stream stream, size_t at, int ms, const std::string& what);
  int releasestalls();
  void cut(Link& link, Side side, How how, const std::string& why);
  void closeside(Link& link, bool client, How how);
  void checktimes();
  void startrefusal(int ms);
  void noterefusal();
  void log(const std::string& line);
  void wake();

  std::string targethost_;
  int targetport_;
  int port_ = 0;
  int listenfd_ = -1;
  int wakepipe_[2] = {-1, -1};
  std::function<void(const std::string&)> onevent_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Cut> armed_;
  std::vector<std::pair<Side, How>> nowcuts_;
  std::vector<std::unique_ptr<Link>> links_;  // every connection, closed ones too
  int cuts_ = 0;
  std::vector<Stall> armedstalls_;
  bool stallrandomly_ = false;
  RandomStalls random_;
  std::mt19937_64 draws_;
  int stalls_ = 0;
  bool refusing_ = false;
  bool refuseforever_ = false;
  bool refusalnoted_ = false;
  Clock::time_point refuseuntil_;
  std::vector<std::string> events_;
  bool stopping_ = false;
  std::thread thread_;
};

#endif  // TESTS_HARNESS_FAULT_PROXY_H_
