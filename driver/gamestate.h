// The state of the game that the parts of the bridge share, for the whole
// life of the process.
#ifndef DRIVER_GAMESTATE_H_
#define DRIVER_GAMESTATE_H_

#include <stddef.h>
#include <stdint.h>

struct GameState {
  char mycolor[8];       // "B" or "W": the COM-port program's colour
  int32_t colorcode;     // 2: the COM-port program plays Black, 1: White
  char turn;             // 'B' or 'W': whose move the next move line carries
  char servermove[8];    // move text of the last move line from the server
  char whitename[64];    // first player of the server's game header
  char blackname[64];    // second player of the game header
  int32_t whitetime;     // clock values of the first and second player
  int32_t blacktime;
  char firstmove[8];     // the COM-port program's first move, match style 1
  char programmove[12];  // the COM-port program's latest move
};

extern GameState gamestate;

// The name taken from the last resignation message; only the message
// interpreter uses it.
extern char resigner[64];

// Copies `text` into `destination` of `size` bytes, cutting it to fit;
// the result is always terminated.
void copytext(char* destination, size_t size, const char* text);

#endif  // DRIVER_GAMESTATE_H_
