// The few POSIX socket calls the local server and the engine seat need,
// kept in one place.  IPv4 only; everything here talks to 127.0.0.1.
#ifndef LOCALSERVER_TCP_H_
#define LOCALSERVER_TCP_H_

#include <string>

namespace localserver {

// Opens a non-blocking listening socket on `host`:`port` (port 0 lets the
// system pick one).  Returns the socket and stores the bound port, or -1
// with `*error` set.
int ListenTcp(const std::string& host, int port, int* bound_port, std::string* error);

// Accepts one waiting connection as a non-blocking socket; -1 if none.
int AcceptTcp(int listen_fd);

// Connects a blocking socket to `host`:`port`; -1 with `*error` set.
int ConnectTcp(const std::string& host, int port, std::string* error);

bool SetNonBlocking(int fd);

// Sends as much of `data` as the socket takes now, without SIGPIPE.
// Returns the number of bytes sent (0 when the socket would block), or
// -1 when the connection is broken.
long SendSome(int fd, const char* data, size_t size);

// Sends all of `data`, waiting as needed (for blocking sockets).
bool SendAll(int fd, const std::string& data);

void CloseSocket(int fd);

}  // namespace localserver

#endif  // LOCALSERVER_TCP_H_
