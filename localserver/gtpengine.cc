#include "localserver/gtpengine.h"

#include "localserver/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace localserver {

namespace {

// A GNU Go move at a low level takes well under a second; this only
// keeps a hung engine from hanging the seat for ever.
const int kAnswerTimeoutMs = 120000;

}  // namespace

GtpEngine::~GtpEngine() {
  if (pid_ <= 0) return;
  std::string ignored;
  Command("quit", &ignored);
  close(to_engine_);
  close(from_engine_);
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

bool GtpEngine::Start(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "no engine command";
    return false;
  }
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return false;
  }
  ProgramArgs program(argv);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    program.exec();
  }
  close(in[0]);
  close(out[1]);
  if (pid_ < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(in[1]);
    close(out[0]);
    return false;
  }
  to_engine_ = in[1];
  from_engine_ = out[0];
  // A GTP command that answers proves the engine runs.
  std::string answer;
  if (!Command("protocol_version", &answer)) {
    *error = "the engine " + argv[0] + " does not answer GTP";
    return false;
  }
  return true;
}

bool GtpEngine::Command(const std::string& command, std::string* answer) {
  answer->clear();
  if (pid_ <= 0) return false;
  std::string line = command + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(to_engine_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  // An answer ends with an empty line.
  size_t end;
  while ((end = pending_.find("\n\n")) == std::string::npos) {
    pollfd p = {from_engine_, POLLIN, 0};
    if (poll(&p, 1, kAnswerTimeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(from_engine_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (buffer[i] != '\r') pending_ += buffer[i];
  }
  std::string reply = pending_.substr(0, end);
  pending_.erase(0, end + 2);
  bool ok = !reply.empty() && reply[0] == '=';
  // We send no command ids, so the answer follows "= " or "? " directly.
  size_t start = reply.find_first_not_of(' ', 1);
  *answer = start == std::string::npos ? "" : reply.substr(start);
  return ok;
}

}  // namespace localserver
