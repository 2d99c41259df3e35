/*
 * Starts the bridge as a child process, with standard input and output on two pipes or on one
 * pseudo-terminal, and standard error always on a pipe. A reader thread appends both output
 * streams to out_ and err_ under mutex_ and notifies changed_, which waitforoutput and closeoutput
 * wait on. running and waitexit reap the child and keep its status. The destructor kills a child
 * that still runs and joins the reader before it closes the descriptors the reader polls.
 */
#include "tests/harness/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

extern char** environ;

BridgeProcess::BridgeProcess(const Options& options) : terminal_(options.terminal) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  int master = -1, slave = -1;
  if (terminal_) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      abort();
  } else {
    if (pipe(in) != 0 || pipe(out) != 0)
      abort();
  }
  if (pipe(err) != 0)
    abort();

  std::vector<std::string> env;
  // The child gets our environment, in which each added NAME=VALUE replaces every entry of the
  // same name.
  for (char** e = environ; *e; ++e)
    env.push_back(*e);
  std::vector<std::string> added = options.env;
  // Without an XDG_STATE_HOME among the options, the child gets a fresh folder of its own, removed
  // along with this object.
  bool ownstate = true;
  for (const std::string& e : added)
    ownstate = ownstate && e.compare(0, 15, "XDG_STATE_HOME=") != 0;
  if (ownstate) {
    recordfolder_ = std::make_unique<TempFolder>();
    added.push_back("XDG_STATE_HOME=" + recordfolder_->path());
  }
  for (const std::string& e : added) {
    // The name keeps its '=', so "FAKE_VRDCOM_LOG=/x" removes "FAKE_VRDCOM_LOG=..." but leaves
    // "FAKE_VRDCOM_LOG_MODES=..." alone.
    std::string name = e.substr(0, e.find('=') + 1);
    for (auto it = env.begin(); it != env.end();) {
      if (it->compare(0, name.size(), name) == 0)
        it = env.erase(it);
      else
        ++it;
    }
    env.push_back(e);
  }
  // These point into the strings of env, which must stay unchanged until execve.
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::string binary = options.binary.empty() ? bridgebinary() : options.binary;
  // Made before the fork: the child of a process with threads must not
  // allocate.
  std::vector<std::string> args = options.args;
  if (options.reconnectlimit >= 0) {
    // The limit goes after the launcher's arguments: with launcherargs 1, {"bridge.exe", "-x"}
    // becomes {"bridge.exe", "--reconnect-limit", "0", "-x"}; a count beyond the arguments puts it
    // at their end.
    size_t at = options.launcherargs < args.size() ? options.launcherargs : args.size();
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at),
                {"--reconnect-limit", std::to_string(options.reconnectlimit)});
  }
  std::vector<char*> argv = {&binary[0]};
  for (std::string& arg : args)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0)
    abort();
  if (pid_ == 0) {
    if (terminal_) {
      // A new session, with the slave as its controlling terminal, lets terminal signals and mode
      // changes reach the bridge.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
    } else {
      dup2(in[0], 0);
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    // The child keeps no copy of our pipe ends or of the master; a copy of the input pipe's write
    // end would keep the bridge from ever seeing the end of its input.
    for (int fd = 3; fd < 1024; ++fd)
      close(fd);
    // Resets SIGPIPE to its default, since an ignored disposition would otherwise pass through
    // execve to the bridge.
    signal(SIGPIPE, SIG_DFL);
    if (options.openfileslimit > 0) {
      rlimit limit = {static_cast<rlim_t>(options.openfileslimit),
                      static_cast<rlim_t>(options.openfileslimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
      _exit(127);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // On a terminal the master is both input and output, so the destructor closes it only once.
  if (terminal_) {
    close(slave);
    input_ = master;
    output_ = master;
  } else {
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  close(err[1]);
  errors_ = err[0];
  // Started last, once output_ and errors_ hold their final descriptors.
  reader_ = std::thread(&BridgeProcess::readloop, this);
}

BridgeProcess::~BridgeProcess() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitexit(5000);
  }
  if (reader_.joinable())
    reader_.join();
  if (input_ >= 0 && input_ != output_)
    close(input_);
  if (output_ >= 0)
    close(output_);
  if (errors_ >= 0)
    close(errors_);
}

void BridgeProcess::readloop() {
  bool outopen = true, erropen = true;
  // Runs until both streams have ended; a closeoutput request is carried out here, so that the
  // descriptor is never closed while poll uses it.
  while (outopen || erropen) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closeoutput_ && outopen) {
        close(output_);
        output_ = -1;
        outopen = false;
        changed_.notify_all();
      }
    }
    pollfd fds[2] = {{outopen ? output_ : -1, POLLIN, 0}, {erropen ? errors_ : -1, POLLIN, 0}};
    // The 200 ms time-out lets a closeoutput request take effect even when no output comes; a
    // failed poll is simply tried again.
    if (poll(fds, 2, 200) < 0)
      continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::lock_guard<std::mutex> lock(mutex_);
      if (n <= 0) {
        (i == 0 ? outopen : erropen) = false;  // EIO on a terminal once the child is gone
      } else {
        (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
      }
      changed_.notify_all();
    }
  }
}

void BridgeProcess::type(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(input_, text.data() + done, text.size() - done);
    // A failed write ends the typing without a report.
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

void BridgeProcess::endinput() {
  if (terminal_) {
    // Ctrl-D, the end-of-file character of a terminal in line mode.
    type(std::string(1, '\x04'));
  } else if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
}

void BridgeProcess::closeoutput() {
  std::unique_lock<std::mutex> lock(mutex_);
  closeoutput_ = true;
  // Returns after at most 5 seconds, whether or not the reader has closed the descriptor.
  changed_.wait_for(lock, std::chrono::seconds(5), [&] { return output_ < 0; });
}

bool BridgeProcess::waitforoutput(const std::string& text, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return out_.find(text) != std::string::npos; });
}

bool BridgeProcess::waitforkeymode(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    termios modes;
    // A pseudo-terminal's two ends share one set of modes.
    if (tcgetattr(output_, &modes) == 0 && (modes.c_lflag & ICANON) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

void BridgeProcess::sendsignal(int signal) { kill(pid_, signal); }

bool BridgeProcess::running() {
  if (exited_)
    return false;
  int status;
  // Once the child is reaped, its status is kept and exited_ stops further waitpid calls.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = status;
    return false;
  }
  return true;
}

// Polls every 2 ms, then joins the reader, so output() and errors() hold all there was. A signal
// gives -1000 less its number (SIGTERM, 15, gives -1015); an exit code of -1 gives 255.
int BridgeProcess::waitexit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      exited_ = true;
      return -1000;
    }
    usleep(2000);
  }
  if (reader_.joinable())
    reader_.join();
  if (WIFSIGNALED(status_))
    return -1000 - WTERMSIG(status_);
  return WEXITSTATUS(status_);
}

std::string BridgeProcess::output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string BridgeProcess::errors() {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

std::string bridgebinary() { return BRIDGE_BINARY; }
std::string fakelinkfolder() { return FAKELINK_DIR; }
std::string fakelinknonewgamefolder() { return FAKELINK_NONEWGAME_DIR; }

TempFolder::TempFolder() {
  // mkdtemp replaces the X's with a unique name.
  char pattern[] = "/tmp/bridgetestXXXXXX";
  if (mkdtemp(pattern) == nullptr)
    abort();
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Removed by the shell; its result is not acted on.
  std::string command = "rm -rf '" + path_ + "'";
  if (system(command.c_str()) != 0) {
  }
}

std::string readfile(const std::string& path) {
  // An unreadable file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}
