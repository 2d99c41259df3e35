// nngs-local: a local NNGS-compatible Go server for tests and demos.
// Usage is in localserver/README.md and in Usage() below.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "localserver/server.h"

namespace {

// Writes the usage text to standard error. main calls it for "--help" or "-h", which exits with 0.
// It also calls it for any argument it does not know, or for a flag that needs a value but comes
// last, which exits with 2.
void Usage() {
  std::fprintf(stderr,
               "usage: nngs-local [--host ADDR] [--port N] [--port-file FILE]\n"
               "                  [--user NAME:PASSWORD[:client]]... [--game-log FILE] [--log-times]\n"
               "                  [--pause-below SECONDS] [--idle-logout SECONDS] [--stock-load-fault]\n"
               "  --host       IPv4 address to listen on (default 127.0.0.1)\n"
               "  --port       TCP port (default 9696; 0 picks a free one)\n"
               "  --port-file  write the port in use to FILE once listening\n"
               "  --user       a registered account; ':client' makes its first login\n"
               "               use the client-mode form (\"1 1\"/\"1 5\")\n"
               "  --game-log   write one line per move and result to FILE (truncated at start)\n"
               "  --log-times  end each game-log line with \" @\" and the wall-clock time in microseconds\n"
               "  --pause-below  a game loaded with a clock under SECONDS waits for \"unpause\"\n"
               "               (the real server: 30; default 0, never)\n"
               "  --idle-logout  log out a user not in a game after SECONDS without input\n"
               "               (the real server: 1800; default 0, never)\n"
               "  --stock-load-fault  \"load\" fails as in the public 1.1.22 source (the Black\n"
               "               name read with its dash)\n");
}

// Splits at the first colon, so a name cannot hold a colon but a password can. A trailing
// ":client" is cut off the password and sets client mode. For example, "ann:p:w:client" gives name
// "ann", password "p:w" and client true. It returns false only when there is no colon or the name
// is empty.
bool ParseUser(const std::string& text, localserver::Account* account) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  account->name = text.substr(0, colon);
  std::string rest = text.substr(colon + 1);
  const std::string suffix = ":client";
  account->client = false;
  if (rest.size() >= suffix.size() &&
      rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
    account->client = true;
    rest.erase(rest.size() - suffix.size());
  }
  account->password = rest;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  localserver::ServerOptions options;
  std::string port_file;
  // Each value-taking flag consumes the next argument with ++i. The has_value test means such a
  // flag in last place matches no branch and ends in the usage error.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (arg == "--host" && has_value) {
      options.host = argv[++i];
    } else if (arg == "--port" && has_value) {
      // atoi gives 0 for text that is not a number, so "--port x" silently asks for a free port,
      // and "--pause-below x" or "--idle-logout x" turn the feature off.
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--port-file" && has_value) {
      port_file = argv[++i];
    } else if (arg == "--log-times") {
      options.game_log_times = true;
    } else if (arg == "--pause-below" && has_value) {
      options.pause_below_seconds = std::atoi(argv[++i]);
    } else if (arg == "--idle-logout" && has_value) {
      options.idle_logout_seconds = std::atoi(argv[++i]);
    } else if (arg == "--stock-load-fault") {
      options.stock_load_fault = true;
    } else if (arg == "--game-log" && has_value) {
      options.game_log = argv[++i];
    } else if (arg == "--user" && has_value) {
      localserver::Account account;
      if (!ParseUser(argv[++i], &account)) {
        std::fprintf(stderr, "nngs-local: --user wants NAME:PASSWORD[:client], not %s\n", argv[i]);
        return 2;
      }
      // "--user" may repeat, and the accounts are kept in the order given.
      options.accounts.push_back(account);
    } else {
      Usage();
      return 2;
    }
  }

  localserver::Server server(options, localserver::ElapsedMs());
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "nngs-local: %s\n", error.c_str());
    return 1;
  }
  // The port file is written only after Start has succeeded, so a file that exists means the
  // server is listening. It holds the port in use, which matters when 0 was asked for.
  if (!port_file.empty()) {
    // Written to a side file and renamed, so a reader never sees half a number.
    std::string temp = port_file + ".tmp";
    // The unnamed stream is destroyed at the end of this statement, so the number is flushed and
    // the file closed before the rename.
    std::ofstream(temp) << server.port() << "\n";
    if (std::rename(temp.c_str(), port_file.c_str()) != 0) {
      std::fprintf(stderr, "nngs-local: cannot write %s\n", port_file.c_str());
      return 1;
    }
  }
  // Reports the host as it was given, not a resolved address.
  std::fprintf(stderr, "nngs-local: listening on %s port %d\n", options.host.c_str(),
               server.port());
  // The loop never ends, so the process runs until it is killed.
  for (;;) server.RunOnce(1000);
}
