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

#endif  // DRIVER_GAMERESULT_H_
