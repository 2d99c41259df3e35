/*
 * Prepares a child program's argv before fork so the child only has to exec, and opens a raw pty
 * pair whose name can be reported.
 */
#include "localserver/spawn.h"

#include <errno.h>
#include <pty.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace localserver {

ProgramArgs::ProgramArgs(const std::vector<std::string>& argv) : argv_(argv) {
  for (std::string& a : argv_)
    args_.push_back(&a[0]);
  // execvp needs the pointer list to end with a null pointer.
  args_.push_back(nullptr);
  bare_ = !argv_.empty() && argv_[0].find('/') == std::string::npos;
  if (!argv_.empty())
    ingames_ = "/usr/games/" + argv_[0];
}

void ProgramArgs::exec() const {
  if (!argv_.empty()) {
    execvp(args_[0], args_.data());
    // Only a bare name that the PATH lookup did not find is retried under /usr/games; a name
    // containing a slash is never retried.
    if (bare_ && errno == ENOENT)
      execv(ingames_.c_str(), args_.data());
  }
  _exit(127);
}

bool openrawpty(int* master, int* slave, std::string* error, std::string* name) {
  termios raw;
  memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;
  cfsetispeed(&raw, B2400);
  cfsetospeed(&raw, B2400);
  if (openpty(master, slave, nullptr, &raw, nullptr) != 0) {
    *error = std::string("openpty: ") + strerror(errno);
    return false;
  }
  if (name) {
    char path[256];
    int failed = ttyname_r(*slave, path, sizeof path);
    if (failed != 0) {
      *error = std::string("ttyname: ") + strerror(failed);
      close(*master);
      close(*slave);
      return false;
    }
    *name = path;
  }
  return true;
}

}  // namespace localserver
