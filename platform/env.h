// What the bridge's core asks of the system, behind one narrow interface:
// the clock, the one wait, the keyboard, the stop signals and the socket
// calls.  The default (defaultenv) is built on the platform's own files;
// a test puts one of its own in its place, with a clock of its own and
// the faults it wants (a stall, a cut, a reset, a key at any moment), and
// runs the core in its own process.
#ifndef PLATFORM_ENV_H_
#define PLATFORM_ENV_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/sockets.h"
#include "platform/wait.h"

namespace platform {

// How a connection could not be started.
enum OpenResult {
  kOpenStarted,     // *sock is connecting (or connected): it shows writable once decided
  kOpenNoSocket,    // no socket could be made
  kOpenRefused,     // the connection was refused at once
};

class Env {
 public:
  virtual ~Env() = default;

  // Milliseconds on a clock that never goes back.
  virtual int64_t nowms() = 0;

  // Sleeps until something in `set` is ready, `timeoutms` has passed (-1:
  // no limit), or a stop signal arrives (wait.h).
  virtual WaitResult wait(const WaitSet& set, int timeoutms, WaitReady* ready) = 0;

  // The code of a key that waits at the console, or -1; never waits.
  virtual int readkey() = 0;
  // Puts the terminal back into its line mode, after a wait that watched
  // the keyboard (console.h).
  virtual void endkeyboardcheck() = 0;

  // The number of the first stop signal received, or 0.
  virtual int stopsignal() = 0;

  // ---- The server's connection.  Reasons are bounded to `size` bytes.
  virtual bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size) = 0;
  // Starts connecting a new non-blocking socket to `address`:`port`
  // (network byte order address, host order port), with the keep-alive
  // probes of a connection that may stay silent for long.
  virtual OpenResult openconnection(uint32_t address, uint16_t port, Socket* sock, char* reason,
                                    size_t size) = 0;
  // Once the socket has shown writable: whether the connection was made.
  virtual bool connectionmade(Socket sock, char* reason, size_t size) = 0;
  // A count, kIoWouldBlock, or kIoFailed with the reason; receive gives 0
  // for a connection the server has closed.
  virtual int send(Socket sock, const char* data, int length, char* reason, size_t size) = 0;
  virtual int receive(Socket sock, char* buffer, int length, char* reason, size_t size) = 0;
  // Shuts both directions down: false when that failed on a connection
  // still there (one the peer has reset is no failure).
  virtual bool shutdown(Socket sock) = 0;
  virtual void close(Socket sock) = 0;
};

// The process's environment, on the platform's own services.
Env* defaultenv();

}  // namespace platform

#endif  // PLATFORM_ENV_H_
