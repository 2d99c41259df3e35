/*
 * Starts GNU Go in GMP mode as a child process whose standard input and output are the master side
 * of the pseudo-terminal, and kills and reaps it on destruction. If the terminal cannot be opened,
 * no child is forked and started() stays false.
 */
#include "tests/harness/gnugo_on_pty.h"

#include "localserver/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

const char GnuGoOnPty::kGnuGo[] = "/usr/games/gnugo";

GnuGoOnPty::GnuGoOnPty(const char* color, const std::string& sgf) {
  std::string error;
  if (!localserver::openrawpty(&master_, &slave_, &error, &path_))
    return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(master_, 0);
    dup2(master_, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // Closes every other inherited descriptor, the slave side included, so the child holds only
    // the master.
    closefrom(3);
    execl(kGnuGo, kGnuGo, "--mode", "gmp", "--color", color, "--level", "1", "-o", sgf.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
}

GnuGoOnPty::~GnuGoOnPty() {
  if (pid_ > 0) {
    // SIGKILL cannot be ignored, and the waitpid that follows reaps the child so no zombie is
    // left.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0)
    close(master_);
  if (slave_ >= 0)
    close(slave_);
}
