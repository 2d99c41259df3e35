// The one line that tells the operator how the game ended, from the
// server's final line.
#ifndef DRIVER_GAMERESULT_H_
#define DRIVER_GAMERESULT_H_

#include <stddef.h>

#include "server/interpreter.h"

// Writes the result into `out` of `size` bytes: the winner's colour and
// name, and the margin with both scores for a counted game, "by
// resignation" or "on time"; any other ending in the server's words.
void describeresult(const GameEnd& end, char* out, size_t size);

// Writes the result in the short form of a game record's RE property
// into `out`: "W+7.5" for a counted game, "0" for a draw, "B+Resign",
// "W+Time"; "?" for any other ending.
void resultcode(const GameEnd& end, char* out, size_t size);

#endif  // DRIVER_GAMERESULT_H_
