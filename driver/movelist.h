// The game's moves, numbered as the server numbers them (from 0): the one
// store that the relay, the re-sync after a lost connection and the game
// record all read.  The server's moves are placed by number as they are
// read; `taken` counts those the relay has acted on, so that a move line
// seen again changes nothing, and a listing of the whole game after a
// resumption shows which moves are new.
#ifndef DRIVER_MOVELIST_H_
#define DRIVER_MOVELIST_H_

#include <stdint.h>

#include "server/lines.h"

// The longest game kept.
const int kMaxMoves = 1024;

struct GameMove {
  char color;    // 'B' or 'W'; 0: not known
  char text[8];  // "Pass" or a point, as the server wrote it
};

class MoveList {
 public:
  MoveList() { clear(); }

  void clear();

  // Places a move the server named; false for a number beyond the list.
  bool place(const ServerMove& move);
  bool known(int32_t number) const {
    return number >= 0 && number < kMaxMoves && moves_[number].color != 0;
  }
  const GameMove& at(int32_t number) const { return moves_[number]; }
  // One past the highest number known.
  int32_t length() const { return length_; }

  // The relay has acted on the moves up to `number`.
  void take(int32_t number);
  int32_t taken() const { return taken_; }
  // Forgets what is known beyond the moves taken (a listing that was
  // not the game's).
  void forgetuntaken();

  // Whose move the next move line carries: 'B' at the start, then the
  // other colour than the last move taken.
  char nextcolor() const;
  // The last move taken, or null.
  const GameMove* last() const { return taken_ > 0 ? &moves_[taken_ - 1] : nullptr; }

  // The second pass that began the counting stage, which the server shows
  // as no move line of its own (0: the game is not counting).  The game
  // record shows it as a move.
  void setcountingpass(char color) { countingpass_ = color; }
  char countingpass() const { return countingpass_; }

 private:
  GameMove moves_[kMaxMoves];
  int32_t length_;
  int32_t taken_;
  char countingpass_;
};

#endif  // DRIVER_MOVELIST_H_
