// The relay loop: passes moves between the server and the COM-port
// program until the game is over.
#ifndef DRIVER_RELAYLOOP_H_
#define DRIVER_RELAYLOOP_H_

#include <stdint.h>

#include "link/linklibrary.h"
#include "platform/sockets.h"

enum PollResult {
  kPollMove,     // the program's move is in x and y
  kPollEscape,   // the operator pressed Escape
  kPollStopped,  // a stop signal arrived
};

// Waits for the COM-port program's next move, watching the keyboard for
// Escape meanwhile.
PollResult pollmove(const LinkLibrary& link, int32_t* x, int32_t* y);

enum RelayResult {
  kRelayEnded = 0,          // the server closed or lost the connection, or Escape
  kRelaySendxyFailed = -1,  // "sendxy timeout" has been printed
  kRelayStopped = 1,        // a stop signal arrived
};

// Reads the server's pieces and acts on them until one of the ends above.
// The socket must be non-blocking.
int relayloop(platform::Socket sock, const LinkLibrary& link);

#endif  // DRIVER_RELAYLOOP_H_
