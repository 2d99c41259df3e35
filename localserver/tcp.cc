/*
 * Wraps the IPv4 socket calls the server needs: MakeAddress checks the host and port text, and
 * listening, accepting and connecting build on it. Listening and accepted sockets are
 * non-blocking, with SendSome sending without waiting; ConnectTcp yields a blocking socket for
 * SendAll. Every new socket is close-on-exec, so spawned programs don't inherit it.
 */
#include "localserver/tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace localserver {

namespace {

bool MakeAddress(const std::string& host, int port, sockaddr_in* addr, std::string* error) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535) {
    *error = "bad port " + std::to_string(port);
    return false;
  }
  // inet_pton returns 1 only for a dotted IPv4 address; names such as localhost are rejected.
  if (inet_pton(AF_INET, host.c_str(), &addr->sin_addr) != 1) {
    *error = "not an IPv4 address: " + host;
    return false;
  }
  return true;
}

std::string ErrnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int ListenTcp(const std::string& host, int port, int* bound_port, std::string* error) {
  sockaddr_in addr;
  if (!MakeAddress(host, port, &addr, error)) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = ErrnoText("socket");
    return -1;
  }
  int one = 1;
  // Lets a restart bind the same port while old connections are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
      !SetNonBlocking(fd)) {
    *error = ErrnoText("bind/listen");
    close(fd);
    return -1;
  }
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *bound_port = ntohs(addr.sin_port);
  return fd;
}

int AcceptTcp(int listen_fd) {
  int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return -1;
  // Replies are small and must leave at once, each in one segment.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

int ConnectTcp(const std::string& host, int port, std::string* error) {
  sockaddr_in addr;
  if (!MakeAddress(host, port, &addr, error)) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = ErrnoText("socket");
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    *error = ErrnoText("connect");
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

long SendSome(int fd, const char* data, size_t size) {
  ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return static_cast<long>(n);
  // A full send buffer or a signal counts as zero bytes sent, so Session::Flush keeps the unsent
  // data queued.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 makes no progress, so it is treated as a failure rather than looped on.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CloseSocket(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace localserver
