// Making the connection to the server again after it was lost, and
// bringing the match back to where it was.
#ifndef DRIVER_RECONNECT_H_
#define DRIVER_RECONNECT_H_

#include <stdint.h>

#include "driver/gamestate.h"
#include "server/connection.h"
#include "server/login.h"

// Where and as whom the bridge logs in.
struct ServerAccess {
  const char* servername;
  int32_t port;
  const char* account;
  // The password given ahead or kept from the first login; quiet.
  LoginDetails* login;
};

enum ReconnectResult {
  kReconnected,       // connected, logged in, the match on its way back
  kReconnectStopped,  // a stop signal arrived
  kReconnectEscape,   // the operator pressed Escape
  kReconnectFailed,   // no connection within the limit, or the login refused; said so
};

// The wait before try `tries` (from 1): 1, 2, 4 ... seconds, at most 30.
int reconnectwaitms(int tries);

// Connects again, with growing waits between the tries (one short line
// each), until `limitms` has passed (0: no try at all); logs in as before
// and sends the settings again.  Then brings the match back: our request
// sent again (the program plays Black and no game has started), a
// request awaited again, or "load" sent for a game that was on.  Sets the
// game's phase for the relay loop, and *sock to the new connection,
// non-blocking.
ReconnectResult reconnect(const ServerAccess& access, GameState* game, Socket* sock, int limitms);

#endif  // DRIVER_RECONNECT_H_
