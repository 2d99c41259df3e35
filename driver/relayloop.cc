// The relay loop.
//
// The server's text is gathered into whole messages (MessageFramer), and
// the interpreter only says what each one is; what to send, to the server
// or to the program, is decided here, by the game's phase.
//
// The bridge sleeps in one wait for whatever comes first: the server, the
// program's line, a key, or a stop signal.  With a link library that
// offers checkcom (ours), the line is part of that wait and is called only
// when it needs attention, and a line that is gone is noticed.  With any
// other library, a wait for the program polls receivexy as it always has.
#include "driver/relayloop.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

#include "driver/gamerecord.h"
#include "driver/gameresult.h"
#include "link/coordinates.h"
#include "platform/console.h"
#include "platform/text.h"
#include "platform/wait.h"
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

// The polled wait, for a link library without checkcom: receivexy, then a
// look at the keyboard, again and again.
PollResult pollreceivexy(const LinkLibrary& link, int32_t* x, int32_t* y) {
  for (;;) {
    Clock::time_point start = Clock::now();
    int got = link.receivexy(x, y);
    int key = platform::readkey(got ? 0 : keywait(microsecondssince(start)));
    if (platform::stopsignal())
      return kPollStopped;
    if (key == platform::kKeyEscape)
      return kPollEscape;
    if (got)
      return kPollMove;
  }
}

// The wait with checkcom: asleep until the line or the keyboard has
// something, or the library's next deadline.
PollResult awaitline(const LinkLibrary& link, int32_t* x, int32_t* y) {
  for (;;) {
    int64_t line;
    int32_t waitms;
    int32_t state = link.checkcom(&line, &waitms);
    if (state == kLineGone)
      return kPollLineGone;
    if (state == kLineMoveWaiting && link.receivexy(x, y)) {
      // A key that waits beside the move wins, as in the polled wait.
      if (platform::readkey(0) == platform::kKeyEscape)
        return kPollEscape;
      return kPollMove;
    }
    platform::WaitSet set;
    set.line = line;
    set.keyboard = true;
    platform::WaitReady ready;
    platform::WaitResult waited = platform::waitforany(set, waitms, &ready);
    if (waited == platform::kWaitInterrupted)
      return kPollStopped;
    if (ready.keyboard && platform::readkey(0) == platform::kKeyEscape)
      return kPollEscape;
  }
}

}  // namespace

PollResult pollmove(const LinkLibrary& link, int32_t* x, int32_t* y) {
  PollResult result = link.checkcom != nullptr ? awaitline(link, x, y)
                                               : pollreceivexy(link, x, y);
  platform::endkeyboardcheck();
  return result;
}

bool linegone(const LinkLibrary& link) {
  return link.checkcom != nullptr && link.checkcom(nullptr, nullptr) == kLineGone;
}

namespace {

// The loop goes on; distinct from every RelayResult.
const int kRelayGoOn = -1;

// A text of the server (or of other users) in a form safe to print.
struct Shown {
  explicit Shown(const char* text) { platform::showtext(text, buffer, sizeof buffer); }
  const char* operator*() const { return buffer; }
  char buffer[512];
};

bool ingame(const GameState& game) {
  return game.phase == kPhasePlaying || game.phase == kPhaseCounting;
}

char othercolor(char color) { return color == 'B' ? 'W' : 'B'; }

void printmovelog(const GameState& game, bool programsmove) {
  if (programsmove)
    platform::printplain("Program ---> NNGS: %s  Time for Black: %d  Time for White: %d\n",
                         *Shown(game.servermove), game.blacktime, game.whitetime);
  else
    platform::printplain("Program <--- NNGS: %s  Time for Black: %d  Time for White: %d\n",
                         *Shown(game.servermove), game.blacktime, game.whitetime);
}

// sendxy gave up: the program's line is gone, a stop signal interrupted
// the wait, or the program did not take the move in time.
int sendxyfailed(const LinkLibrary& link) {
  if (platform::stopsignal())
    return kRelayStopped;
  if (linegone(link))
    return kRelayLineGone;
  platform::printline("sendxy timeout");
  return kRelaySendxyFailed;
}

// Waits for the program's reply and sends it to the server.
int relayreply(platform::Socket sock, const LinkLibrary& link, GameState* game) {
  int32_t x, y;
  switch (pollmove(link, &x, &y)) {
    case kPollEscape:
      return kRelayEnded;
    case kPollStopped:
      return kRelayStopped;
    case kPollLineGone:
      return kRelayLineGone;
    case kPollMove:
      break;
  }
  xytomove(x, y, game->programmove, sizeof game->programmove);
  sendline(sock, game->programmove);
  if (game->record) game->record->fromprogram(x, y);
  return kRelayGoOn;
}

// A move line.  Its number and colour say what it is: the next move of
// the game, by the program (the server's echo, logged) or by the opponent
// (relayed, and the program's reply sent); or a line seen before, which
// changes nothing.
int takemove(const ServerMove& move, platform::Socket sock, const LinkLibrary& link,
             GameState* game) {
  if (move.number < game->nextmove)
    return kRelayGoOn;  // a line repeated: its move has been taken
  if (move.number > game->nextmove) {
    platform::printnotice(
        "The server's move %d (%c %s) came where move %d was due; it was not relayed.",
        move.number, move.color, *Shown(move.text), game->nextmove);
    return kRelayGoOn;
  }
  if (move.color != 'B' && move.color != 'W') {
    const char color[] = {move.color, '\0'};
    platform::printnotice("The server's move %d has no colour (%s); it was not relayed.",
                          move.number, *Shown(color));
    return kRelayGoOn;
  }
  platform::copytext(game->servermove, sizeof game->servermove, move.text);
  bool programsmove = move.color == game->mycolor[0];
  if (!programsmove && !isboardmove(move.text)) {
    checkmove(move.text);
    platform::printnotice(
        "The server's move %d (%c %s) is no move on the board; it was not relayed, and the "
        "bridge waits for the next.",
        move.number, move.color, *Shown(move.text));
    return kRelayGoOn;
  }
  game->nextmove = move.number + 1;
  game->turn = othercolor(move.color);
  if (programsmove) {
    printmovelog(*game, true);  // the program's own move, repeated by the server
    if (game->record) game->record->move(move);
    return kRelayGoOn;
  }
  int32_t x, y;
  movetoxy(move.text, &x, &y);
  bool delivered = link.sendxy(x, y) != 0;
  // The log line after the move has gone on: the console's reader is not
  // woken on the way.
  printmovelog(*game, false);
  if (game->record) game->record->move(move);
  if (game->record) game->record->toprogram(x, y);
  if (!delivered)
    return sendxyfailed(link);
  return relayreply(sock, link, game);
}

// The score message: the game has reached its counting stage.  When the
// opponent's move was the one expected, the last pass was theirs and the
// program has yet to hear of it.
int finishgame(platform::Socket sock, const LinkLibrary& link, GameState* game) {
  bool programsturn = game->turn == game->mycolor[0];
  printmovelog(*game, programsturn);
  if (game->record) game->record->counting(game->turn);
  if (game->record && !programsturn) game->record->toprogram(0, 0);
  if (!programsturn && !link.sendxy(0, 0))
    return sendxyfailed(link);
  game->phase = kPhaseCounting;
  game->saiddone = true;
  sendtext(sock, "done\n");
  platform::printplain("The game is stopped\n");
  return kRelayGoOn;
}

// An incoming match request.  The program takes only the game it was set
// up for: as White, while a request is awaited.  Every other request is
// declined, so that the requester is not left waiting.
void answerrequest(const MatchRequest& request, platform::Socket sock, GameState* game) {
  if (request.namecut) {
    // Answered under its cut name, the reply could reach another user.
    platform::printnotice("A match request from a user whose name is too long (%s...) was "
                          "not answered.",
                          *Shown(request.requester));
    return;
  }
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
  platform::printnotice("Declined a match request from %s: %s.", *Shown(request.requester),
                        why);
}

void startgame(GameState* game) {
  game->phase = kPhasePlaying;
  game->nextmove = 0;
  game->turn = 'B';
  if (game->record) game->record->gamestart(*game);
  platform::printplain("%s vs %s Game Start!\n", *Shown(game->whitename),
                       *Shown(game->blackname));
}

// The server's final line: the game the run was started for is over.
int endgame(const GameEnd& end, GameState* game) {
  char result[256];
  describeresult(end, result, sizeof result);
  if (game->record) game->record->result(end);
  platform::printnotice("%s", *Shown(result));
  platform::printnotice("The game is over; the bridge shuts down.");
  game->phase = kPhaseOver;
  return kRelayGameOver;
}

// What acting on the messages of one receive leaves to do once they are
// all taken.
struct Owed {
  bool done = false;  // our "done" was voided by a mark
};

// Acts on one server message.
int actonmessage(const char* message, platform::Socket sock, const LinkLibrary& link,
                 GameState* game, Owed* owed) {
  if (game->record) game->record->servermessage(message);
  ServerMessage parsed;
  int result = parsemessage(message, &parsed);
  if (parsed.words[0] != '\0')
    platform::printnotice("Another user: %s", *Shown(parsed.words));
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
      if (game->turn == game->mycolor[0])
        sendline(sock, game->firstmove);
      return kRelayGoOn;
    case kMessageMove:
      if (parsed.gamestart)
        startgame(game);
      if (!ingame(*game))
        return kRelayGoOn;
      return takemove(parsed.move, sock, link, game);
    case kMessageScore:
      // Also again in counting: each time, the server wants "done".
      if (!ingame(*game))
        return kRelayGoOn;
      return finishgame(sock, link, game);
    case kMessageRemoval:
      // A mark after our "done" voids it; the server wants it again.
      if (game->phase == kPhaseCounting && game->saiddone)
        owed->done = true;
      return kRelayGoOn;
    case kMessageDoneAgain:
      if (game->phase == kPhaseCounting)
        owed->done = true;
      return kRelayGoOn;
    case kMessageResignation:
      // A name that cannot be read leaves the last one standing.
      if (parsed.resigner[0] != '\0')
        platform::copytext(game->resigner, sizeof game->resigner, parsed.resigner);
      platform::printplain("Player %s resigned!\n", *Shown(game->resigner));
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
                              parsed.end.game, *Shown(parsed.end.whitename),
                              *Shown(parsed.end.blackname));
      return kRelayGoOn;
    case kMessageError:
      platform::printnotice("The server says: %s", *Shown(parsed.error));
      // Our acceptance came too late (the request was withdrawn, or the
      // requester left): wait for the next one.
      if (game->phase == kPhaseAccepting)
        game->phase = kPhaseWaitingForRequest;
      return kRelayGoOn;
    default:
      return kRelayGoOn;
  }
}

// Hands every whole message on.  What the messages left owed is done
// once, after all of them: a mark and the server's call for "done" come
// together, and one "done" answers both.
int actonmessages(MessageFramer* framer, platform::Socket sock, const LinkLibrary& link,
                  GameState* game) {
  char message[MessageFramer::kBlockSize + 1];
  Owed owed;
  while (framer->next(message, sizeof message)) {
    int outcome = actonmessage(message, sock, link, game, &owed);
    if (outcome != kRelayGoOn)
      return outcome;
  }
  if (owed.done && game->phase == kPhaseCounting) {
    game->saiddone = true;
    sendtext(sock, "done\n");
  }
  return kRelayGoOn;
}

// Sleeps until the server sends, closes or fails, `waitms` passes (-1: no
// limit), or a stop signal arrives; with checkcom, the program's line is
// watched meanwhile, and a line that is gone ends the wait.
int awaitserverorline(platform::Socket sock, const LinkLibrary& link, int waitms) {
  platform::WaitSet set;
  set.server = sock;
  if (link.checkcom != nullptr) {
    int64_t line;
    int32_t linewaitms;
    if (link.checkcom(&line, &linewaitms) == kLineGone)
      return kRelayLineGone;
    set.line = line;
    if (linewaitms >= 0 && (waitms < 0 || linewaitms < waitms))
      waitms = linewaitms;
  }
  platform::WaitReady ready;
  if (platform::waitforany(set, waitms, &ready) == platform::kWaitInterrupted)
    return kRelayStopped;
  return kRelayGoOn;
}

}  // namespace

RelayResult relayloop(platform::Socket sock, const LinkLibrary& link, GameState* game) {
  MessageFramer framer;
  char buffer[kReceiveBufferSize];
  Clock::time_point lastpiece = Clock::now();
  for (;;) {
    int outcome = actonmessages(&framer, sock, link, game);
    if (outcome != kRelayGoOn)
      return static_cast<RelayResult>(outcome);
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
      outcome = actonmessages(&framer, sock, link, game);
      if (outcome != kRelayGoOn)
        return static_cast<RelayResult>(outcome);
      if (count == kReceiveFailed)
        platform::printline("The connection to the server was lost.");
      return kRelayEnded;
    }
    // Nothing waiting.  A message without its end is held for the rest of
    // it; then it goes on as it is.
    int wait = -1;
    if (framer.holding()) {
      long long left = kMessageHoldMs - microsecondssince(lastpiece) / 1000;
      if (left <= 0) {
        framer.release();
        continue;
      }
      wait = static_cast<int>(left);
    }
    outcome = awaitserverorline(sock, link, wait);
    if (outcome != kRelayGoOn)
      return static_cast<RelayResult>(outcome);
  }
}
