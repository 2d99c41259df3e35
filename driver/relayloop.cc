// The relay loop.
//
// The server's text is gathered into whole messages (MessageFramer), and
// the interpreter only says what each one is; what to send, to the server
// or to the program, is decided here, by the game's phase.
#include "driver/relayloop.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

#include "driver/gamerecord.h"
#include "driver/gameresult.h"
#include "link/coordinates.h"
#include "platform/console.h"
#include "platform/text.h"
#include "server/connection.h"
#include "server/interpreter.h"
#include "server/messages.h"

namespace {

using Clock = std::chrono::steady_clock;

long long microsecondssince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// How long the keyboard check may wait for a key after a receivexy call
// that found no move.  A link library that waits for its line by itself
// sets the pace; one that returns at once is paced by this wait, so that
// polling does not spin a core.
int keywait(long long receivexyduration) { return receivexyduration < 1000 ? 2 : 0; }

}  // namespace

PollResult pollmove(const LinkLibrary& link, int32_t* x, int32_t* y) {
  PollResult result;
  for (;;) {
    Clock::time_point start = Clock::now();
    int got = link.receivexy(x, y);
    int key = platform::readkey(got ? 0 : keywait(microsecondssince(start)));
    if (platform::stopsignal()) {
      result = kPollStopped;
      break;
    }
    if (key == platform::kKeyEscape) {
      result = kPollEscape;
      break;
    }
    if (got) {
      result = kPollMove;
      break;
    }
  }
  platform::endkeyboardcheck();
  return result;
}

namespace {

// The loop goes on; distinct from every RelayResult.
const int kRelayGoOn = -1;

// How often a wait for the server looks for a stop signal that came just
// before the wait began.
const int kStopCheckMs = 100;

bool programmoves(const GameState& game) { return game.mycolor[0] == game.turn; }

bool ingame(const GameState& game) {
  return game.phase == kPhasePlaying || game.phase == kPhaseCounting;
}

void printmovelog(const GameState& game) {
  if (programmoves(game))
    platform::printplain("Program ---> NNGS: %s  Time for Black: %d  Time for White: %d\n",
                         game.servermove, game.blacktime, game.whitetime);
  else
    platform::printplain("Program <--- NNGS: %s  Time for Black: %d  Time for White: %d\n",
                         game.servermove, game.blacktime, game.whitetime);
}

// sendxy gave up: the program did not take the move in time, or a stop
// signal interrupted the wait.
int sendxyfailed() {
  if (platform::stopsignal())
    return kRelayStopped;
  platform::printline("sendxy timeout");
  return kRelaySendxyFailed;
}

// A move line: log it, and when it carried the opponent's move, hand that
// to the program and its reply to the server.
int relaymove(platform::Socket sock, const LinkLibrary& link, GameState* game) {
  printmovelog(*game);
  game->turn = game->turn == 'B' ? 'W' : 'B';
  if (!programmoves(*game))
    return kRelayGoOn;  // the program's own move, repeated by the server
  int32_t x, y;
  movetoxy(game->servermove, &x, &y);
  if (game->record) game->record->toprogram(x, y);
  if (!link.sendxy(x, y))
    return sendxyfailed();
  switch (pollmove(link, &x, &y)) {
    case kPollEscape:
      return kRelayEnded;
    case kPollStopped:
      return kRelayStopped;
    case kPollMove:
      break;
  }
  if (game->record) game->record->fromprogram(x, y);
  xytomove(x, y, game->programmove, sizeof game->programmove);
  sendline(sock, game->programmove);
  return kRelayGoOn;
}

// The score message: the game has reached its counting stage.  When the
// opponent's move was the one expected, the last pass was theirs and the
// program has yet to hear of it.
int finishgame(platform::Socket sock, const LinkLibrary& link, GameState* game) {
  printmovelog(*game);
  if (game->record) game->record->counting();
  if (game->record && !programmoves(*game)) game->record->toprogram(0, 0);
  if (!programmoves(*game) && !link.sendxy(0, 0))
    return sendxyfailed();
  game->phase = kPhaseCounting;
  sendtext(sock, "done\n");
  platform::printplain("The game is stopped\n");
  return kRelayGoOn;
}

// An incoming match request.  The program takes only the game it was set
// up for: as White, while a request is awaited.  Every other request is
// declined, so that the requester is not left waiting.
void answerrequest(const MatchRequest& request, platform::Socket sock, GameState* game) {
  char reply[256];
  if (game->phase == kPhaseWaitingForRequest && request.offeredcolor[0] == 'W') {
    snprintf(reply, sizeof reply, "match %s %s %d %d %d\n", request.replyname,
             request.offeredcolor, request.first, request.second, request.third);
    sendtext(sock, reply);
    game->phase = kPhaseAccepting;
    if (game->record) game->record->terms(request.width, request.third);
    return;
  }
  snprintf(reply, sizeof reply, "decline %s\n", request.replyname);
  sendtext(sock, reply);
  if (game->phase == kPhaseWaitingForRequest) {
    platform::printplain(
        "I decline the match request, because the opponent requests as White player.\n");
    return;
  }
  const char* why = game->phase == kPhaseRequestSent
                        ? "our own request to the opponent is waiting for an answer"
                        : game->phase == kPhaseAccepting
                              ? "another request has just been accepted"
                              : "the program is playing its game";
  platform::printnotice("Declined a match request from %s: %s.", request.requester, why);
}

void startgame(GameState* game) {
  game->phase = kPhasePlaying;
  if (game->record) game->record->gamestart(*game);
  platform::printplain("%s vs %s Game Start!\n", game->whitename, game->blackname);
}

// The server's final line: the game the run was started for is over.
int endgame(const GameEnd& end, GameState* game) {
  char result[256];
  describeresult(end, result, sizeof result);
  if (game->record) game->record->result(end);
  platform::printnotice("%s", result);
  platform::printnotice("The game is over; the bridge shuts down.");
  game->phase = kPhaseOver;
  return kRelayGameOver;
}

// Acts on one server message.
int actonmessage(const char* message, platform::Socket sock, const LinkLibrary& link,
                 GameState* game) {
  if (game->record) game->record->servermessage(message);
  ServerMessage parsed;
  int result = parsemessage(message, &parsed);
  if (parsed.hasheader) {
    platform::copytext(game->whitename, sizeof game->whitename, parsed.header.whitename);
    platform::copytext(game->blackname, sizeof game->blackname, parsed.header.blackname);
    game->whitetime = parsed.header.whitetime;
    game->blacktime = parsed.header.blacktime;
  }
  switch (result) {
    case kMessageRequest:
      answerrequest(parsed.request, sock, game);
      return kRelayGoOn;
    case kMessageGameStart:
      startgame(game);
      if (programmoves(*game))
        sendline(sock, game->firstmove);
      return kRelayGoOn;
    case kMessageMove:
      if (parsed.gamestart)
        startgame(game);
      platform::copytext(game->servermove, sizeof game->servermove, parsed.move.text);
      if (strcmp(game->servermove, "Pass") != 0)
        checkmove(game->servermove);
      if (game->record) game->record->move(parsed.move);
      return relaymove(sock, link, game);
    case kMessageScore:
      if (!ingame(*game))
        return kRelayGoOn;
      return finishgame(sock, link, game);
    case kMessageResignation:
      // A name that cannot be read leaves the last one standing.
      if (parsed.resigner[0] != '\0')
        platform::copytext(game->resigner, sizeof game->resigner, parsed.resigner);
      platform::printplain("Player %s resigned!\n", game->resigner);
      if (parsed.hasend && ingame(*game))
        return endgame(parsed.end, game);
      return kRelayGoOn;
    case kMessageDeclined:
      if (game->phase != kPhaseRequestSent || !samename(parsed.name, game->opponent))
        return kRelayGoOn;
      platform::printplain("The opponent decline your match request\n");
      return kRelayDeclined;
    case kMessageGameEnd:
      if (ingame(*game))
        return endgame(parsed.end, game);
      return kRelayGoOn;
    case kMessageAdjourned:
      if (ingame(*game))
        platform::printnotice("The server adjourned the game: Game %d: %s vs %s.",
                              parsed.end.game, parsed.end.whitename, parsed.end.blackname);
      return kRelayGoOn;
    case kMessageError:
      platform::printnotice("The server says: %s", parsed.error);
      // Our acceptance came too late (the request was withdrawn, or the
      // requester left): wait for the next one.
      if (game->phase == kPhaseAccepting)
        game->phase = kPhaseWaitingForRequest;
      return kRelayGoOn;
    default:
      return kRelayGoOn;
  }
}

}  // namespace

RelayResult relayloop(platform::Socket sock, const LinkLibrary& link, GameState* game) {
  MessageFramer framer;
  char buffer[kReceiveBufferSize];
  char message[MessageFramer::kBlockSize + 1];
  Clock::time_point lastpiece = Clock::now();
  for (;;) {
    while (framer.next(message, sizeof message)) {
      int outcome = actonmessage(message, sock, link, game);
      if (outcome != kRelayGoOn)
        return static_cast<RelayResult>(outcome);
    }
    if (platform::stopsignal())
      return kRelayStopped;
    int count = receivetext(sock, buffer);
    if (count > 0) {
      framer.append(buffer, static_cast<size_t>(count));
      lastpiece = Clock::now();
      continue;
    }
    if (count == kReceiveClosed || count == kReceiveFailed) {
      // What came before the end is acted on first.
      framer.release();
      while (framer.next(message, sizeof message)) {
        int outcome = actonmessage(message, sock, link, game);
        if (outcome != kRelayGoOn)
          return static_cast<RelayResult>(outcome);
      }
      if (count == kReceiveFailed)
        platform::printline("The connection to the server was lost.");
      return kRelayEnded;
    }
    // Nothing waiting.  A message without its end is held for the rest of
    // it; then it goes on as it is.  The wait sleeps until the server
    // sends, closes or fails (or a stop signal arrives: the wait is sliced
    // so that none is missed).
    int wait = kStopCheckMs;
    if (framer.holding()) {
      long long left = kMessageHoldMs - microsecondssince(lastpiece) / 1000;
      if (left <= 0) {
        framer.release();
        continue;
      }
      if (left < wait)
        wait = static_cast<int>(left);
    }
    awaitserver(sock, wait);
  }
}
