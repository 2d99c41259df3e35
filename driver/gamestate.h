// What the run knows of its game: what the dialog chose, what the server
// said of the game, and its moves.  The relay owns it and passes it to
// those who need it; the phase the game is in is the relay's alone.
#ifndef DRIVER_GAMESTATE_H_
#define DRIVER_GAMESTATE_H_

#include <stdint.h>

#include "driver/movelist.h"

struct GameState {
  char mycolor[8];         // "B" or "W": the COM-port program's colour, fixed by the dialog
  char opponent[64];       // whom our request asks; once the game runs, the opponent
  char matchrequest[128];  // our request's line, when the program plays Black
  char whitename[64];      // the players of the server's game header
  char blackname[64];
  int32_t whitetime;       // their clock values, seconds left
  int32_t blacktime;
  char firstmove[8];       // the COM-port program's first move, when it plays Black
  char resigner[64];       // the name from the last resignation message
  bool started;            // the game has started, and the server has not ended it
  bool programfinished;    // the program has had both passes: its game is over
  MoveList moves;
};

// For newgame: 2 when the COM-port program plays Black, 1 when White.
int32_t colorcode(const GameState& game);

// The opponent's name in the server's header.
const char* opponentname(const GameState& game);

// Whether two user names are the same: the server does not tell case.
bool samename(const char* a, const char* b);

#endif  // DRIVER_GAMESTATE_H_
