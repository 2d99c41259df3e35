// The TCP connection to the NNGS server, on the environment's sockets:
// connecting, sending whole lines, and receiving the server's text into
// its reader.  Nothing here waits (the caller's event loop does, on the
// socket this gives it) or prints: each call returns what happened, and
// a reason when it failed.
#ifndef SERVER_CONNECTION_H_
#define SERVER_CONNECTION_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/env.h"
#include "server/lines.h"
#include "server/reader.h"

using platform::Socket;

// Size of a receive: a piece is at most 1,023 bytes.
const int kReceiveBufferSize = 1024;

enum ConnectResult {
  kConnected = 0,
  kConnectPending,       // the socket shows writable once it is decided: finishconnect
  kConnectNoSocket,      // no socket could be made
  kConnectNameNotFound,  // the name did not resolve
  kConnectFailed,        // the connection failed, or the port is not within 1 to 65535
};

enum IoResult {
  kIoDone,     // received bytes, or sent all that waited
  kIoNothing,  // nothing to receive, or output still waits for room
  kIoClosed,   // the server closed the connection
  kIoLost,     // the connection failed; the reason is given
};

enum SendResult {
  kSent,         // on its way (what the socket did not take yet waits for room)
  kSendTooLong,  // longer than a line may be: not sent at all, never cut in two
  kSendLost,     // the connection failed, or the server has taken nothing for long
};

class Connection {
 public:
  explicit Connection(platform::Env* env) : env_(env) {}
  ~Connection() { drop(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Resolves `servername` and starts connecting to it at `port`.
  ConnectResult connect(const char* servername, int32_t port, char* reason, size_t size);
  // The socket has shown writable while connecting: whether it is made.
  ConnectResult finishconnect(char* reason, size_t size);

  bool isopen() const { return socket_ != platform::kInvalidSocket; }
  bool connecting() const { return connecting_; }
  Socket socket() const { return socket_; }
  // Whether the socket must be watched for room: the connection is being
  // made, or output waits.
  bool wantswrite() const { return connecting_ || outlength_ > 0; }

  // Sends the text and one line feed as one line.
  SendResult sendline(const char* text, char* reason, size_t size);
  // The socket has room: sends what waits.
  IoResult flush(char* reason, size_t size);
  // The socket is readable: one receive into the reader.
  IoResult receive(char* reason, size_t size);

  ServerReader& reader() { return reader_; }

  // Shuts the connection down both ways and closes it; false when the
  // shutdown failed on a connection still there.
  bool close();
  // Closes a connection that is lost, or that nothing more is owed.
  void drop();

 private:
  platform::Env* env_;
  Socket socket_ = platform::kInvalidSocket;
  bool connecting_ = false;
  ServerReader reader_;
  char out_[4096];  // what the socket has not taken yet
  size_t outlength_ = 0;
};

#endif  // SERVER_CONNECTION_H_
