// An adjourned game's return.  A game whose opponent's connection is lost
// is adjourned by the server: the relay waits for the opponent's return
// and brings the game back with "load"; after our own loss it does the
// same.  Then it asks for the game's moves and takes, from the moves the
// server has, exactly those it has not taken yet: no move is relayed
// twice, and the program is never asked again for a move it has given.
#include <string.h>

#include "driver/exitcodes.h"
#include "driver/session.h"
#include "driver/shown.h"
#include "platform/console.h"
#include "platform/text.h"

const char* lengthof(int ms, char* text, size_t size) {
  if (ms >= 60000 && ms % 60000 == 0)
    snprintf(text, size, "%d minute%s", ms / 60000, ms == 60000 ? "" : "s");
  else
    snprintf(text, size, "%d second%s", (ms + 999) / 1000, ms <= 1000 ? "" : "s");
  return text;
}

// Waits for the opponent of an adjourned game, with their arrivals told
// ("set pin TRUE"): "load" is tried again every minute too, and an empty
// line every five keeps the server, which logs out a user not in a game
// after 30 minutes without input, from logging us out.
void Session::awaitopponent() {
  setphase(kPhaseAdjourned);
  if (!pinon_) {
    send("set pin TRUE");
    pinon_ = true;
  }
  if (!loop_->timerset(kTimerGiveUp)) {
    settimer(kTimerGiveUp, config_.adjournedlimitms);
    char length[32];
    platform::printnotice("Waiting for %s to come back (at most %s; Escape or Ctrl-C ends the "
                          "wait).",
                          *Shown(game_->opponent),
                          lengthof(config_.adjournedlimitms, length, sizeof length));
  }
  settimer(kTimerLoadAgain, kLoadAgainMs);
  if (!loop_->timerset(kTimerKeepAwake))
    settimer(kTimerKeepAwake, kKeepAwakeMs);
}

// Asks for the adjourned game back: "load <white>-<black>", the names in
// lower case.
void Session::sendload() {
  char names[sizeof game_->whitename + sizeof game_->blackname + 1];
  snprintf(names, sizeof names, "%s-%s", game_->whitename, game_->blackname);
  for (char* c = names; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z')
      *c = static_cast<char>(*c - 'A' + 'a');
  }
  char line[sizeof names + 8];
  snprintf(line, sizeof line, "load %s", names);
  setphase(kPhaseLoading);
  send(line);
}

void Session::cannotresume(const char* why) {
  platform::printnotice("The game cannot be resumed: %s", *Shown(why));
  end(kExitCannotResume);
}

// The server refused our "load".
void Session::loadrefused(const char* words) {
  char black[80];
  snprintf(black, sizeof black, "-%s ", game_->blackname);
  if (strstr(words, "not logged in") != nullptr || strstr(words, "currently playing") != nullptr) {
    // The opponent is not back, or not free: but a server that reads the
    // Black name with its dash ("No player named -alice") never loads.
    if (strstr(words, black) == nullptr) {
      awaitopponent();
      return;
    }
  }
  char why[400];
  if (strstr(words, "no stored game") != nullptr)
    snprintf(why, sizeof why, "the server stored no game (it keeps only games of 3 moves or "
                              "more): \"%s\"",
             words);
  else
    snprintf(why, sizeof why, "the server refused to load it: \"%s\"", words);
  cannotresume(why);
}

// The adjourned game is back: its header and last move (our "load"
// answered, or the opponent's).  The game's moves are asked for.
void Session::gameback(const ServerMove& last) {
  MoveList& moves = game_->moves;
  moves.forgetuntaken();
  moves.place(last);
  serverlast_ = last.number;
  listing_ = false;
  setphase(kPhaseResyncing);
  send("moves");
}

// A message while the moves are awaited: part of their list (which
// begins with move 0 and ends with the prompt), or a move of the game
// played meanwhile, which the list places too.  True when the message was
// the list's.
bool Session::takelisting(const ServerMessage& parsed, MessageEnd how) {
  // The moves taken stand as they were relayed; the list shows the rest.
  for (int i = 0; i < parsed.movecount; ++i) {
    const ServerMove& move = parsed.moves[i];
    if (move.number > serverlast_)
      serverlast_ = move.number;
    if (move.number >= game_->moves.taken())
      game_->moves.place(move);
  }
  if (!listing_ && !(parsed.movecount > 0 && parsed.moves[0].number == 0))
    return false;
  listing_ = true;
  if (how != kMessageBlock) {
    listing_ = false;
    resync();
  }
  return true;
}

// The server's moves are known: takes those not taken yet.
void Session::resync() {
  if (pinon_) {
    send("set pin FALSE");
    pinon_ = false;
  }
  MoveList& moves = game_->moves;
  int32_t last = serverlast_;
  int32_t firstnew = moves.taken();
  if (last < firstnew - 1) {
    char why[128];
    snprintf(why, sizeof why, "the server's game has %d moves, fewer than the %d relayed",
             last + 1, firstnew);
    cannotresume(why);
    return;
  }
  bool wascounting = game_->programfinished;
  // Back in play, one pass before the end if it was counting.
  moves.setcountingpass(0);
  setphase(kPhaseOpponentToMove);
  platform::printnotice("The game is back, at move %d.", last + 1);
  bool relayed = false;
  for (int32_t k = firstnew; k <= last; ++k) {
    if (!moves.known(k)) {
      char why[96];
      snprintf(why, sizeof why, "the server's list of moves lacks move %d", k);
      cannotresume(why);
      return;
    }
    ServerMove move = ServerMove();
    move.number = k;
    move.color = moves.at(k).color;
    platform::copytext(move.text, sizeof move.text, moves.at(k).text);
    if (move.color != game_->mycolor[0] && k != last) {
      char why[128];
      snprintf(why, sizeof why, "the server has moves of the opponent (%d, %s) that the program "
                                "never answered",
               k, move.text);
      cannotresume(why);
      return;
    }
    // The program's own moves whose echo was lost are taken as echoes;
    // the opponent's last move is relayed.
    relayed = relayed || move.color != game_->mycolor[0];
    takemove(move);
    if (phase_ == kPhaseOver)
      return;
  }
  if (relayed || moves.nextcolor() != game_->mycolor[0])
    return;  // the program has the opponent's move, or the opponent's move is next
  switch (exchange_.state) {
    case Exchange::kToServer:
      platform::printnotice("The program's move %s never reached the server: it goes again.",
                            *Shown(exchange_.reply));
      send(exchange_.reply);
      return;
    case Exchange::kHeld:
      // The program answered while the game was away.
      sendreply();
      return;
    case Exchange::kWithProgram:
      // It still thinks.
      setphase(kPhaseProgramToMove);
      pollprogram();
      return;
    case Exchange::kNone:
      if (wascounting) {
        // Back one pass before the end: the program, whose game is over,
        // passes again.
        platform::printnotice("The game came back one pass before its end: the program "
                              "passes again.");
        platform::copytext(exchange_.reply, sizeof exchange_.reply, "Pass");
        exchange_.state = Exchange::kToServer;
        send(exchange_.reply);
      }
      return;
  }
}
