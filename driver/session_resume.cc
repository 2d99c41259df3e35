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
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Whether the server's words say the opponent is not there to load the
// game with: not logged in, or in another game.
bool opponentaway(const char* words) {
  return strstr(words, "not logged in") != nullptr ||
         strstr(words, "currently playing") != nullptr;
}

}  // namespace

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
  if (ingame()) {
    awaysince_ = env_->nowms();
    ourloss_ = false;
  }
  setphase(kPhaseAdjourned);
  if (!pinon_) {
    send("set pin TRUE");
    pinon_ = true;
  }
  if (!loop_->timerset(kTimerGiveUp)) {
    settimer(kTimerGiveUp, config_.adjournedlimitms);
    char length[32];
    notice("Waiting for %s to come back (at most %s; Escape or Ctrl-C ends the "
           "wait).",
           *Shown(game_->opponent),
           lengthof(config_.adjournedlimitms, length, sizeof length));
  }
  settimer(kTimerLoadAgain, kLoadAgainMs);
  if (!loop_->timerset(kTimerKeepAwake))
    settimer(kTimerKeepAwake, kKeepAwakeMs);
}

// The name the server stores the game under, "<white>-<black>".
void Session::storedname(char* names, size_t size) const {
  snprintf(names, size, "%s-%s", game_->whitename, game_->blackname);
}

// Asks for the adjourned game back: "load <white>-<black>", the names in
// lower case.
void Session::sendload() {
  char names[kStoredNameSize];
  storedname(names, sizeof names);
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
  notice("The game cannot be resumed: %s", *Shown(why));
  end(kExitCannotResume);
}

// The server refused our "load".  After the opponent's adjournment, an
// opponent who is not back (or not free) is awaited, and any other
// refusal ends the wait.  After our own loss the game may also have ended
// while the bridge was away: the server's records tell.
void Session::loadrefused(const char* words) {
  char black[80];
  snprintf(black, sizeof black, "-%s ", game_->blackname);
  // A server that reads the Black name with its dash ("No player named
  // -alice") never loads.
  bool fault = strstr(words, black) != nullptr;
  if (ourloss_ && !fault) {
    inquire(words);
    return;
  }
  if (!fault && opponentaway(words)) {
    awaitopponent();
    return;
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

// Asks the server whether it still keeps the game ("stored"), and if not,
// how it ended ("rresults": the results of our finished games).
void Session::inquire(const char* refusal) {
  platform::copytext(refusal_, sizeof refusal_, refusal);
  setphase(kPhaseAskingStored);
  send("stored");
}

void Session::onstored(const ServerMessage& parsed) {
  char ours[kStoredNameSize];
  storedname(ours, sizeof ours);
  bool stored = false;
  for (int i = 0; i < parsed.storedcount; ++i)
    stored = stored || samename(parsed.stored[i], ours);
  if (stored) {
    if (opponentaway(refusal_)) {
      awaitopponent();  // the game waits, and so does the bridge
      return;
    }
    char why[400];
    snprintf(why, sizeof why, "the server keeps it, but refused to load it: \"%s\"", refusal_);
    cannotresume(why);
    return;
  }
  infile_ = false;
  foundresult_ = false;
  setphase(kPhaseAskingResults);
  send("rresults");
}

void Session::onresults(const ServerMessage& parsed, MessageEnd how) {
  // This game's line: our names and colours, the board, and a date no
  // earlier than the game went away (less the minutes a dead link takes
  // to be found, and the clocks' difference).
  char since[16];
  platform::utcminutestamp(
      static_cast<long>((env_->nowms() - awaysince_) / 1000) + kResultSlackSeconds, since,
      sizeof since);
  char mine = game_->mycolor[0];
  for (int i = 0; i < parsed.resultcount; ++i) {
    const ResultLine& r = parsed.results[i];
    bool programwon = samename(r.winner, config_.account) && r.winnercolor == mine;
    bool programlost = samename(r.loser, config_.account) && r.losercolor == mine;
    const char* other = programwon ? r.loser : r.winner;
    if ((programwon || programlost) && samename(other, game_->opponent) && r.size == 19 &&
        strcmp(r.date, since) >= 0) {
      result_ = r;
      foundresult_ = true;
    }
  }
  if (parsed.filemarks % 2 == 1)
    infile_ = !infile_;
  if (how != kMessageWhole || infile_)
    return;  // more of the file follows
  if (!foundresult_) {
    char why[400];
    snprintf(why, sizeof why, "the server neither keeps it nor has its result in our records "
                              "(it said \"%s\"), so how it ended cannot be known",
             refusal_);
    cannotresume(why);
    return;
  }
  // The result as the server recorded it: "B+Resign", "W+Time", "W+7.5".
  GameEnd end = GameEnd();
  platform::copytext(end.whitename, sizeof end.whitename, game_->whitename);
  platform::copytext(end.blackname, sizeof end.blackname, game_->blackname);
  snprintf(end.words, sizeof end.words, "%s, from the server's records", result_.result);
  end.loser = result_.losercolor;
  bool whitewon = result_.winnercolor == 'W';
  const char* margin = result_.result + 2;
  end.reason = strcmp(margin, "Time") == 0 ? GameEnd::kTime : GameEnd::kResigns;
  if (strcmp(margin, "Resign") != 0 && end.reason != GameEnd::kTime) {
    // Counted: the records give the margin, not both scores.
    end.scored = true;
    platform::copytext(whitewon ? end.whitescore : end.blackscore, sizeof end.whitescore, margin);
    platform::copytext(whitewon ? end.blackscore : end.whitescore, sizeof end.whitescore, "0");
  }
  notice("The game ended while the bridge was away; the server's records "
         "tell its result: %s.",
         *Shown(result_.result));
  char told[160] = "";
  if (end.scored) {
    // The margin alone: the records hold no scores.
    snprintf(told, sizeof told, "Result: %s (%s) wins by %s points.",
             whitewon ? "White" : "Black", whitewon ? game_->whitename : game_->blackname, margin);
  }
  endgame(end, told[0] != '\0' ? told : nullptr);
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
  ourloss_ = false;
  // Back in play, one pass before the end if it was counting.
  moves.setcountingpass(0);
  setphase(kPhaseOpponentToMove);
  notice("The game is back, at move %d.", last + 1);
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
      notice("The program's move %s never reached the server: it goes again.",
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
        notice("The game came back one pass before its end: the program "
               "passes again.");
        platform::copytext(exchange_.reply, sizeof exchange_.reply, "Pass");
        exchange_.state = Exchange::kToServer;
        send(exchange_.reply);
      }
      return;
  }
}
