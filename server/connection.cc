// The TCP connection to the NNGS server.
//
// Rules beyond the classic calls, all for a bridge that must neither hang
// nor lose a byte:
// - Connecting does not wait: the socket shows writable once it is made
//   or has failed, and the caller's one wait watches for that.
// - A line goes out whole or not at all: a text too long for one line is
//   refused (never cut into two lines), and what the socket does not take
//   at once waits in order for room.
// - A failed connection is told apart from a socket with nothing waiting.
#include "server/connection.h"

#include <string.h>

#include "platform/text.h"

ConnectResult Connection::connect(const char* servername, int32_t port, char* reason,
                                  size_t size) {
  drop();
  reader_.discard();
  if (size > 0)
    reason[0] = '\0';
  uint32_t address = 0;
  if (!env_->resolvehost(servername, &address, reason, size))
    return kConnectNameNotFound;
  if (port < 1 || port > 65535) {
    // Never cut to 16 bits: 70000 would reach port 4464.
    platform::copytext(reason, size, "the port is not within 1 to 65535");
    return kConnectFailed;
  }
  Socket sock = platform::kInvalidSocket;
  switch (env_->openconnection(address, static_cast<uint16_t>(port), &sock, reason, size)) {
    case platform::kOpenStarted:
      break;
    case platform::kOpenNoSocket:
      return kConnectNoSocket;
    case platform::kOpenRefused:
      return kConnectFailed;
  }
  socket_ = sock;
  connecting_ = true;
  return kConnectPending;
}

ConnectResult Connection::finishconnect(char* reason, size_t size) {
  connecting_ = false;
  if (env_->connectionmade(socket_, reason, size))
    return kConnected;
  drop();
  return kConnectFailed;
}

SendResult Connection::sendline(const char* text, char* reason, size_t size) {
  size_t length = strlen(text);
  if (length > static_cast<size_t>(kLineTextMax))
    return kSendTooLong;
  if (outlength_ + length + 1 > sizeof out_) {
    // The server has taken nothing for the last lines: it is gone.
    platform::copytext(reason, size, "the server takes nothing more");
    return kSendLost;
  }
  memcpy(out_ + outlength_, text, length);
  out_[outlength_ + length] = '\n';
  outlength_ += length + 1;
  if (connecting_)
    return kSent;  // goes once the connection is made
  return flush(reason, size) == kIoLost ? kSendLost : kSent;
}

IoResult Connection::flush(char* reason, size_t size) {
  while (outlength_ > 0 && isopen()) {
    int count = env_->send(socket_, out_, static_cast<int>(outlength_), reason, size);
    if (count == platform::kIoWouldBlock)
      return kIoNothing;
    if (count <= 0)
      return kIoLost;
    memmove(out_, out_ + count, outlength_ - static_cast<size_t>(count));
    outlength_ -= static_cast<size_t>(count);
  }
  return kIoDone;
}

IoResult Connection::receive(char* reason, size_t size) {
  char piece[kReceiveBufferSize];
  size_t room = reader_.room();
  if (room == 0)
    return kIoNothing;
  int want = room < sizeof piece - 1 ? static_cast<int>(room) : static_cast<int>(sizeof piece - 1);
  int count = env_->receive(socket_, piece, want, reason, size);
  if (count > 0) {
    reader_.append(piece, static_cast<size_t>(count));
    return kIoDone;
  }
  if (count == 0)
    return kIoClosed;
  return count == platform::kIoWouldBlock ? kIoNothing : kIoLost;
}

bool Connection::close() {
  if (!isopen())
    return true;
  bool shut = env_->shutdown(socket_);
  env_->close(socket_);
  socket_ = platform::kInvalidSocket;
  connecting_ = false;
  outlength_ = 0;
  return shut;
}

void Connection::drop() {
  if (!isopen())
    return;
  env_->close(socket_);
  socket_ = platform::kInvalidSocket;
  connecting_ = false;
  outlength_ = 0;
}
