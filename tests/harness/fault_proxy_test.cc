// The fault proxy between a client socket and a peer the test plays
// itself: what passes, where each kind of cut falls and what each end
// then sees, refusals, stalls, the command-line program, and a cut in the
// middle of a game on the local server.

#include "tests/harness/fault_proxy.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "localserver/server.h"

namespace {

const int kWaitMs = 10000;  // a generous bound; nothing here measures speed

// A socket that closes itself.
struct Socket {
  int fd = -1;
  explicit Socket(int fd = -1) : fd(fd) {}
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
};

// Connects to 127.0.0.1:`port`; -1 with errno set on failure.
int connectto(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The peer the proxy relays to: a listening socket the test accepts from.
class Peer {
 public:
  Peer() {
    fd_.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_.fd, 8) != 0 ||
        getsockname(fd_.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "peer: " << strerror(errno);
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }
  // The next connection the proxy made to us; -1 after the time-out.
  int accept() {
    pollfd p = {fd_.fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return -1;
    return accept4(fd_.fd, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  Socket fd_;
  int port_ = 0;
};

void sendall(int fd, const std::string& text) {
  ASSERT_EQ(static_cast<ssize_t>(text.size()), send(fd, text.data(), text.size(), MSG_NOSIGNAL));
}

// Reads from `fd` until the stream ends, an error comes or `size` bytes
// are there (0: no limit); the end is "eof", "reset" or "more".
struct Received {
  std::string bytes;
  std::string end;
};
Received receive(int fd, size_t size = 0) {
  Received r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (size == 0 || r.bytes.size() < size) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      r.end = "timeout";
      return r;
    }
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) {
      r.end = "eof";
      return r;
    }
    if (n < 0) {
      r.end = errno == ECONNRESET ? "reset" : strerror(errno);
      return r;
    }
    r.bytes.append(buffer, static_cast<size_t>(n));
  }
  r.end = "more";
  return r;
}

// Nothing is waiting to be read on `fd` after the other end has had
// `ms` milliseconds to send it (a check that something did not happen).
bool quiet(int fd, int ms) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) == 0;
}

TEST(FaultProxyTest, RelaysBothWaysAndPassesOnAnOrderlyClose) {
  Peer peer;
  FaultProxy proxy(peer.port());
  ASSERT_NE(0, proxy.port());
  Socket client(connectto(proxy.port()));
  Socket server(peer.accept());
  ASSERT_GE(server.fd, 0);
  sendall(client.fd, "hello\n");
  EXPECT_EQ("hello\n", receive(server.fd, 6).bytes);
  std::string big(200000, 'x');  // more than one read, and binary bytes
  big[7] = '\0';
  big[9] = '\xff';
  sendall(server.fd, big);
  EXPECT_EQ(big, receive(client.fd, big.size()).bytes);
  shutdown(client.fd, SHUT_WR);
  EXPECT_EQ("eof", receive(server.fd).end);
  sendall(server.fd, "bye\r\n");
  close(server.fd);
  server.fd = -1;
  Received last = receive(client.fd);
  EXPECT_EQ("bye\r\n", last.bytes);
  EXPECT_EQ("eof", last.end);
  EXPECT_TRUE(proxy.waitclosed(1, kWaitMs));
  EXPECT_EQ("hello\n", proxy.toserver(1));
  EXPECT_EQ(big + "bye\r\n", proxy.toclient(1));
  EXPECT_EQ(0, proxy.cuts());
}

// A byte count in either stream, by reset or by close, both sides: each
// end gets exactly what was let through, then the end of the stream or a
// reset.
TEST(FaultProxyTest, CutsAtAByteCount) {
  const struct {
    FaultProxy::Stream stream;
    FaultProxy::How how;
    const char* end;
  } cases[] = {
      {FaultProxy::kToClient, FaultProxy::kReset, "reset"},
      {FaultProxy::kToClient, FaultProxy::kClose, "eof"},
      {FaultProxy::kToServer, FaultProxy::kReset, "reset"},
      {FaultProxy::kToServer, FaultProxy::kClose, "eof"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stream == FaultProxy::kToClient ? "to the client, " : "to the server, ") +
                 c.end);
    Peer peer;
    FaultProxy proxy(peer.port());
    FaultProxy::Cut cut;
    cut.stream = c.stream;
    cut.bytes = 10;
    cut.how = c.how;
    proxy.addcut(cut);
    Socket client(connectto(proxy.port()));
    Socket server(peer.accept());
    ASSERT_GE(server.fd, 0);
    int from = c.stream == FaultProxy::kToClient ? server.fd : client.fd;
    int to = c.stream == FaultProxy::kToClient ? client.fd : server.fd;
    sendall(from, "0123456");  // 7 bytes pass
    EXPECT_EQ("0123456", receive(to, 7).bytes);
    sendall(from, "789abcdef");  // 3 of these pass, then the cut
    Received got = receive(to);
    EXPECT_EQ("789", got.bytes);
    EXPECT_EQ(c.end, got.end);
    EXPECT_EQ(c.end, receive(from).end);
    EXPECT_TRUE(proxy.waitcuts(1, kWaitMs));
    EXPECT_EQ(c.stream == FaultProxy::kToClient ? "0123456789" : "", proxy.toclient(1));
  }
}

// A text in the middle of a server message, and a text split across two
// reads: the cut falls after the chosen part of the text.
TEST(FaultProxyTest, CutsOnAText) {
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "whole");
    Peer peer;
    FaultProxy proxy(peer.port());
    FaultProxy::Cut cut;
    cut.text = "15  20(W)";
    cut.offset = 5;
    proxy.addcut(cut);
    Socket client(connectto(proxy.port()));
    Socket server(peer.accept());
    ASSERT_GE(server.fd, 0);
    const std::string message = "15 Game 1 I: bob (0 2395 -1) vs alice (0 2394 -1)\r\n";
    sendall(server.fd, message + "15  19(B): D4\r\n\r\n1 6\r\n");
    EXPECT_EQ(message + "15  19(B): D4\r\n\r\n1 6\r\n", receive(client.fd, message.size() + 22).bytes);
    if (split) {
      sendall(server.fd, message + "15  2");
      EXPECT_EQ(message + "15  2", receive(client.fd, message.size() + 5).bytes);
      sendall(server.fd, "0(W): Q16\r\n\r\n1 6\r\n");
    } else {
      sendall(server.fd, message + "15  20(W): Q16\r\n\r\n1 6\r\n");
    }
    Received got = receive(client.fd);
    EXPECT_EQ(split ? "" : message + "15  2", got.bytes);
    EXPECT_EQ("reset", got.end);
  }
}

// One side cut, the other left open and silent: its bytes are read and
// dropped, nothing reaches it, and it is closed once its own end closes.
TEST(FaultProxyTest, CutsOneSideAndKeepsTheOtherSilent) {
  for (FaultProxy::Side side : {FaultProxy::kServerSide, FaultProxy::kClientSide}) {
    bool servercut = side == FaultProxy::kServerSide;
    SCOPED_TRACE(servercut ? "server's side" : "client's side");
    Peer peer;
    FaultProxy proxy(peer.port());
    Socket client(connectto(proxy.port()));
    Socket server(peer.accept());
    ASSERT_GE(server.fd, 0);
    sendall(client.fd, "ping\n");
    EXPECT_EQ("ping\n", receive(server.fd, 5).bytes);
    proxy.cutnow(side, FaultProxy::kClose);
    Socket& cut = servercut ? server : client;
    Socket& open = servercut ? client : server;
    EXPECT_EQ("eof", receive(cut.fd).end);
    sendall(open.fd, "anyone there?\n");
    EXPECT_TRUE(quiet(open.fd, 200));
    EXPECT_EQ("ping\n", proxy.toserver(1));
    EXPECT_EQ("", proxy.toclient(1));
    close(open.fd);
    open.fd = -1;
    close(cut.fd);
    cut.fd = -1;
    EXPECT_TRUE(proxy.waitclosed(1, kWaitMs));
  }
}

// A cut some time after the connection opened, and cuts on a numbered
// connection only.
TEST(FaultProxyTest, CutsAfterATimeAndOnTheChosenConnection) {
  Peer peer;
  FaultProxy proxy(peer.port());
  FaultProxy::Cut later;
  later.afterms = 50;
  later.connection = 2;
  proxy.addcut(later);
  Socket first(connectto(proxy.port()));
  Socket firstserver(peer.accept());
  Socket second(connectto(proxy.port()));
  Socket secondserver(peer.accept());
  ASSERT_GE(secondserver.fd, 0);
  EXPECT_EQ("reset", receive(second.fd).end);
  EXPECT_EQ("reset", receive(secondserver.fd).end);
  sendall(first.fd, "still here\n");
  EXPECT_EQ("still here\n", receive(firstserver.fd, 11).bytes);
  EXPECT_EQ(1, proxy.cuts());
}

// Refusals: after a cut for a while, and on request until allowed; the
// connections after them reach the server again.
TEST(FaultProxyTest, RefusesNewConnectionsForAWhile) {
  Peer peer;
  FaultProxy proxy(peer.port());
  FaultProxy::Cut cut;
  cut.bytes = 0;
  cut.stream = FaultProxy::kToServer;
  cut.refusems = 60000;
  proxy.addcut(cut);
  int port = proxy.port();
  Socket first(connectto(port));
  Socket firstserver(peer.accept());
  sendall(first.fd, "x");
  EXPECT_EQ("reset", receive(first.fd).end);
  EXPECT_EQ(-1, connectto(port));
  EXPECT_EQ(ECONNREFUSED, errno);
  proxy.allow();
  Socket second(connectto(port));
  ASSERT_GE(second.fd, 0) << strerror(errno);
  Socket secondserver(peer.accept());
  ASSERT_GE(secondserver.fd, 0);
  sendall(secondserver.fd, "welcome back\n");
  EXPECT_EQ("welcome back\n", receive(second.fd, 13).bytes);

  // A refusal of its own ends by itself.
  proxy.refuse(100);
  int fd = -1;
  for (int i = 0; i < 1000 && fd < 0; ++i) {
    fd = connectto(port);
    if (fd < 0) usleep(10000);
  }
  Socket third(fd);
  EXPECT_GE(third.fd, 0);
  EXPECT_TRUE(proxy.waitconnections(3, kWaitMs));
  std::vector<std::string> events = proxy.events();
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "accepting connections again"));
}

// A stall inside a line: the bytes before its point arrive, the rest (and
// what the server sends meanwhile) only after a clear gap, in order, once;
// the client's stream to the server goes on meanwhile.  A text split
// across two reads is found, and a point in the read that has gone
// already moves to the start of the next.
TEST(FaultProxyTest, StallsInsideALine) {
  const std::string message = "15 Game 1 I: bob (0 2395 -1) vs alice (0 2394 -1)\r\n";
  const std::string move = "15  20(W): Q16\r\n\r\n1 6\r\n";
  const struct {
    const char* name;
    std::vector<std::string> writes;  // the server's, each relayed before the next
    long offset;
    size_t point;  // where the stall falls in the last write
    long after;    // bytes of the text before the point
  } cases[] = {
      {"whole", {message + move}, 7, message.size() + 7, 7},
      {"split", {message + "15  2", move.substr(5)}, 7, 2, 7},
      {"split, point gone", {message + "15  2", move.substr(5)}, 3, 0, 5},
  };
  const int kStallMs = 1200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    FaultProxy proxy(peer.port());
    FaultProxy::Stall stall;
    stall.text = "15  20(W)";
    stall.offset = c.offset;
    stall.ms = kStallMs;
    proxy.addstall(stall);
    Socket client(connectto(proxy.port()));
    Socket server(peer.accept());
    ASSERT_GE(server.fd, 0);
    for (size_t i = 0; i + 1 < c.writes.size(); ++i) {
      sendall(server.fd, c.writes[i]);
      EXPECT_EQ(c.writes[i], receive(client.fd, c.writes[i].size()).bytes);
    }
    const std::string& last = c.writes.back();
    sendall(server.fd, last);
    if (c.point) {
      EXPECT_EQ(last.substr(0, c.point), receive(client.fd, c.point).bytes);
    }
    auto held = std::chrono::steady_clock::now();
    ASSERT_TRUE(proxy.waitstalls(1, kWaitMs));
    sendall(client.fd, "D4\n");
    EXPECT_EQ("D4\n", receive(server.fd, 3).bytes);
    EXPECT_TRUE(quiet(client.fd, 0)) << "the rest came with the other stream";
    sendall(server.fd, "9 more\r\n");
    std::string rest = last.substr(c.point) + "9 more\r\n";
    EXPECT_EQ(rest, receive(client.fd, rest.size()).bytes);
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(kStallMs / 2));
    shutdown(server.fd, SHUT_WR);
    Received end = receive(client.fd);
    EXPECT_EQ("", end.bytes);
    EXPECT_EQ("eof", end.end);
    EXPECT_EQ(message + move + "9 more\r\n", proxy.toclient(1));
    EXPECT_EQ(1, proxy.stalls());
    std::vector<std::string> events = proxy.events();
    std::string event = "connection 1 stalled 1200 ms after " + std::to_string(c.after) +
                        " bytes of \"15  20(W)\" to the client (at byte " +
                        std::to_string(message.size() + static_cast<size_t>(c.after)) + ")";
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), event)) << event;
  }
}

// Long runs of random stalls, as scripts/localgame.sh makes them, with
// move lines sometimes written in two parts: the client gets exactly the
// bytes the server sent, and every stall falls inside a line, inside a
// move line when other chunks never stall.
TEST(FaultProxyTest, RandomStallsLoseNothing) {
  const struct {
    double move, other;
  } cases[] = {{0.5, 0.5}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.move) + " " + std::to_string(c.other));
    Peer peer;
    FaultProxy proxy(peer.port());
    FaultProxy::RandomStalls random;
    random.movechance = c.move;
    random.otherchance = c.other;
    random.minms = 0;
    random.maxms = 10;
    random.seed = 7;
    proxy.stallrandomly(random);
    Socket client(connectto(proxy.port()));
    Socket server(peer.accept());
    ASSERT_GE(server.fd, 0);
    std::string sent;
    std::thread writer([&] {
      for (int i = 0; i < 300; ++i) {
        char line[64];
        snprintf(line, sizeof line, "15 %3d(%c): Q16\r\n", i, i % 2 ? 'W' : 'B');
        std::string text = i % 3 ? std::string(line) + "\r\n1 6\r\n"
                                 : "9 Seen " + std::to_string(i) + " moves.\r\n1 5\r\n";
        size_t part = i % 5 == 1 ? 9 : text.size();  // "15   1(W)" then the rest
        sendall(server.fd, text.substr(0, part));
        if (part < text.size()) {
          usleep(2000);
          sendall(server.fd, text.substr(part));
        }
        sent += text;
        usleep(1000);
      }
      shutdown(server.fd, SHUT_WR);
    });
    Received got = receive(client.fd);
    writer.join();
    EXPECT_EQ("eof", got.end);
    EXPECT_TRUE(got.bytes == sent) << got.bytes.size() << " bytes of " << sent.size();
    int stalls = 0;
    for (const std::string& event : proxy.events()) {
      size_t at = event.find(" (at byte ");
      if (event.find(" stalled ") == std::string::npos || at == std::string::npos) continue;
      ++stalls;
      size_t point = std::stoul(event.substr(at + 10));
      ASSERT_TRUE(point > 0 && point < sent.size()) << event;
      EXPECT_NE('\n', sent[point - 1]) << event;
      size_t line = sent.rfind('\n', point - 1);
      line = line == std::string::npos ? 0 : line + 1;
      if (c.other == 0) {
        EXPECT_EQ("15 ", sent.substr(line, 3)) << event;
      }
    }
    EXPECT_EQ(stalls, proxy.stalls());
    EXPECT_GE(stalls, 20);
  }
}

// The program for scripts: cuts from its arguments, commands from its
// standard input, events on its standard output.
TEST(FaultProxyTest, CommandLineProgram) {
  Peer peer;
  char dir[] = "/tmp/faultproxyXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string portfile = std::string(dir) + "/port", out = std::string(dir) + "/out";
  int input[2];
  ASSERT_EQ(0, pipe(input));
  pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    close(input[1]);
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    std::string target = std::to_string(peer.port());
    const char* args[] = {FAULT_PROXY_BINARY, "--target-port", target.c_str(), "--port-file",
                          portfile.c_str(), "--cut-text", "to-client", "R3\\r\\n", "4", "both",
                          "close", "--stall-text", "to-client", "15   5(W)", "3", "300",
                          "--stall-random", "0", "0", "5", "9", "42", nullptr};
    execv(FAULT_PROXY_BINARY, const_cast<char* const*>(args));
    _exit(127);
  }
  close(input[0]);
  int port = 0;
  for (int i = 0; i < 1000 && port == 0; ++i) {
    std::ifstream(portfile) >> port;
    if (port == 0) usleep(10000);
  }
  ASSERT_NE(0, port);
  Socket client(connectto(port));
  Socket server(peer.accept());
  ASSERT_GE(server.fd, 0);
  // Stalled after "15 ", cut after "R3\r\n": the close waits for the
  // stalled bytes.
  sendall(server.fd, "15   5(W): R3\r\n\r\n1 6\r\n");
  Received got = receive(client.fd);
  EXPECT_EQ("15   5(W): R3\r\n", got.bytes);
  EXPECT_EQ("eof", got.end);

  ASSERT_EQ(9, write(input[1], "refuse 0\n", 9));
  int refused = 0;
  for (int i = 0; i < 1000 && refused == 0; ++i) {
    int fd = connectto(port);
    if (fd >= 0) {
      close(fd);  // made before the command was read
      usleep(10000);
    } else {
      refused = errno;
    }
  }
  // Refused; a connection caught as the proxy stops listening is reset.
  EXPECT_TRUE(refused == ECONNREFUSED || refused == ECONNRESET) << refused;
  ASSERT_EQ(11, write(input[1], "allow\nquit\n", 11));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(input[1]);
  std::ifstream in(out);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, log.find("fault-proxy: connection 1 opened\n")) << log;
  EXPECT_NE(std::string::npos, log.find("fault-proxy: connection 1 cut: both sides closed on \"R3\r\n\" +4 to the client"))
      << log;
  EXPECT_NE(std::string::npos, log.find("fault-proxy: refusing connections\n")) << log;
  EXPECT_NE(std::string::npos,
            log.find("fault-proxy: connection 1 stalled 300 ms after 3 bytes of \"15   5(W)\" to "
                     "the client (at byte 3)\n"))
      << log;
  std::remove(portfile.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

// Stall options the program refuses: too few words, an unknown stream,
// an empty text, a chance over 1, a shortest stall over the longest.
TEST(FaultProxyTest, CommandLineRefusesBadStallOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"--stall-text", "to-client", "15   0(B):", "7"},
      {"--stall-text", "sideways", "15   0(B):", "7", "100"},
      {"--stall-text", "to-client", "", "7", "100"},
      {"--stall-random", "1.5", "0", "10", "20", "7"},
      {"--stall-random", "0.5", "0.5", "30", "20", "7"},
      {"--stall-random", "0.5", "0.5", "10", "20"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {FAULT_PROXY_BINARY, "--target-port", "1"};
    words.insert(words.end(), c.begin(), c.end());
    std::string shown;
    for (const std::string& word : c) shown += word + " ";
    SCOPED_TRACE(shown);
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(&word[0]);
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout) ||
          !freopen("/dev/null", "w", stderr))
        _exit(126);
      execv(FAULT_PROXY_BINARY, args.data());
      _exit(127);
    }
    int status = -1;
    for (int i = 0; i < kWaitMs / 10 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (status == -1) {  // it took the options and went on relaying
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  }
}

// In front of the local server: a game's connection cut in the middle of
// a move line.  The client has part of the line, the server adjourns and
// stores the game, and the next connection through the proxy logs in and
// loads it.
TEST(FaultProxyTest, CutInTheMiddleOfAMoveOnTheLocalServer) {
  localserver::ServerOptions options;
  options.port = 0;
  options.accounts = {{"alice", "alicepw", true}, {"bob", "bobpw", true}};
  localserver::Server server(options, localserver::ElapsedMs());
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  std::atomic<bool> stop(false);
  std::thread serving([&] {
    while (!stop) server.RunOnce(10);
  });

  FaultProxy proxy(server.port());
  FaultProxy::Cut cut;
  cut.text = "15   3(W): D16";
  cut.offset = 9;
  proxy.addcut(cut);
  // Reads up to and with `text`.
  auto until = [](int fd, const std::string& text) {
    std::string got;
    while (got.find(text) == std::string::npos) {
      Received r = receive(fd, 1);
      got += r.bytes;
      if (r.end != "more") break;
    }
    return got;
  };
  auto login = [&](int fd, const std::string& name) {
    until(fd, "Login: ");
    sendall(fd, name + "\n");
    until(fd, "\xff\xfb\x01");
    sendall(fd, name + "pw\n");
    until(fd, "39 No Name Go Server (NNGS) version 1.1.22\r\n1 5\r\n");
  };
  Socket alice(connectto(proxy.port()));
  login(alice.fd, "alice");
  Socket bob(connectto(server.port()));
  login(bob.fd, "bob");
  sendall(alice.fd, "match bob B 19 40 0\n");
  until(bob.fd, "<decline alice> to respond.\r\n1 5\r\n");
  sendall(bob.fd, "match alice W 19 40 0\n");
  until(alice.fd, "\r\n\r\n1 6\r\n");
  const char* moves[] = {"D4", "Q16", "Q4"};
  for (int i = 0; i < 3; ++i) {
    sendall(i % 2 ? bob.fd : alice.fd, std::string(moves[i]) + "\n");
    until(alice.fd, std::string(moves[i]) + "\r\n");
    until(bob.fd, std::string(moves[i]) + "\r\n");
  }
  sendall(bob.fd, "D16\n");
  std::string got = until(alice.fd, "never");
  EXPECT_EQ("15 Game 1 I: bob", got.substr(0, 16));
  EXPECT_EQ("15   3(W)", got.substr(got.size() - 9)) << got;
  EXPECT_NE(std::string::npos, until(bob.fd, "9 {Game 1: bob vs alice : has adjourned.}\r\n1 6\r\n\r\n1 5\r\n")
                                   .find("9 Game has been adjourned."));

  Socket again(connectto(proxy.port()));
  login(again.fd, "alice");
  sendall(again.fd, "load bob-alice\n");
  EXPECT_NE(std::string::npos, until(again.fd, "15   3(W): D16\r\n\r\n\r\n1 6\r\n\r\n1 6\r\n").find("15 Game 1 I: bob"));
  EXPECT_EQ(2, proxy.connections());
  stop = true;
  serving.join();
}

}  // namespace
