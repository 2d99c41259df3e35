// POSIX implementation of the socket services.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool startsocketlibrary() { return true; }

void cleanupsocketlibrary() {}

Socket openstreamsocket() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return kInvalidSocket;
  // The bridge starts no other programs; keep the socket from leaking
  // into any the link library might start.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int failure = getaddrinfo(name, nullptr, &hints, &result);
  if (failure != 0 || result == nullptr) {
    // The resolver's reason, not errno's, which it need not set.
    const char* why = failure == EAI_SYSTEM ? strerror(errno)
                      : failure != 0        ? gai_strerror(failure)
                                            : "no address";
    if (size > 0)
      snprintf(reason, size, "%s", why);
    return false;
  }
  const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  *address = first->sin_addr.s_addr;
  freeaddrinfo(result);
  return true;
}

void lastsocketerror(char* text, size_t size) {
  if (size > 0)
    snprintf(text, size, "%s", strerror(errno));
}

uint16_t hosttonetworkshort(uint16_t value) { return htons(value); }

int connectsocket(Socket sock, const SocketAddress4& address) {
  sockaddr_in native;
  memset(&native, 0, sizeof native);
  native.sin_family = address.family;
  native.sin_port = address.port;
  native.sin_addr.s_addr = address.address;
  int rc = connect(static_cast<int>(sock), reinterpret_cast<const sockaddr*>(&native),
                   sizeof native);
  return rc == 0 ? 0 : -1;
}

int sendbytes(Socket sock, const char* data, int length) {
  ssize_t n = send(static_cast<int>(sock), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  return n < 0 ? -1 : static_cast<int>(n);
}

int receivebytes(Socket sock, char* buffer, int length) {
  ssize_t n = recv(static_cast<int>(sock), buffer, static_cast<size_t>(length), 0);
  return n < 0 ? -1 : static_cast<int>(n);
}

bool lasterrorwouldblock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

bool lasterrornotconnected() { return errno == ENOTCONN; }

int setnonblockingmode(Socket sock, bool on) {
  int fd = static_cast<int>(sock);
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0)
    return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) < 0 ? -1 : 0;
}

int setkeepalive(Socket sock, int idleseconds, int intervalseconds, int count) {
  int fd = static_cast<int>(sock);
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0)
    return -1;
  bool ok = setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleseconds, sizeof idleseconds) == 0 &&
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalseconds,
                       sizeof intervalseconds) == 0 &&
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0;
  return ok ? 0 : -1;
}

int shutdownsocket(Socket sock) {
  return shutdown(static_cast<int>(sock), SHUT_RDWR) == 0 ? 0 : -1;
}

int closesocket(Socket sock) { return close(static_cast<int>(sock)) == 0 ? 0 : -1; }

static WaitResult waitfor(Socket sock, short events, int timeout_ms) {
  pollfd p;
  p.fd = static_cast<int>(sock);
  p.events = events;
  p.revents = 0;
  int rc = poll(&p, 1, timeout_ms);
  if (rc > 0)
    return kWaitReady;
  if (rc == 0)
    return kWaitTimeout;
  return errno == EINTR ? kWaitInterrupted : kWaitFailed;
}

WaitResult waitreadable(Socket sock, int timeout_ms) {
  return waitfor(sock, POLLIN, timeout_ms);
}

WaitResult waitwritable(Socket sock, int timeout_ms) {
  return waitfor(sock, POLLOUT, timeout_ms);
}

}  // namespace platform
