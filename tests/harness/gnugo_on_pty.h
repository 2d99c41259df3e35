// GNU Go in GMP mode on the master side of a pseudo-terminal, whose
// terminal side a link library opens as its serial port (Linux only).
#ifndef TESTS_HARNESS_GNUGO_ON_PTY_H_
#define TESTS_HARNESS_GNUGO_ON_PTY_H_

#include <sys/types.h>

#include <string>

class GnuGoOnPty {
 public:
  static const char kGnuGo[];  // where Debian installs it

  // Starts GNU Go playing `color` ("black" or "white") at level 1, writing
  // its record of the game to `sgf`.
  GnuGoOnPty(const char* color, const std::string& sgf);
  ~GnuGoOnPty();  // kills it
  GnuGoOnPty(const GnuGoOnPty&) = delete;
  GnuGoOnPty& operator=(const GnuGoOnPty&) = delete;

  bool started() const { return pid_ > 0; }
  // The terminal's path.
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // held, so that GNU Go never sees a hang-up early
  pid_t pid_ = -1;
  std::string path_;
};

#endif  // TESTS_HARNESS_GNUGO_ON_PTY_H_
