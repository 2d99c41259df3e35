// A program run on a pseudo-terminal of its own, for gmp-supervisor: its
// standard input and output are the terminal, in raw mode (no echo, no
// byte mapping: GMP's bytes pass as they are), its standard error is ours.
// We keep the terminal's other side, whose reads end (EIO) once the
// program has exited.  Closing that side is how the program is asked to
// stop: GNU Go in GMP mode exits by itself when its input fails.
#ifndef LOCALSERVER_PTY_PROGRAM_H_
#define LOCALSERVER_PTY_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace localserver {

class PtyProgram {
 public:
  PtyProgram() = default;
  ~PtyProgram();  // stops it
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts argv[0] (looked up on the PATH, then in /usr/games, where
  // Debian installs GNU Go) with the rest as its arguments.  The child
  // starts with no signal blocked, whatever the caller blocks.
  bool Start(const std::vector<std::string>& argv, std::string* error);

  // The terminal's side we keep: the program's output comes from it, its
  // input goes to it.  -1 once closed.
  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

  // Takes the program's exit status if it has exited, without waiting;
  // true once it has.
  bool Reap();

  // Ends it: closes its terminal, gives it `graceful_ms` to exit by
  // itself, then sends SIGTERM and, a second later, SIGKILL.  Returns how
  // it ended, e.g. "exited with status 0".
  std::string Stop(int graceful_ms);

  // How it ended, once it has: "exited with status 0", "killed by signal 6
  // (Aborted)".
  std::string HowItEnded() const;

 private:
  bool WaitFor(int ms);

  int fd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace localserver

#endif  // LOCALSERVER_PTY_PROGRAM_H_
