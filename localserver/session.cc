/*
 * Moves bytes between a client's non-blocking socket and its buffers: Read feeds the line framer,
 * and Flush drains queued replies.
 */
#include "localserver/session.h"

#include <cerrno>
#include <sys/socket.h>

#include "localserver/tcp.h"

namespace localserver {

Session::~Session() { CloseSocket(fd_); }

bool Session::Read() {
  char buffer[4096];
  ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n > 0) {
    input_.Append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Would-block and interrupted reads keep the session; n == 0 (peer closed) or any other error
  // ends it.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  return false;
}

bool Session::Flush() {
  if (output_.empty()) return true;
  long n = SendSome(fd_, output_.data(), output_.size());
  if (n < 0) return false;
  output_.erase(0, static_cast<size_t>(n));
  return output_.size() <= kMaxPendingOutput;
}

}  // namespace localserver
