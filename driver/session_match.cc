// The relay's messages: each whole server message is parsed (the
// interpreter only says what it holds), and what to send, to the server
// or to the program, is decided here, by the phase.  Also the match
// requests both ways, and the game's start and end.
#include <string.h>

#include "driver/exitcodes.h"
#include "driver/gameresult.h"
#include "driver/session.h"
#include "driver/shown.h"
#include "platform/console.h"
#include "platform/text.h"

void Session::onmessage(const char* text, MessageEnd how) {
  logexchange();  // the exchange before this message is logged before it
  ServerMessage parsed;
  int result = parsemessage(text, &parsed);
  // A move for the program goes before its line in the log: nothing is
  // written on a move's way.
  bool relay = result == kMessageMove && ingame();
  if (!relay)
    record_->servermessage(text);
  if (phase_ == kPhaseResyncing && takelisting(parsed, how))
    return;
  if (phase_ == kPhaseAskingStored && parsed.storedlist) {
    onstored(parsed);
    return;
  }
  if (phase_ == kPhaseAskingResults &&
      (parsed.filemarks > 0 || parsed.resultcount > 0 || (result == kMessageNone && !parsed.hasheader))) {
    onresults(parsed, how);
    return;
  }
  if (parsed.words[0] != '\0')
    notice("Another user: %s", *Shown(parsed.words));
  if (parsed.clockpaused && (ingame() || gameaway())) {
    // The server pauses a loaded game whose clock runs low.
    send("unpause");
  }
  if (parsed.hasheader) {
    platform::copytext(game_->whitename, sizeof game_->whitename, parsed.header.whitename);
    platform::copytext(game_->blackname, sizeof game_->blackname, parsed.header.blackname);
    game_->whitetime = parsed.header.whitetime;
    game_->blacktime = parsed.header.blacktime;
  }
  switch (result) {
    case kMessageRequest:
      answerrequest(parsed.request);
      return;
    case kMessageGameStart:
      if (!game_->started)
        startgame();
      return;
    case kMessageMove:
      if ((phase_ == kPhaseAdjourned || phase_ == kPhaseLoading) && parsed.hasheader) {
        // Our "load" answered, or the opponent's: the header and the last
        // move, which was played before.
        gameback(parsed.moves[parsed.movecount - 1]);
        return;
      }
      if (parsed.gamestart && !game_->started)
        startgame();
      if (ingame())
        takemoves(parsed);
      if (relay)
        record_->servermessage(text);
      return;
    case kMessageScore:
      // Also again in counting: each time, the server wants "done".
      if (ingame())
        countgame();
      return;
    case kMessageRemoval:
    case kMessageDoneAgain:
      // In counting our "done" has gone out: a mark voids it, and the
      // server wants it again.
      if (phase_ == kPhaseCounting)
        doneowed_ = true;
      return;
    case kMessageResignation:
      // A name that cannot be read leaves the last one standing.
      if (parsed.resigner[0] != '\0')
        platform::copytext(game_->resigner, sizeof game_->resigner, parsed.resigner);
      plain("Player %s resigned!\n", *Shown(game_->resigner));
      if (parsed.hasend && game_->started)
        endgame(parsed.end);
      return;
    case kMessageDeclined:
      if (phase_ != kPhaseRequestSent || !samename(parsed.name, game_->opponent))
        return;
      if (!declined_)
        plain("The opponent decline your match request\n");
      // A counter-offer may follow in the same burst: it is declined too.
      declined_ = true;
      return;
    case kMessageGameEnd:
      if (game_->started)
        endgame(parsed.end);
      return;
    case kMessageAdjourned:
      if (!ingame())
        return;
      notice("The server adjourned the game (Game %d: %s vs %s): the "
             "opponent's connection was lost.",
             parsed.end.game, *Shown(parsed.end.whitename),
             *Shown(parsed.end.blackname));
      awaitopponent();
      return;
    case kMessageArrival:
      if (phase_ == kPhaseAdjourned && samename(parsed.name, game_->opponent)) {
        notice("%s is back: loading the game.", *Shown(game_->opponent));
        sendload();
      }
      return;
    case kMessageError:
      onerror(parsed.error);
      return;
    default:
      return;
  }
}

void Session::onerror(const char* words) {
  notice("The server says: %s", *Shown(words));
  switch (phase_) {
    case kPhaseLoading:
      loadrefused(words);
      return;
    case kPhaseAccepting:
      // Our acceptance came too late (the request was withdrawn, or the
      // requester left): wait for the next one.
      setphase(kPhaseWaitingForRequest);
      return;
    case kPhaseRequestSent:
      if (strstr(words, "is logged in") != nullptr) {
        notice("%s is not logged in: the request goes out again every %d s "
               "(Escape or Ctrl-C stops).",
               *Shown(game_->opponent), kRequestAgainMs / 1000);
        settimer(kTimerRequestAgain, kRequestAgainMs);
      }
      return;
    default:
      return;
  }
}

void Session::awaitrequest() {
  plain("Waiting match request\n");
  setphase(kPhaseWaitingForRequest);
}

void Session::announcegame() {
  if (config_.games > 0)
    notice("Game %d of %d.", gamenumber_, config_.games);
  else
    notice("Game %d.", gamenumber_);
}

void Session::sendrequest() {
  plain("Sending match request\n");
  setphase(kPhaseRequestSent);
  send(game_->matchrequest);
}

// An incoming match request.  The program takes only the game it was set
// up for: as White, on the 19x19 board, while a request is awaited.
// Every other request is declined, so that the requester is not left
// waiting, with a notice that says why.
void Session::answerrequest(const MatchRequest& request) {
  if (request.namecut) {
    // Answered under its cut name, the reply could reach another user.
    notice("A match request from a user whose name is too long (%s...) was "
           "not answered.",
           *Shown(request.requester));
    return;
  }
  char reply[256];
  bool nineteen = request.width == 19 && request.height == 19;
  if (nineteen && phase_ == kPhaseWaitingForRequest && request.offeredcolor[0] == 'W') {
    char tell[200];
    if (filtered(request, tell, sizeof tell)) {
      // Outside what the operator takes: the requester is told why, once.
      snprintf(reply, sizeof reply, "tell %s %s", request.replyname, tell);
      send(reply);
      snprintf(reply, sizeof reply, "decline %s", request.replyname);
      send(reply);
      notice("Declined a match request from %s: %s", *Shown(request.requester), *Shown(tell));
      return;
    }
    snprintf(reply, sizeof reply, "match %s %s %d %d %d", request.replyname,
             request.offeredcolor, request.first, request.second, request.third);
    setphase(kPhaseAccepting);
    send(reply);
    record_->terms(request.width, request.third);
    return;
  }
  snprintf(reply, sizeof reply, "decline %s", request.replyname);
  send(reply);
  if (nineteen && phase_ == kPhaseWaitingForRequest) {
    plain(
        "I decline the match request, because the opponent requests as White player.\n");
    return;
  }
  char why[256];
  if (!nineteen)
    snprintf(why, sizeof why, "the program plays only on the 19x19 board, not %dx%d",
             request.width, request.height);
  else if (phase_ == kPhaseRequestSent && samename(request.requester, game_->opponent))
    snprintf(why, sizeof why, "a counter-offer; the program plays on the terms set for this "
                              "run (%s)",
             game_->matchrequest);
  else if (phase_ == kPhaseRequestSent)
    snprintf(why, sizeof why, "our own request to the opponent is waiting for an answer");
  else if (phase_ == kPhaseAccepting)
    snprintf(why, sizeof why, "another request has just been accepted");
  else if (phase_ == kPhaseBetweenGames || phase_ == kPhaseFirstMove)
    snprintf(why, sizeof why, "the program's next game is being set up");
  else
    snprintf(why, sizeof why, "the program is playing its game");
  notice("Declined a match request from %s: %s.", *Shown(request.requester),
         *Shown(why));
}

// Whether the operator's filters turn the request down; when they do,
// what the requester is told, in one line.
bool Session::filtered(const MatchRequest& request, char* tell, size_t size) {
  if (config_.acceptfrom[0] != '\0' && !nameinlist(config_.acceptfrom, request.requester)) {
    char names[160];
    size_t length = 0;
    for (const char* c = config_.acceptfrom; *c != '\0' && length + 3 < sizeof names; ++c) {
      names[length++] = *c;
      if (*c == ',')
        names[length++] = ' ';
    }
    names[length] = '\0';
    snprintf(tell, size, "I take match requests only from %s.", names);
    return true;
  }
  // The request's minutes, and its byo-yomi: the third number of the
  // match command it offers.
  bool time = config_.limittime &&
              (request.minutes < config_.time.lowest || request.minutes > config_.time.highest);
  bool byoyomi = config_.limitbyoyomi && (request.third < config_.byoyomi.lowest ||
                                          request.third > config_.byoyomi.highest);
  if (!time && !byoyomi)
    return false;
  char minutes[64] = "", extra[64] = "";
  if (config_.limittime)
    snprintf(minutes, sizeof minutes, " of %ld to %ld minutes", config_.time.lowest,
             config_.time.highest);
  if (config_.limitbyoyomi)
    snprintf(extra, sizeof extra, "%s %ld to %ld minutes of byo-yomi",
             config_.limittime ? ", with" : " with", config_.byoyomi.lowest,
             config_.byoyomi.highest);
  snprintf(tell, size, "I play only 19x19 games%s%s.", minutes, extra);
  return true;
}

void Session::startgame() {
  game_->started = true;
  game_->programfinished = false;
  game_->moves.clear();
  platform::copytext(game_->opponent, sizeof game_->opponent, opponentname(*game_));
  setphase(kPhaseOpponentToMove);
  record_->gamestart(*game_);
  plain("%s vs %s Game Start!\n", *Shown(game_->whitename),
        *Shown(game_->blackname));
  if (game_->mycolor[0] == 'B' && exchange_.state == Exchange::kHeld) {
    // The program's first move, taken before the game.
    exchange_.state = Exchange::kToServer;
    send(game_->firstmove);
  }
}

// The server's final line: the game is over.  The run ends with it, or
// the next game begins.
void Session::endgame(const GameEnd& end, const char* told) {
  char result[256];
  describeresult(end, result, sizeof result);
  if (told != nullptr)
    platform::copytext(result, sizeof result, told);
  record_->result(end, game_->moves);
  game_->started = false;
  notice("%s", *Shown(result));
  ++gamesplayed_;
  char code[16];
  resultcode(end, code, sizeof code);
  size_t length = strlen(played_);
  snprintf(played_ + length, sizeof played_ - length, "%s%s", length > 0 ? ", " : "", code);
  if (config_.games != 0 && gamenumber_ >= config_.games) {
    notice(config_.games == 1 ? "The game is over; the bridge shuts down."
                              : "The games are over; the bridge shuts down.");
    this->end(kExitNormal);
    return;
  }
  if (game_->mycolor[0] == 'B') {
    // Our request goes out again after a moment.
    setphase(kPhaseBetweenGames);
    settimer(kTimerNextGame, kNextRequestMs);
    return;
  }
  nextgame();
}

// The run's next game: the program starts it afresh, in the same colour;
// then, as for the first, its first move and our request, or the wait for
// a request.
void Session::nextgame() {
  ++gamenumber_;
  record_->nextgame(gamenumber_);
  game_->started = false;
  game_->programfinished = false;
  game_->resigner[0] = '\0';
  game_->firstmove[0] = '\0';
  game_->moves.clear();
  exchange_ = Exchange();
  escapeseen_ = false;
  declined_ = false;
  announcegame();
  if (!program_->newgame(colorcode(*game_))) {
    if (int signal = env_->stopsignal()) {
      stopbysignal(signal);
      return;
    }
    // Whether it said nothing or left its line, the program played its
    // one game.
    tookonegame(gamenumber_);
    return;
  }
  record_->note("The program has started game %d.", gamenumber_);
  if (game_->mycolor[0] == 'B') {
    setphase(kPhaseFirstMove);
    pollprogram();
    return;
  }
  awaitrequest();
}
