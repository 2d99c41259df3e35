#include "driver/gamestate.h"

int32_t colorcode(const GameState& game) { return game.mycolor[0] == 'B' ? 2 : 1; }

bool samename(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y)
      return false;
    if (x == '\0')
      return true;
  }
}

bool gameon(const GameState& game) {
  switch (game.phase) {
    case kPhasePlaying:
    case kPhaseCounting:
    case kPhaseAdjourned:
    case kPhaseLoading:
    case kPhaseResyncing:
      return true;
    default:
      return false;
  }
}
