#include "driver/gamestate.h"

#include <stdio.h>

GameState gamestate;
char resigner[64];

void copytext(char* destination, size_t size, const char* text) {
  if (size > 0)
    snprintf(destination, size, "%s", text);
}
