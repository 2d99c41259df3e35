// nngs-engine-seat: logs in to an NNGS server as a named user and lets a
// GTP engine (GNU Go by default) play one game there.  Usage in Usage()
// below and in localserver/README.md.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "localserver/gtpengine.h"
#include "localserver/seat.h"
#include "localserver/tcp.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: nngs-engine-seat --user NAME[:PASSWORD] (--port N | --port-file FILE)\n"
               "           [--host ADDR] [--request OPPONENT B|W SIZE MINUTES BYOYOMI]\n"
               "           [--level N] [--engine \"COMMAND ARGS...\"] [--max-moves N]\n"
               "           [--timeout SECONDS]\n"
               "  Without --request the seat waits for a match request and accepts it.\n"
               "  --engine defaults to \"gnugo --mode gtp --level N\" (--level, default 1).\n"
               "  --max-moves resigns instead of the engine's move after N moves.\n"
               "  --timeout gives up (exit 3) after SECONDS; 0, the default, waits for ever.\n"
               "Exit: 0 game over, 1 gave up, 2 usage, 3 timed out.\n");
}

int64_t NowMs(std::chrono::steady_clock::time_point start) {
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  localserver::SeatOptions options;
  std::string host = "127.0.0.1", port_file, engine_command;
  int port = 0, level = 1, timeout_s = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--user" && has_value) {
      std::string user = argv[++i];
      size_t colon = user.find(':');
      options.name = user.substr(0, colon);
      if (colon != std::string::npos) options.password = user.substr(colon + 1);
    } else if (arg == "--host" && has_value) {
      host = argv[++i];
    } else if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--port-file" && has_value) {
      port_file = argv[++i];
    } else if (arg == "--request" && i + 5 < argc) {
      options.opponent = argv[++i];
      options.color = argv[++i][0] == 'W' ? 'W' : 'B';
      options.size = std::atoi(argv[++i]);
      options.minutes = std::atoi(argv[++i]);
      options.byoyomi = std::atoi(argv[++i]);
    } else if (arg == "--level" && has_value) {
      level = std::atoi(argv[++i]);
    } else if (arg == "--engine" && has_value) {
      engine_command = argv[++i];
    } else if (arg == "--max-moves" && has_value) {
      options.max_moves = std::atoi(argv[++i]);
    } else if (arg == "--timeout" && has_value) {
      timeout_s = std::atoi(argv[++i]);
    } else {
      Usage();
      return 2;
    }
  }
  if (options.name.empty() || (port == 0 && port_file.empty())) {
    Usage();
    return 2;
  }
  if (engine_command.empty()) engine_command = "gnugo --mode gtp --level " + std::to_string(level);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // An engine that dies must show up as a failed command, not kill the seat.
  std::signal(SIGPIPE, SIG_IGN);
  auto start = std::chrono::steady_clock::now();
  auto timed_out = [&] { return timeout_s > 0 && NowMs(start) > timeout_s * 1000LL; };
  auto say = [&](const std::string& line) {
    std::printf("nngs-engine-seat %s: %s\n", options.name.c_str(), line.c_str());
  };

  localserver::GtpEngine engine;
  std::string error;
  if (!engine.Start(SplitWords(engine_command), &error)) {
    say("cannot start the engine: " + error);
    return 1;
  }

  // The server may still be starting: wait for its port file and port.
  int fd = -1;
  while (fd < 0) {
    if (!port_file.empty()) std::ifstream(port_file) >> port;
    if (port > 0) fd = localserver::ConnectTcp(host, port, &error);
    if (fd >= 0) break;
    if (timed_out() || (timeout_s == 0 && NowMs(start) > 30000)) {
      say("cannot connect: " + error);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  bool broken = false;
  localserver::Seat seat(
      options, &engine,
      [&](const std::string& line) {
        if (!localserver::SendAll(fd, line)) broken = true;
      },
      say);
  while (!seat.finished() && !broken) {
    if (timed_out()) {
      say("timed out");
      localserver::CloseSocket(fd);
      return 3;
    }
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        say("the server closed the connection");
        broken = true;
        break;
      }
      seat.OnText(std::string(buffer, static_cast<size_t>(n)), NowMs(start));
    }
    seat.Tick(NowMs(start));
  }
  if (seat.finished() && seat.succeeded()) localserver::SendAll(fd, "quit\n");
  localserver::CloseSocket(fd);
  return seat.finished() && seat.succeeded() ? 0 : 1;
}
