// The game record in the SGF form (FF[4]): the root node with the game's
// facts, and one node per move.  Only formats text; the record of the run
// (gamerecord.cc) writes the file.
#ifndef DRIVER_SGF_H_
#define DRIVER_SGF_H_

#include <stddef.h>
#include <stdint.h>

struct SgfRoot {
  int32_t size;             // the board's size
  char blackname[64];       // the players, as the server's game header names them
  char whitename[64];
  char programcolour;       // 'B' or 'W': the COM-port program's colour
  int32_t mainseconds;      // each side's clock at the start, in seconds; -1: unknown
  int32_t byoyomiminutes;   // -1: unknown; 0: none
  char komi[16];            // as the server wrote it; empty: the server did not say
  char result[16];          // the RE value; empty: no result yet
  char resultwords[96];     // the server's own words for the end
  char date[16];            // "2024-05-13"
  char place[300];          // the server, "host port N"
  char application[64];     // "nngs-bridge:1.0.0"
};

// Writes the root node, from "(;FF[4]" up to (not including) the first
// move node, into `out` of `size` bytes, cut to fit and terminated.
// Returns the length written.  Text values are escaped.
size_t sgfroot(const SgfRoot& root, char* out, size_t size);

// Writes one move node, ";B[dp]", or ";W[]" for "Pass", into `out`.
// False (and nothing written) when `move` is no point of a board of
// `boardsize`.
bool sgfmove(char colour, const char* move, int32_t boardsize, char* out, size_t size);

#endif  // DRIVER_SGF_H_
