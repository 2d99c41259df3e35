// Whole-process benchmark of the bridge's relay: its CPU use while a game
// is idle on either side, and the latency it adds to a relayed move in
// each direction.  The bridge runs as a child process against a small
// server of this program's own and the test double of the link library,
// whose receivexy waits up to 10 ms for each move on a named pipe, as a
// link library waits for its serial line.
//
// Usage: relay_bench [idle seconds] [moves]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/scripted_server.h"

namespace {

long long nownanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The CPU time the process has used, in nanoseconds.
long long cputime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long oncpu = 0;
  in >> oncpu;
  return oncpu;
}

[[noreturn]] void fail(const std::string& why) {
  fprintf(stderr, "relay_bench: %s\n", why.c_str());
  exit(1);
}

class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  void send(const std::string& text) {
    if (::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
      fail("send failed");
  }
  // The next line the bridge sends, without its line feed.
  std::string readline() {
    for (;;) {
      size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0)
        fail("the bridge sent nothing for 20 s");
      char buffer[1024];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0)
        fail("the bridge closed the connection");
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

// The time stamp of the log line of the `count`-th sendxy call.
long long sendxytime(const std::string& log, int count) {
  for (int tries = 0; tries < 20000; ++tries) {
    std::istringstream in(readfile(log));
    std::string line;
    int seen = 0;
    while (std::getline(in, line)) {
      if (line.find(" sendxy ") != std::string::npos && ++seen == count)
        return atoll(line.c_str());
    }
    usleep(100);
  }
  fail("sendxy was not called");
}

std::string gameline(int number, char color, const std::string& move) {
  char text[160];
  snprintf(text, sizeof text,
           "15 Game 1 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n15 %3d(%c): %s\r\n\r\n1 6\r\n",
           number, color, move.c_str());
  return text;
}

void report(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values)
    sum += v;
  printf("%-44s mean %7.1f us  median %7.1f us  max %7.1f us  (%zu moves)\n", what,
         sum / values.size(), values[values.size() / 2], values.back(), values.size());
}

}  // namespace

int main(int argc, char** argv) {
  int idleseconds = argc > 1 ? atoi(argv[1]) : 5;
  int moves = argc > 2 ? atoi(argv[2]) : 40;

  TempFolder folder;
  std::string pipe = folder.file("moves");
  if (mkfifo(pipe.c_str(), 0600) != 0)
    fail("mkfifo");
  int port = 0;
  int listener = bindloopback(&port);
  if (listener < 0 || listen(listener, 1) != 0)
    fail("cannot listen");

  BridgeProcess::Options options;
  options.env = {"LD_LIBRARY_PATH=" + fakelinkfolder(), "FAKE_VRDCOM_MOVEPIPE=" + pipe,
                 "FAKE_VRDCOM_LOG=" + folder.file("calls"), "FAKE_VRDCOM_TIMES=1"};
  BridgeProcess bridge(options);
  bridge.type("127.0.0.1\n" + std::to_string(port) + "\nalice\n2\n1\n\n");
  pollfd waiting = {listener, POLLIN, 0};
  if (poll(&waiting, 1, 20000) <= 0)
    fail("the bridge did not connect:\n" + bridge.output() + bridge.errors());
  int fd = accept(listener, nullptr, nullptr);
  if (fd < 0)
    fail("accept");
  // Each message goes out at once, as a server flushes each reply; without
  // this, Nagle's algorithm would hold a message back behind the bridge's
  // delayed acknowledgement of the one before, and the figure would be the
  // network stack's, not the bridge's.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Peer server(fd);
  server.send("Login: ");
  server.readline();
  server.send("\r\n#> ");
  for (int i = 0; i < 5; ++i) {
    server.readline();
    server.send("9 Set.\r\n1 5\r\n");
  }
  if (!bridge.waitforoutput("Waiting match request\n"))
    fail("the bridge did not reach the match phase");

  long long before = cputime(bridge.pid());
  sleep(idleseconds);
  double idleserver = (cputime(bridge.pid()) - before) / (idleseconds * 1e9) * 100;

  server.send(
      "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n1 5\r\n"
      "15 Game 1 I: alice (0 2400 -1) vs bob (0 2400 -1)\r\n\r\n1 6\r\n");
  std::vector<double> inward, outward;
  double idleprogram = 0;
  int pipefd = open(pipe.c_str(), O_WRONLY);
  for (int i = 0; i < moves; ++i) {
    long long sent = nownanoseconds();
    server.send(gameline(2 * i, 'B', "D4"));
    inward.push_back((sendxytime(folder.file("calls"), i + 1) - sent) / 1000.0);
    if (i == 0) {
      // The bridge now waits for the program's reply.
      long long start = cputime(bridge.pid());
      sleep(idleseconds);
      idleprogram = (cputime(bridge.pid()) - start) / (idleseconds * 1e9) * 100;
    } else {
      usleep(20000 + (i * 7919) % 10000);  // the program's thinking, off the 10 ms beat
    }
    long long played = nownanoseconds();
    if (write(pipefd, "16 4\n", 5) != 5)
      fail("write to the move pipe");
    if (server.readline() != "Q16")
      fail("unexpected move from the bridge");
    outward.push_back((nownanoseconds() - played) / 1000.0);
    server.send(gameline(2 * i + 1, 'W', "Q16"));
  }

  printf("CPU while waiting for the server:            %.3f %% of one core\n", idleserver);
  printf("CPU while waiting for the COM-port program:  %.3f %% of one core\n", idleprogram);
  report("server move -> sendxy called:", inward);
  report("program move -> line at the server:", outward);
  return 0;
}
