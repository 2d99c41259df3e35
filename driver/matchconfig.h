// The match configuration dialog: which colour the COM-port program plays
// and, when the bridge asks for the match itself, whom to challenge.
#ifndef DRIVER_MATCHCONFIG_H_
#define DRIVER_MATCHCONFIG_H_

#include "driver/gamerecord.h"
#include "driver/gamestate.h"
#include "driver/options.h"

enum MatchStyle {
  kStyleWait = 0,      // the program plays White; the opponent asks for the match
  kStyleRequest = 1,   // the program plays Black; the bridge sends the match request
  kStyleNoInput = -1,  // the console input ended during the dialog
  kStyleStopped = -2,  // a stop signal arrived during the dialog
};

// Runs the dialog and sets the program's colour in `game`; for the
// request style also the opponent asked, and the match request line
// (without line end) in game->matchrequest.
// Repeats until the request is confirmed.  Asks only for the answers that
// `settings` does not give; a request given whole ahead is not shown for
// confirmation, and the time and byo-yomi then take their defaults.
// The answers the run goes on with are left in `settings`'s texts (its
// flags still tell what was given ahead).  Prompts and answers go to
// `record`.
int configurematch(Settings* settings, GameState* game, GameRecord* record);

#endif  // DRIVER_MATCHCONFIG_H_
