// Runs the built bridge as a child process with its console on pipes or
// on a pseudo-terminal, for tests of the whole program.
#ifndef TESTS_HARNESS_BRIDGE_PROCESS_H_
#define TESTS_HARNESS_BRIDGE_PROCESS_H_

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fresh temporary folder, removed with its files on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
 private:
  std::string path_;
};

class BridgeProcess {
 public:
  struct Options {
    std::string binary;                // the program to run
    std::vector<std::string> args;     // its arguments (for wine: the .exe first)
    size_t launcherargs = 0;           // how many of them are the launcher's (wine: 1)
    std::string folder;                // its working folder; empty: ours
    std::vector<std::string> env;      // NAME=VALUE, added to the environment
    bool terminal = false;             // console on a pseudo-terminal
    int openfileslimit = 0;            // RLIMIT_NOFILE for the child, 0: unchanged
    // Given as --reconnect-limit before the bridge's own arguments: a
    // test's server that closes at its script's end is not tried again,
    // unless a test asks for it; -1: the bridge's own default.
    int reconnectlimit = 0;
  };

  explicit BridgeProcess(const Options& options);
  ~BridgeProcess();  // kills the child if it still runs

  // Types on the console.
  void type(const std::string& text);
  // Ends the console input (pipe mode: closes the pipe; terminal: sends
  // the end-of-file character).
  void endinput();

  // Pipe mode: stops reading standard output and closes our end of it, as
  // a console reader that goes away (a pager that is quit) does.
  void closeoutput();

  // Waits until standard output (and, on a terminal, the echo) holds
  // `text`; false after `timeout_ms`.
  bool waitforoutput(const std::string& text, int timeout_ms = 20000);

  // On a terminal: waits until the bridge has switched the terminal out of
  // its line mode to check the keyboard.
  bool waitforkeymode(int timeout_ms = 20000);

  void sendsignal(int signal);

  // Waits for the child to end and gives its exit status, 0 to 255 (see
  // exitstatus); kills it after the time-out and returns -1000, or -1000
  // less the signal's number when a signal killed it.
  int waitexit(int timeout_ms = 30000);
  bool running();

  std::string output();  // standard output so far
  std::string errors();  // standard error so far
  pid_t pid() const { return pid_; }

 private:
  void readloop();

  // The folder of the run's log and game record when the options name no
  // XDG_STATE_HOME of their own: the process's own, removed with it, so
  // that tests leave nothing in the home folder.
  std::unique_ptr<TempFolder> recordfolder_;
  pid_t pid_ = -1;
  int input_ = -1;     // our end of the child's standard input
  int output_ = -1;    // our end of standard output (the terminal's master)
  int errors_ = -1;
  bool terminal_ = false;
  bool closeoutput_ = false;  // asked of the reader, under mutex_
  int status_ = -1;
  bool exited_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  std::thread reader_;
};

// The exit status the system reports for the bridge's exit code `code`
// (-1 is 255, and so on).
inline int exitstatus(int code) { return code & 0xFF; }

// The build's paths, from the build system.
std::string bridgebinary();
std::string fakelinkfolder();           // the test double of vrdcom
std::string fakelinknonewgamefolder();  // the same without newgame

std::string readfile(const std::string& path);

#endif  // TESTS_HARNESS_BRIDGE_PROCESS_H_
