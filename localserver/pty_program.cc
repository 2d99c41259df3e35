/*
 * Runs one program on a raw pseudo-terminal and follows its life. Start opens the terminal pair
 * and forks; the child takes the slave side as standard input and output and execs, while the
 * parent keeps the master side non-blocking. Reap polls waitpid without waiting and keeps the
 * status in exited_ and status_ once the child has gone. Stop closes the master, waits, and then
 * escalates to SIGTERM and SIGKILL; it returns HowItEnded's wording and clears pid_, so the
 * returned text is the only record of the end afterwards.
 */
#include "localserver/pty_program.h"

#include "localserver/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace localserver {

PtyProgram::~PtyProgram() {
  // The destructor gives the program one second to leave by itself.
  if (pid_ > 0 || fd_ >= 0) Stop(1000);
}

bool PtyProgram::Start(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return false;
  }
  int master = -1, slave = -1;
  if (!openrawpty(&master, &slave, error))
    return false;
  // The arguments are built before the fork, so the child does only descriptor and signal setup
  // between fork and exec.
  ProgramArgs program(argv);
  pid_t pid = fork();
  if (pid == 0) {
    // A session of its own, so that signals meant for ours (Ctrl-C in a
    // terminal) do not reach it; it has no controlling terminal.
    setsid();
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals and ignored dispositions both survive fork and exec, so the mask is emptied
    // and SIGPIPE is put back to default.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    // Only descriptors 0 and 1 go to the terminal; descriptor 2 stays the inherited standard
    // error. closefrom(3) drops every other descriptor, including the master and the original
    // slave.
    dup2(slave, 0);
    dup2(slave, 1);
    closefrom(3);
    program.exec();
  }
  // The parent closes the slave in both outcomes, so afterwards the child holds the only slave
  // descriptor.
  close(slave);
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(master);
    return false;
  }
  // FD_CLOEXEC keeps programs started later from inheriting this master.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fd_ = master;
  pid_ = pid;
  // The per-run state is reset, so an object started again after Stop begins clean.
  exited_ = false;
  status_ = 0;
  return true;
}

// Returns false when there is no child. Once the exit has been collected, the cached answer is
// returned, so waitpid is not called again for a child that has already been reaped.
bool PtyProgram::Reap() {
  if (pid_ <= 0) return false;
  if (exited_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exited_ = true;
    status_ = status;
  }
  return exited_;
}

// Polls every 10 ms. With ms 1000, the loop runs for waited values 0 to 1000, which is 101 polls,
// and then makes one last check, so it gives up after about 1.01 s.
bool PtyProgram::WaitFor(int ms) {
  for (int waited = 0; waited <= ms; waited += 10) {
    if (Reap()) return true;
    usleep(10000);
  }
  return Reap();
}

// The master is closed first; that closing is the request to stop. "not running" is returned even
// when only a descriptor was held.
std::string PtyProgram::Stop(int graceful_ms) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ <= 0) return "not running";
  if (!WaitFor(graceful_ms)) {
    kill(pid_, SIGTERM);
    if (!WaitFor(1000)) {
      kill(pid_, SIGKILL);
      int status = 0;
      // After SIGKILL, this waitpid blocks until the child is gone.
      if (waitpid(pid_, &status, 0) == pid_) {
        exited_ = true;
        status_ = status;
      }
    }
  }
  // The wording is taken before exited_ and pid_ are cleared, because running() and HowItEnded()
  // read them.
  std::string how = HowItEnded();
  pid_ = -1;
  exited_ = false;
  return how;
}

std::string PtyProgram::HowItEnded() const {
  if (!exited_) return "still running";
  // A status that is neither a normal exit nor a signal gives "ended".
  if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) {
    int sig = WTERMSIG(status_);
    return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
  }
  return "ended";
}

}  // namespace localserver
