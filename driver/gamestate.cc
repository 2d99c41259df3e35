/*
 * Small lookups on a GameState: the colour code and the opponent's name from mycolor, and an ASCII
 * case-blind name comparison.
 */
#include "driver/gamestate.h"

int32_t colorcode(const GameState& game) { return game.mycolor[0] == 'B' ? 2 : 1; }

const char* opponentname(const GameState& game) {
  return game.mycolor[0] == 'B' ? game.whitename : game.blackname;
}

bool samename(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y)
      return false;
    // x equals y here, so both strings end together.
    if (x == '\0')
      return true;
  }
}
