// POSIX implementation of the socket services.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// POSIX sockets need no library start or cleanup, so starting always succeeds and cleanup does
// nothing.
bool startsocketlibrary() { return true; }

void cleanupsocketlibrary() {}

Socket openstreamsocket() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return kInvalidSocket;
  // The bridge starts no other programs; keep the socket from leaking
  // into any the link library might start.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  int flags = fcntl(fd, F_GETFL);
  // The socket is non-blocking from the start, so connect returns at once and the wait decides the
  // outcome; if the flag cannot be set, the socket is closed and none is returned.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    close(fd);
    return kInvalidSocket;
  }
  return fd;
}

bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  // Only IPv4 stream addresses are asked for, to match the 32-bit result, and the first one in the
  // list is taken.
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

ConnectStep connectsocket(Socket sock, const SocketAddress4& address) {
  sockaddr_in native;
  memset(&native, 0, sizeof native);
  native.sin_family = address.family;
  // sin_port is read in network order, so address.port must already be converted, as
  // hosttonetworkshort does.
  native.sin_port = address.port;
  native.sin_addr.s_addr = address.address;
  if (connect(static_cast<int>(sock), reinterpret_cast<const sockaddr*>(&native),
              sizeof native) == 0)
    return kConnectMade;
  // A non-blocking connect normally answers EINPROGRESS; EINTR also leaves the attempt going, so
  // both wait for writable, and any other errno is a refusal at once.
  return errno == EINPROGRESS || errno == EINTR ? kConnectPending : kConnectRefused;
}

bool connectionmade(Socket sock, char* reason, size_t size) {
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the outcome of the pending connect: 0 means made, anything else, such as
  // ECONNREFUSED, is the reason; if getsockopt itself fails, its own errno is the reason.
  if (getsockopt(static_cast<int>(sock), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  if (error == 0)
    return true;
  if (size > 0)
    snprintf(reason, size, "%s", strerror(error));
  return false;
}

// A failed call's result: would it block, or did it fail?
static int ioresult() {
  // EINTR is taken as would-block, so the call is simply tried again on a later turn.
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kIoWouldBlock : kIoFailed;
}

int sendbytes(Socket sock, const char* data, int length) {
  // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE; it fails with EPIPE instead,
  // which gives kIoFailed.
  ssize_t n = send(static_cast<int>(sock), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  return n < 0 ? ioresult() : static_cast<int>(n);
}

int receivebytes(Socket sock, char* buffer, int length) {
  // A 0 from recv, the peer's end, passes through as it is.
  ssize_t n = recv(static_cast<int>(sock), buffer, static_cast<size_t>(length), 0);
  return n < 0 ? ioresult() : static_cast<int>(n);
}

// It reads errno, so it must be asked straight after the failed call, before anything else sets
// errno.
bool lasterrornotconnected() { return errno == ENOTCONN; }

int setkeepalive(Socket sock, int idleseconds, int intervalseconds, int count) {
  int fd = static_cast<int>(sock);
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0)
    return -1;
  // The three times are set only after keep-alive itself is on, and the chain stops at the first
  // failure: idle seconds before probing, seconds between probes, then the count of unanswered
  // probes.
  bool ok = setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleseconds, sizeof idleseconds) == 0 &&
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalseconds,
                       sizeof intervalseconds) == 0 &&
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0;
  return ok ? 0 : -1;
}

int shutdownsocket(Socket sock) {
  // Both directions end together; on -1 the reason is left in errno.
  return shutdown(static_cast<int>(sock), SHUT_RDWR) == 0 ? 0 : -1;
}

int closesocket(Socket sock) { return close(static_cast<int>(sock)) == 0 ? 0 : -1; }

}  // namespace platform
