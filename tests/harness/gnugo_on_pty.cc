#include "tests/harness/gnugo_on_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

const char GnuGoOnPty::kGnuGo[] = "/usr/games/gnugo";

GnuGoOnPty::GnuGoOnPty(const char* color, const std::string& sgf) {
  // Every field set: a speed left to chance is one that a serial driver
  // (Wine's) may refuse to report.
  termios raw;
  memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;
  cfsetispeed(&raw, B2400);
  cfsetospeed(&raw, B2400);
  char name[128];
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
    return;
  path_ = name;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(master_, 0);
    dup2(master_, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    closefrom(3);
    execl(kGnuGo, kGnuGo, "--mode", "gmp", "--color", color, "--level", "1", "-o", sgf.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
}

GnuGoOnPty::~GnuGoOnPty() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0)
    close(master_);
  if (slave_ >= 0)
    close(slave_);
}
