// gmp-supervisor: the COM-port program's side of the serial line for
// games in a row.  It owns a pseudo-terminal whose other end the bridge's
// link library opens as its serial port, runs the Go program (GNU Go in
// GMP mode) on a terminal of its own, and relays GMP packets between the
// two; each new game gets a fresh program (see gmp_relay.h for why and
// how).  Usage in Usage() below and in localserver/README.md.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "localserver/gmp_relay.h"
#include "localserver/pty_program.h"
#include "localserver/spawn.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: gmp-supervisor --link PATH [--sgf-pattern PATTERN] [--log FILE]\n"
               "                      [--trace] [--open-wait MS] -- PROGRAM [ARGS...]\n"
               "  --link       PATH becomes a symbolic link to the terminal the bridge opens\n"
               "               (VRDCOM_COM1=PATH); removed at exit\n"
               "  --sgf-pattern each program gets \"-o\" and PATTERN with its number for %%d,\n"
               "               e.g. DIR/program-%%d.sgf: program-1.sgf, program-2.sgf, ...\n"
               "  --log        the supervisor's log (default: standard error); the program's\n"
               "               standard error is the supervisor's\n"
               "  --trace      logs every packet with its sequence bits on both sides\n"
               "  --open-wait  how long the bridge's NEWGAME is held back for a fresh program\n"
               "               that opens games itself (default 3000)\n"
               "Example: gmp-supervisor --link /tmp/line -- gnugo --mode gmp --color black\n"
               "Runs until SIGTERM, SIGINT or SIGHUP; exit 0, 1 when it cannot start, 2 usage.\n");
}

int64_t NowMs() {
  return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
}

struct Options {
  std::string link;
  std::string sgfpattern;
  std::string log;
  localserver::GmpRelay::Options relay;
  std::vector<std::string> program;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--link" && has_value) {
      options->link = argv[++i];
    } else if (arg == "--sgf-pattern" && has_value) {
      options->sgfpattern = argv[++i];
    } else if (arg == "--log" && has_value) {
      options->log = argv[++i];
    } else if (arg == "--trace") {
      options->relay.trace = true;
    } else if (arg == "--open-wait" && has_value) {
      char* end = nullptr;
      long ms = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || ms < 0 || ms > 600000) return false;
      options->relay.openwaitms = static_cast<int>(ms);
    } else {
      return false;
    }
  }
  for (; i < argc; ++i) options->program.push_back(argv[i]);
  if (options->link.empty() || options->program.empty()) return false;
  if (!options->sgfpattern.empty() && options->sgfpattern.find("%d") == std::string::npos)
    return false;
  return true;
}

class Supervisor : public localserver::GmpRelay::Sink {
 public:
  explicit Supervisor(const Options& options)
      : options_(options), relay_(this, options.relay), start_(NowMs()) {}
  ~Supervisor() override {
    if (program_.fd() >= 0 || program_.running()) StopProgram();
    // The link goes, unless it has been pointed elsewhere since.
    char target[128] = {};
    if (!linkmade_.empty() && readlink(options_.link.c_str(), target, sizeof target - 1) > 0 &&
        linkmade_ == target && unlink(options_.link.c_str()) == 0)
      Log("removed " + options_.link);
    if (line_ >= 0) close(line_);
    if (terminal_ >= 0) close(terminal_);
    if (log_ && log_ != stderr) std::fclose(log_);
  }

  bool Init(std::string* error) {
    log_ = stderr;
    if (!options_.log.empty()) {
      log_ = std::fopen(options_.log.c_str(), "w");
      if (!log_) {
        log_ = stderr;
        *error = "cannot write " + options_.log + ": " + std::strerror(errno);
        return false;
      }
    }
    std::setvbuf(log_, nullptr, _IOLBF, 0);
    // The bridge's end of the line, raw from the start, so that a
    // NEWGAME the program sends before the bridge opens it waits there
    // unchanged.  We keep that end open too: without it our side would
    // read a hang-up until the bridge opens it.
    std::string name;
    if (!localserver::openrawpty(&line_, &terminal_, error, &name))
      return false;
    fcntl(line_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(line_, F_SETFL, fcntl(line_, F_GETFL) | O_NONBLOCK);
    // A link that appears whole: made beside it, then renamed over it.
    std::string temporary = options_.link + ".tmp";
    unlink(temporary.c_str());
    if (symlink(name.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), options_.link.c_str()) != 0) {
      *error = "cannot link " + options_.link + " to " + name + ": " + std::strerror(errno);
      return false;
    }
    linkmade_ = name;
    Log("the bridge's end of the line is " + name + ", linked as " + options_.link);
    if (!StartProgram()) {
      *error = "cannot start " + options_.program[0];
      return false;
    }
    relay_.ProgramStarted();
    return true;
  }

  // Relays until a signal ends the run.
  void Run(int signals) {
    for (;;) {
      pollfd fds[3] = {{signals, POLLIN, 0}, {line_, POLLIN, 0}, {program_.fd(), POLLIN, 0}};
      int count = program_.fd() >= 0 ? 3 : 2;
      int wait = relay_.MsUntilDue(NowMs());
      int n = poll(fds, static_cast<nfds_t>(count), wait);
      if (n < 0 && errno != EINTR) {
        Log(std::string("poll: ") + std::strerror(errno));
        return;
      }
      if (n > 0 && (fds[0].revents & POLLIN)) {
        signalfd_siginfo info;
        if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          if (info.ssi_signo == SIGCHLD) {
            // Taken now; told when its terminal hangs up, which follows.
            program_.Reap();
          } else {
            Log(std::string("ends on ") + strsignal(static_cast<int>(info.ssi_signo)));
            return;
          }
        }
      }
      if (n > 0 && (fds[1].revents & POLLIN)) {
        uint8_t buffer[256];
        ssize_t got = read(line_, buffer, sizeof buffer);
        if (got > 0) relay_.FromBridge(buffer, static_cast<int>(got), NowMs());
      }
      if (count == 3 && n > 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
        uint8_t buffer[256];
        ssize_t got = read(program_.fd(), buffer, sizeof buffer);
        if (got > 0) {
          relay_.FromProgram(buffer, static_cast<int>(got), NowMs());
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          // Its terminal hung up: the program has exited (or closed it).
          relay_.ProgramGone();
          StopProgram();
        }
      }
      relay_.Tick(NowMs());
    }
  }

  // GmpRelay::Sink
  void ToBridge(const uint8_t* bytes, int size) override {
    if (write(line_, bytes, static_cast<size_t>(size)) != size)
      Log("the line did not take a packet for the bridge: dropped");
  }
  void ToProgram(const uint8_t* bytes, int size) override {
    if (program_.fd() < 0 || write(program_.fd(), bytes, static_cast<size_t>(size)) != size)
      Log("the program did not take a packet: dropped");
  }
  bool Restart() override {
    if (program_.fd() >= 0 || program_.running()) StopProgram();
    return StartProgram();
  }
  void Log(const std::string& line) override {
    int64_t ms = NowMs() - start_;
    std::fprintf(log_, "gmp-supervisor [%lld.%03lld]: %s\n", static_cast<long long>(ms / 1000),
                 static_cast<long long>(ms % 1000), line.c_str());
  }

 private:
  bool StartProgram() {
    ++number_;
    std::vector<std::string> argv = options_.program;
    if (!options_.sgfpattern.empty()) {
      std::string sgf = options_.sgfpattern;
      sgf.replace(sgf.find("%d"), 2, std::to_string(number_));
      argv.push_back("-o");
      argv.push_back(sgf);
    }
    std::string command;
    for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
    std::string error;
    if (!program_.Start(argv, &error)) {
      Log("program " + std::to_string(number_) + " could not start: " + error);
      return false;
    }
    Log("program " + std::to_string(number_) + " started (pid " + std::to_string(program_.pid()) +
        "): " + command);
    return true;
  }

  void StopProgram() {
    // Its record is written by the time it waits for input again; closing
    // its terminal lets it end by itself, which it does at once.
    Log("program " + std::to_string(number_) + " " + program_.Stop(2000));
  }

  const Options& options_;
  localserver::GmpRelay relay_;
  localserver::PtyProgram program_;
  const int64_t start_;
  std::FILE* log_ = nullptr;
  int line_ = -1;      // our side of the bridge's line
  int terminal_ = -1;  // the bridge's side, held open
  std::string linkmade_;
  int number_ = 0;  // programs started
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  // The signals come through a descriptor, in the one loop: no handler.
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  int signals = signalfd(-1, &mask, SFD_CLOEXEC);
  // A program gone while we write to it shows as a failed write.
  signal(SIGPIPE, SIG_IGN);
  if (signals < 0) {
    std::perror("gmp-supervisor: signalfd");
    return 1;
  }
  Supervisor supervisor(options);
  std::string error;
  if (!supervisor.Init(&error)) {
    std::fprintf(stderr, "gmp-supervisor: %s\n", error.c_str());
    return 1;
  }
  supervisor.Run(signals);
  return 0;
}
