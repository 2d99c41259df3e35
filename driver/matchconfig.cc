#include "driver/matchconfig.h"

#include <stdio.h>
#include <string.h>

#include "platform/console.h"
#include "platform/text.h"

// Reads one answer; false when the console gave no line.
static bool readanswer(char* buffer, size_t size, int* failure) {
  switch (platform::readconsoleline(buffer, size)) {
    case platform::kConsoleLine:
      return true;
    case platform::kConsoleEnd:
      *failure = kStyleNoInput;
      return false;
    case platform::kConsoleInterrupted:
      *failure = kStyleStopped;
      return false;
  }
  return false;
}

int configurematch(char* matchrequest, GameState* game) {
  int failure = kStyleNoInput;
  for (;;) {
    platform::printplain("\n****** NNGS Match Configuration ******\n");
    platform::printplain("Please chose match style.\n");
    platform::printplain("1: COM PORT PROGRAM is BLACK and NNGS opponent is WHITE\n");
    platform::printplain("   (I log in the NNGS and send the match request)\n");
    platform::printplain("2: COM PORT PROGRAM is WHITE and NNGS opponent is BLACK\n");
    platform::printplain("   (I log in the NNGS and wait for the match request)\n");

    char style[32];
    if (!readanswer(style, sizeof style, &failure))
      return failure;
    if (strcmp(style, "1") != 0) {
      platform::copytext(game->mycolor, sizeof game->mycolor, "W");
      game->opponent[0] = '\0';
      return kStyleWait;
    }
    platform::copytext(game->mycolor, sizeof game->mycolor, "B");

    char opponent[32], time[8], byoyomi[8], confirmation[8];
    platform::printplain("Please input Opponent User Name of NNGS\n");
    if (!readanswer(opponent, sizeof opponent, &failure))
      return failure;
    platform::printplain("Please input the Time.(Default: 40)\n");
    if (!readanswer(time, sizeof time, &failure))
      return failure;
    if (time[0] == '\0')
      platform::copytext(time, sizeof time, "40");
    platform::printplain("Please input Byo-Yomi.(Default: 0)\n");
    if (!readanswer(byoyomi, sizeof byoyomi, &failure))
      return failure;
    if (byoyomi[0] == '\0')
      platform::copytext(byoyomi, sizeof byoyomi, "0");

    snprintf(matchrequest, kMatchRequestSize, "match %s %s 19 %s %s", opponent,
             game->mycolor, time, byoyomi);
    platform::printplain("your match request is [%s]. Is it OK?\n1: OK 2: NO\n", matchrequest);
    if (!readanswer(confirmation, sizeof confirmation, &failure))
      return failure;
    if (strcmp(confirmation, "1") == 0) {
      platform::copytext(game->opponent, sizeof game->opponent, opponent);
      return kStyleRequest;
    }
  }
}
