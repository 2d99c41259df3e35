// nngs-engine-seat: logs in to an NNGS server as a named user and lets a
// GTP engine (GNU Go by default) play one game there, or several in a row.  Usage in Usage()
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

// Written to stderr; every caller exits with status 2 afterwards.
void Usage() {
  std::fprintf(stderr,
               "usage: nngs-engine-seat --user NAME[:PASSWORD] (--port N | --port-file FILE)\n"
               "           [--host ADDR] [--request OPPONENT B|W SIZE MINUTES BYOYOMI]...\n"
               "           [--games N] [--pause SECONDS]\n"
               "           [--level N] [--engine \"COMMAND ARGS...\"] [--max-moves N] [--resign-at MOVE]\n"
               "           [--timeout SECONDS] [--resume load|wait]\n"
               "           [--leave-after MOVES] [--away SECONDS] [--mark-after-done N]\n"
               "           [--send-at MOVES|counting LINE]... [--linger SECONDS]\n"
               "  Without --request the seat waits for a match request and accepts it.\n"
               "  --request (repeatable): the first is sent; when it is declined, the next.\n"
               "  --games plays N games in a row (default 1; 0: until the server goes away):\n"
               "    after a result the first request goes again after --pause SECONDS\n"
               "    (default 2), or the next request is accepted.\n"
               "  --engine defaults to \"gnugo --mode gtp --level N\" (--level, default 1).\n"
               "  --max-moves resigns instead of the engine's move after N moves.\n"
               "  --resign-at resigns on the seat's first turn once the game has MOVE moves.\n"
               "  --timeout gives up (exit 3) after SECONDS; 0, the default, waits for ever.\n"
               "  --resume: after a drop or an adjournment, log in again and send \"load\"\n"
               "    (load) or wait for the opponent's (wait); without it the game ends there.\n"
               "  --leave-after closes the connection once the game has MOVES moves and\n"
               "    connects again after --away SECONDS (default 5); it resumes by load\n"
               "    unless --resume wait.\n"
               "  --mark-after-done answers the opponent's first N \"done\"s in the counting\n"
               "    stage by marking one of its stones dead.\n"
               "  --send-at sends LINE (e.g. \"tell alice hi\") once the game has MOVES moves\n"
               "    (0: at its start) or at the counting stage.\n"
               "  --linger stays logged in for SECONDS after the game has ended.\n"
               "Exit: 0 every game over, 1 gave up, 2 usage, 3 timed out.\n");
}

// A steady clock, so changes to the wall clock do not move time-outs or reconnect times.
int64_t NowMs(std::chrono::steady_clock::time_point start) {
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

// Splits on whitespace only, with no quoting, so one engine argument cannot contain a space.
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
  int port = 0, level = 1, timeout_s = 0, linger_s = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A flag that needs a value but comes last falls through to the usage error.
    bool has_value = i + 1 < argc;
    if (arg == "--user" && has_value) {
      std::string user = argv[++i];
      // Split at the first colon: "bob:x:y" gives the name "bob" and the password "x:y"; with no
      // colon the whole text is the name and the password is left as it was.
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
      localserver::SeatOptions::Request r;
      r.opponent = argv[++i];
      r.color = argv[++i][0] == 'W' ? 'W' : 'B';
      r.size = std::atoi(argv[++i]);
      r.minutes = std::atoi(argv[++i]);
      r.byoyomi = std::atoi(argv[++i]);
      options.requests.push_back(r);
    } else if (arg == "--games" && has_value) {
      options.games = std::atoi(argv[++i]);
      if (options.games < 0) {
        Usage();
        return 2;
      }
    } else if (arg == "--pause" && has_value) {
      // Fractional seconds are allowed: 1.5 gives 1500 ms.
      options.pause_ms = static_cast<int64_t>(std::atof(argv[++i]) * 1000);
    } else if (arg == "--level" && has_value) {
      level = std::atoi(argv[++i]);
    } else if (arg == "--engine" && has_value) {
      engine_command = argv[++i];
    } else if (arg == "--max-moves" && has_value) {
      options.max_moves = std::atoi(argv[++i]);
    } else if (arg == "--resign-at" && has_value) {
      options.resign_at = std::atoi(argv[++i]);
      if (options.resign_at < 0) {
        Usage();
        return 2;
      }
    } else if (arg == "--timeout" && has_value) {
      timeout_s = std::atoi(argv[++i]);
    } else if (arg == "--resume" && has_value) {
      std::string how = argv[++i];
      if (how == "load") {
        options.resume = localserver::SeatOptions::Resume::kLoad;
      } else if (how == "wait") {
        options.resume = localserver::SeatOptions::Resume::kWait;
      } else {
        Usage();
        return 2;
      }
    } else if (arg == "--leave-after" && has_value) {
      options.leave_after_moves = std::atoi(argv[++i]);
    } else if (arg == "--away" && has_value) {
      // The 1000LL makes the multiplication 64-bit.
      options.away_ms = std::atoi(argv[++i]) * 1000LL;
    } else if (arg == "--mark-after-done" && has_value) {
      options.marks_after_done = std::atoi(argv[++i]);
    } else if (arg == "--linger" && has_value) {
      linger_s = std::atoi(argv[++i]);
    } else if (arg == "--send-at" && i + 2 < argc) {
      std::string when = argv[++i];
      // "counting" is stored as -1; any other text goes through atoi, so a non-number reads as 0,
      // the game's start.
      options.sends.push_back({when == "counting" ? -1 : std::atoi(when.c_str()), argv[++i]});
    } else {
      Usage();
      return 2;
    }
  }
  // A name and either a port or a port file are required.
  if (options.name.empty() || (port == 0 && port_file.empty())) {
    Usage();
    return 2;
  }
  if (engine_command.empty()) engine_command = "gnugo --mode gtp --level " + std::to_string(level);
  // Line buffering makes each status line appear as soon as it is printed, even when stdout is a
  // pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // An engine that dies must show up as a failed command, not kill the seat.
  std::signal(SIGPIPE, SIG_IGN);
  auto start = std::chrono::steady_clock::now();
  // A timeout of 0 turns the time limit off.
  auto timed_out = [&] { return timeout_s > 0 && NowMs(start) > timeout_s * 1000LL; };
  auto say = [&](const std::string& line) {
    std::printf("nngs-engine-seat %s: %s\n", options.name.c_str(), line.c_str());
  };

  localserver::GtpEngine engine;
  std::string error;
  // The engine is started before any connection, and a failed start ends the run with status 1.
  if (!engine.Start(SplitWords(engine_command), &error)) {
    say("cannot start the engine: " + error);
    return 1;
  }

  int fd = -1;
  bool broken = false;
  localserver::Seat seat(
      options, &engine,
      [&](const std::string& line) {
        // The callback only records the failure; the loop acts on it after Tick, so the socket is
        // never closed in the middle of a Seat call.
        if (fd < 0 || !localserver::SendAll(fd, line)) broken = true;
      },
      say);
  // Clears `broken` so that the next connection starts clean, and gives the seat the time of the
  // drop.
  auto drop = [&] {
    localserver::CloseSocket(fd);
    fd = -1;
    broken = false;
    seat.OnDisconnected(NowMs(start));
  };
  // The server may still be starting, or refuse connections for a while:
  // connections are tried until one is made.  Without a time-out the seat
  // gives up after 30 s for its first connection, 5 minutes for later ones.
  bool connected_once = false;
  int64_t trying_since = 0, next_try = 0;
  while (!seat.finished()) {
    int64_t now = NowMs(start);
    if (timed_out()) {
      say("timed out");
      localserver::CloseSocket(fd);
      return 3;
    }
    if (fd < 0) {
      // While no connection is allowed yet, the loop sleeps in 50 ms steps and still checks the
      // time-out on each pass.
      if (now < seat.reconnect_at_ms() || now < next_try) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (!trying_since) trying_since = now;
      // The port file is read again on every attempt, so a port written late by a starting server
      // is picked up.
      if (!port_file.empty()) std::ifstream(port_file) >> port;
      if (port > 0) fd = localserver::ConnectTcp(host, port, &error);
      if (fd < 0) {
        // This limit applies only when no --timeout was given; with one, the time-out alone ends
        // the retries.
        int64_t limit = connected_once ? 300000 : 30000;
        if (timeout_s == 0 && now - trying_since > limit) {
          say("cannot connect: " + error);
          return 1;
        }
        // Failed attempts are spaced 200 ms apart.
        next_try = now + 200;
        continue;
      }
      if (connected_once) say("connected again");
      connected_once = true;
      trying_since = 0;
      // Goes round again, so the time-out check runs before the first poll on the new socket.
      continue;
    }
    pollfd p = {fd, POLLIN, 0};
    // The 100 ms wait makes Tick run several times a second even when the server sends nothing.
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      // 0 means the server closed the connection, and a negative value a receive error; both are
      // handled as a drop.
      if (n <= 0) {
        say("the server closed the connection");
        drop();
        continue;
      }
      // Passed on as received, which may be part of a line or several lines.
      seat.OnText(std::string(buffer, static_cast<size_t>(n)), NowMs(start));
    }
    seat.Tick(NowMs(start));
    // Checked after Tick, so a failed send in OnText or Tick is handled in the same pass.
    if (broken) {
      say("the connection broke");
      drop();
    } else if (seat.wants_to_leave()) {
      say("leaves for " + std::to_string(options.away_ms / 1000) + " s");
      drop();
    }
  }
  // Only after a successful end with the connection still open. Incoming text is read and thrown
  // away until the time is up, the server closes, or the time-out hits.
  if (seat.succeeded() && fd >= 0 && linger_s > 0) {
    // Still there for an opponent who comes back after the end, so that
    // its "load" meets the answers of a present player.
    say("stays for " + std::to_string(linger_s) + " s");
    int64_t until = NowMs(start) + linger_s * 1000LL;
    while (NowMs(start) < until && !timed_out()) {
      pollfd p = {fd, POLLIN, 0};
      char buffer[4096];
      if (poll(&p, 1, 100) > 0 && recv(fd, buffer, sizeof(buffer), 0) <= 0) {
        localserver::CloseSocket(fd);
        fd = -1;
        break;
      }
    }
  }
  // "quit" is sent only after success on a live connection; a failed run just closes the socket.
  if (seat.succeeded() && fd >= 0) localserver::SendAll(fd, "quit\n");
  localserver::CloseSocket(fd);
  // 0 on success, 1 otherwise; the time-out path has already returned 3.
  return seat.succeeded() ? 0 : 1;
}
