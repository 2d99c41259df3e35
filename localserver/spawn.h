// What the local tools share to start a program (GNU Go): its arguments
// made ready before the fork, and a raw pseudo-terminal for a serial line.
#ifndef LOCALSERVER_SPAWN_H_
#define LOCALSERVER_SPAWN_H_

#include <string>
#include <vector>

namespace localserver {

// A program's command line, made ready before a fork so that the child
// only execs it.
class ProgramArgs {
 public:
  explicit ProgramArgs(const std::vector<std::string>& argv);
  // args_ points into argv_: a copy would point into the original.
  ProgramArgs(const ProgramArgs&) = delete;
  ProgramArgs& operator=(const ProgramArgs&) = delete;
  // In the child: runs argv[0], looked up on the PATH and then in
  // /usr/games, where Debian installs GNU Go (not on every PATH).  Returns
  // only when it could not, with 127 as the child's exit.
  [[noreturn]] void exec() const;

 private:
  std::vector<std::string> argv_;
  std::vector<char*> args_;
  std::string ingames_;
  bool bare_;
};

// A pseudo-terminal pair in raw mode (no echo, no byte mapping), at 2400
// baud, and the terminal's name when asked; false with the reason.  Every
// field is set: a speed left to chance is one that a serial driver (Wine's)
// may refuse to report.
bool openrawpty(int* master, int* slave, std::string* error, std::string* name = nullptr);

}  // namespace localserver

#endif  // LOCALSERVER_SPAWN_H_
