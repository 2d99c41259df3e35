/*
 * Keeps the moves in a fixed array indexed by the server's move number. length_ is one past the
 * highest number known and taken_ one past the highest the relay acted on.
 */
#include "driver/movelist.h"

#include <string.h>

#include "platform/text.h"

void MoveList::clear() {
  memset(moves_, 0, sizeof moves_);
  length_ = 0;
  taken_ = 0;
  countingpass_ = 0;
}

bool MoveList::place(const ServerMove& move) {
  if (move.number < 0 || move.number >= kMaxMoves)
    return false;
  GameMove& m = moves_[move.number];
  m.color = move.color == 'W' ? 'W' : 'B';
  platform::copytext(m.text, sizeof m.text, move.text);
  if (move.number >= length_)
    length_ = move.number + 1;
  return true;
}

// A number out of range leaves taken_ unchanged; taking can raise length_ past moves never placed.
void MoveList::take(int32_t number) {
  if (number >= 0 && number < kMaxMoves)
    taken_ = number + 1;
  if (taken_ > length_)
    length_ = taken_;
}

void MoveList::forgetuntaken() {
  for (int32_t k = taken_; k < length_; ++k)
    moves_[k] = GameMove();
  length_ = taken_;
}

char MoveList::nextcolor() const {
  const GameMove* move = last();
  if (move == nullptr)
    return 'B';
  return move->color == 'B' ? 'W' : 'B';
}
