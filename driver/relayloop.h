// The relay loop: reads the server's messages and acts on them, passing
// moves between the server and the COM-port program, until the game or
// the run is over.
#ifndef DRIVER_RELAYLOOP_H_
#define DRIVER_RELAYLOOP_H_

#include <stddef.h>
#include <stdint.h>

#include "driver/gamestate.h"
#include "link/linklibrary.h"
#include "platform/sockets.h"

enum PollResult {
  kPollMove,      // the program's move is in x and y
  kPollEscape,    // the operator pressed Escape
  kPollStopped,   // a stop signal arrived
  kPollLineGone,  // the program's line is gone (the link library has said why)
};

// Called before a wait that sleeps, with its context.
typedef void (*BeforeSleep)(void* context);

// Waits for the COM-port program's next move, watching the keyboard for
// Escape meanwhile.  `beforesleep`, when given, is called once, when the
// move is not there at once: what can wait is done then, off the way of
// a move that comes right behind the one the program was given.
PollResult pollmove(const LinkLibrary& link, int32_t* x, int32_t* y,
                    BeforeSleep beforesleep = nullptr, void* context = nullptr);

// Whether the link library knows the program's line to be gone (only ours
// can tell, through checkcom).
bool linegone(const LinkLibrary& link);

enum RelayResult {
  kRelayEnded,         // the server closed or lost the connection, or Escape
  kRelaySendxyFailed,  // "sendxy timeout" has been printed
  kRelayStopped,       // a stop signal arrived
  kRelayDeclined,      // the opponent declined our match request
  kRelayGameOver,      // the server gave the game's result
  kRelayLineGone,      // the program's line is gone
  kRelayLost,          // the connection to the server is lost: to be made again
  kRelayCannotResume,  // the adjourned game cannot come back; a line has said why
};

// How long the loop waits for an opponent whose connection was lost.
struct RelayLimits {
  int adjournedms = 30 * 60 * 1000;
};

// Reads the server's messages and acts on them until one of the ends
// above.  The socket must be non-blocking; `game` holds the program's
// colour, the phase the match is in (our request sent, a request
// awaited, or, on a connection made again, the adjourned game's "load"
// sent) and, when the program plays Black, its first move.
RelayResult relayloop(platform::Socket sock, const LinkLibrary& link, GameState* game,
                      const RelayLimits& limits = RelayLimits());

// Sends `line` to the server, and keeps it in the game's record.
void sendrecorded(platform::Socket sock, GameState* game, const char* line);

// Sends our match request, says so, and awaits the answer.
void sendmatchrequest(platform::Socket sock, GameState* game);

// Asks for the adjourned game back: "load <white>-<black>", the names in
// lower case.  The game is then loading.
void requestload(platform::Socket sock, GameState* game);

#endif  // DRIVER_RELAYLOOP_H_
