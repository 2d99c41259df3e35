// fault-proxy: the fault proxy of tests/harness/fault_proxy.h as a program,
// for scripts: it relays connections from 127.0.0.1 to a server, and cuts
// and stalls them as its arguments and the commands on its standard input
// say.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/fault_proxy.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: fault-proxy --target-port N [--target-host ADDR] [--port N] [--port-file FILE]\n"
          "                   [--connection K] [--refuse-after SECONDS]\n"
          "                   [--cut-bytes STREAM N SIDE HOW]\n"
          "                   [--cut-text STREAM TEXT OFFSET SIDE HOW]\n"
          "                   [--cut-after SECONDS SIDE HOW]\n"
          "                   [--stall-text STREAM TEXT OFFSET MS]...\n"
          "                   [--stall-random P1 P2 MINMS MAXMS SEED]\n"
          "  Relays each connection to 127.0.0.1 (or --port) on to the target and makes each\n"
          "  cut once, on the first connection that meets it:\n"
          "  --cut-bytes  once STREAM has carried N bytes on the connection\n"
          "  --cut-text   when TEXT passes in STREAM, after OFFSET bytes of it (0: none)\n"
          "  --cut-after  SECONDS (decimals allowed) after the connection was made\n"
          "  STREAM: to-client or to-server; SIDE: client, server or both; HOW: close or reset.\n"
          "  TEXT may hold \\r, \\n, \\t, \\\\ and \\xNN.  --connection K (1 the first, 0 any, the\n"
          "  default) and --refuse-after SECONDS (refuse new connections after the cut) apply\n"
          "  to the cuts given after them.\n"
          "Stalls hold the bytes of a stream behind a point, then let them go in order:\n"
          "  --stall-text   once, on the first connection that meets it (--connection K\n"
          "                 applies): when TEXT passes in STREAM, what follows its first\n"
          "                 OFFSET bytes waits MS milliseconds\n"
          "  --stall-random on every connection, in the stream to the client: a chunk read\n"
          "                 from the server that holds a move line stalls inside a move line\n"
          "                 with chance P1 (0 to 1), any other chunk inside one of its lines\n"
          "                 with chance P2, for MINMS to MAXMS milliseconds; SEED (a whole\n"
          "                 number) seeds the draws\n"
          "Commands on standard input, one a line:\n"
          "  cut SIDE HOW       cut every open connection now\n"
          "  refuse SECONDS     refuse new connections for SECONDS (0: until \"allow\")\n"
          "  allow              accept connections again\n"
          "  quit               stop\n"
          "Each event is printed on standard output as a line \"fault-proxy: ...\".\n");
}

// The text of a --cut-text argument, with its escapes read.
bool unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r': *out += '\r'; break;
      case 'n': *out += '\n'; break;
      case 't': *out += '\t'; break;
      case '\\': *out += '\\'; break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        std::string hex = text.substr(i + 1, 2);
        char* end = nullptr;
        long value = strtol(hex.c_str(), &end, 16);
        if (hex.size() != 2 || *end) return false;
        *out += static_cast<char>(value);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return !out->empty();
}

bool readstream(const std::string& word, FaultProxy::Stream* stream) {
  if (word == "to-client") *stream = FaultProxy::kToClient;
  else if (word == "to-server") *stream = FaultProxy::kToServer;
  else return false;
  return true;
}

bool readside(const std::string& word, FaultProxy::Side* side) {
  if (word == "client") *side = FaultProxy::kClientSide;
  else if (word == "server") *side = FaultProxy::kServerSide;
  else if (word == "both") *side = FaultProxy::kBothSides;
  else return false;
  return true;
}

bool readhow(const std::string& word, FaultProxy::How* how) {
  if (word == "close") *how = FaultProxy::kClose;
  else if (word == "reset") *how = FaultProxy::kReset;
  else return false;
  return true;
}

bool readnumber(const std::string& word, long long low, long long* value) {
  char* end = nullptr;
  *value = strtoll(word.c_str(), &end, 10);
  return !word.empty() && !*end && *value >= low;
}

bool readchance(const std::string& word, double* chance) {
  char* end = nullptr;
  *chance = strtod(word.c_str(), &end);
  return !word.empty() && !*end && *chance >= 0 && *chance <= 1;
}

bool readms(const std::string& word, int* ms) {
  long long value = 0;
  if (!readnumber(word, 0, &value) || value > 3600000) return false;
  *ms = static_cast<int>(value);
  return true;
}

bool readseconds(const std::string& word, int* ms) {
  char* end = nullptr;
  double seconds = strtod(word.c_str(), &end);
  if (word.empty() || *end || seconds < 0 || seconds > 1e6) return false;
  *ms = static_cast<int>(seconds * 1000);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string targethost = "127.0.0.1", portfile;
  long long targetport = 0, port = 0, connection = 0;
  int refusems = 0;
  std::vector<FaultProxy::Cut> cuts;
  std::vector<FaultProxy::Stall> stalls;
  bool stallrandomly = false;
  FaultProxy::RandomStalls random;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    size_t left = args.size() - i - 1;
    FaultProxy::Cut cut;
    cut.connection = static_cast<int>(connection);
    cut.refusems = refusems;
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (arg == "--target-port" && left >= 1) {
      ok = readnumber(args[++i], 1, &targetport) && targetport <= 65535;
    } else if (arg == "--target-host" && left >= 1) {
      targethost = args[++i];
    } else if (arg == "--port" && left >= 1) {
      ok = readnumber(args[++i], 0, &port) && port <= 65535;
    } else if (arg == "--port-file" && left >= 1) {
      portfile = args[++i];
    } else if (arg == "--connection" && left >= 1) {
      ok = readnumber(args[++i], 0, &connection);
    } else if (arg == "--refuse-after" && left >= 1) {
      ok = readseconds(args[++i], &refusems);
    } else if (arg == "--cut-bytes" && left >= 4) {
      ok = readstream(args[i + 1], &cut.stream) && readnumber(args[i + 2], 0, &cut.bytes) &&
           readside(args[i + 3], &cut.side) && readhow(args[i + 4], &cut.how);
      i += 4;
      cuts.push_back(cut);
    } else if (arg == "--cut-text" && left >= 5) {
      long long offset = 0;
      ok = readstream(args[i + 1], &cut.stream) && unescape(args[i + 2], &cut.text) &&
           readnumber(args[i + 3], 0, &offset) && readside(args[i + 4], &cut.side) &&
           readhow(args[i + 5], &cut.how);
      cut.offset = static_cast<long>(offset);
      i += 5;
      cuts.push_back(cut);
    } else if (arg == "--cut-after" && left >= 3) {
      ok = readseconds(args[i + 1], &cut.afterms) && readside(args[i + 2], &cut.side) &&
           readhow(args[i + 3], &cut.how);
      i += 3;
      cuts.push_back(cut);
    } else if (arg == "--stall-text" && left >= 4) {
      FaultProxy::Stall stall;
      stall.connection = static_cast<int>(connection);
      long long offset = 0;
      ok = readstream(args[i + 1], &stall.stream) && unescape(args[i + 2], &stall.text) &&
           readnumber(args[i + 3], 0, &offset) && readms(args[i + 4], &stall.ms);
      stall.offset = static_cast<long>(offset);
      i += 4;
      stalls.push_back(stall);
    } else if (arg == "--stall-random" && left >= 5) {
      long long seed = 0;
      ok = readchance(args[i + 1], &random.movechance) &&
           readchance(args[i + 2], &random.otherchance) && readms(args[i + 3], &random.minms) &&
           readms(args[i + 4], &random.maxms) && random.minms <= random.maxms &&
           readnumber(args[i + 5], 0, &seed);
      random.seed = static_cast<unsigned long long>(seed);
      stallrandomly = true;
      i += 5;
    } else {
      ok = false;
    }
    if (!ok) {
      fprintf(stderr, "fault-proxy: bad arguments at \"%s\"\n", arg.c_str());
      usage();
      return 2;
    }
  }
  if (targetport == 0) {
    usage();
    return 2;
  }

  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  FaultProxy proxy(static_cast<int>(targetport), static_cast<int>(port), targethost,
                   [](const std::string& line) { printf("fault-proxy: %s\n", line.c_str()); });
  if (proxy.port() == 0) return 1;
  for (const FaultProxy::Cut& cut : cuts) proxy.addcut(cut);
  for (const FaultProxy::Stall& stall : stalls) proxy.addstall(stall);
  if (stallrandomly) proxy.stallrandomly(random);
  if (!portfile.empty()) {
    // Written to a side file and renamed, so a reader never sees half a number.
    std::string temp = portfile + ".tmp";
    std::ofstream(temp) << proxy.port() << "\n";
    if (rename(temp.c_str(), portfile.c_str()) != 0) {
      fprintf(stderr, "fault-proxy: cannot write %s\n", portfile.c_str());
      return 1;
    }
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, a, b;
    in >> command >> a >> b;
    FaultProxy::Side side;
    FaultProxy::How how;
    int ms = 0;
    if (command == "cut" && readside(a, &side) && readhow(b, &how)) {
      proxy.cutnow(side, how);
    } else if (command == "refuse" && readseconds(a, &ms)) {
      proxy.refuse(ms > 0 ? ms : -1);
    } else if (command == "allow") {
      proxy.allow();
    } else if (command == "quit") {
      return 0;
    } else if (!command.empty()) {
      printf("fault-proxy: unknown command: %s\n", line.c_str());
    }
  }
  // Standard input ended (or was never there): relay until killed.
  for (;;) pause();
}
