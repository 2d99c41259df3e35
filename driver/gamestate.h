// The state of the one game a run is for: what the dialog chose, what the
// server said of the game, and how far it has come.  The driver owns it
// and passes it to the parts that need it.
#ifndef DRIVER_GAMESTATE_H_
#define DRIVER_GAMESTATE_H_

#include <stdint.h>

class GameRecord;

enum GamePhase {
  kPhaseWaitingForRequest,  // the program plays White: the opponent's request is awaited
  kPhaseAccepting,          // we accepted a request; the game's start is awaited
  kPhaseRequestSent,        // the program plays Black: our request awaits its answer
  kPhasePlaying,            // the game is in play
  kPhaseCounting,           // both passed: dead stones are marked and "done" said
  kPhaseAdjourned,          // the opponent's connection was lost: their return is awaited
  kPhaseLoading,            // "load" sent: the adjourned game's return is awaited
  kPhaseResyncing,          // the game is back: the server's list of moves is awaited
  kPhaseOver,               // the server gave the game's result
};

struct GameState {
  char mycolor[8];       // "B" or "W": the COM-port program's colour, fixed by the dialog
  char opponent[64];     // whom our request asks; once the game runs, the opponent
  char matchrequest[128];  // our request's line, when the program plays Black
  GamePhase phase;
  char turn;             // 'B' or 'W': whose move the next move line carries
  int32_t nextmove;      // the number of the next move line, from 0: moves relayed so far
  bool saiddone;         // in counting: our "done" stands (no mark has voided it)
  char servermove[8];    // move text of the last move line from the server
  char whitename[64];    // the players of the server's game header
  char blackname[64];
  int32_t whitetime;     // their clock values, seconds left
  int32_t blacktime;
  char firstmove[8];     // the COM-port program's first move, when it plays Black
  char programmove[12];  // the COM-port program's latest move
  bool replypending;     // programmove went to the server, whose echo has not come
  bool programfinished;  // the program has had both passes: its game is over
  char resigner[64];     // the name from the last resignation message
  GameRecord* record;    // the run's log and game record; null: none
};

// For newgame: 2 when the COM-port program plays Black, 1 when White.
int32_t colorcode(const GameState& game);

// Whether two user names are the same: the server does not tell case.
bool samename(const char* a, const char* b);

// Whether the game is on: in play or counting, or on its way back after
// an adjournment.
bool gameon(const GameState& game);

#endif  // DRIVER_GAMESTATE_H_
