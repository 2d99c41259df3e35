// The relay's moves: the server's move lines, the opponent's moves to the
// program and its answers to the server, and the counting stage.
#include <string.h>

#include "driver/exitcodes.h"
#include "driver/session.h"
#include "driver/shown.h"
#include "link/coordinates.h"
#include "platform/console.h"
#include "platform/text.h"

const char kProgramSilentAdvice[] =
    "The program did not answer in time.  Check that it runs, on this COM port, set up as the "
    "bridge asked; a program that plays one game per process (GNU Go) must be started anew "
    "for each run.";

namespace {

// The console's lines and the record of a move exchange wait for the
// server's echo of the program's move, or this long: until then the
// bridge does no more than it must and sleeps.  A server on the same
// machine, woken by the move, is often given this core, and a console
// reader woken meanwhile takes the other.
const int kExchangeLogHoldMs = 100;

}  // namespace

void Session::takemoves(const ServerMessage& parsed) {
  // Every move line counts, in order: an echo and the opponent's answer
  // may come in one message.
  for (int i = 0; i < parsed.movecount && ingame(); ++i)
    takemove(parsed.moves[i]);
}

// A move line.  Its number and colour say what it is: the next move of
// the game, by the program (the server's echo, logged) or by the opponent
// (relayed, and the program's answer sent); or a line seen before, which
// changes nothing.
void Session::takemove(const ServerMove& move) {
  MoveList& moves = game_->moves;
  if (move.number < moves.taken())
    return;  // a line repeated: its move has been taken
  if (move.number > moves.taken()) {
    notice("The server's move %d (%c %s) came where move %d was due; it was not relayed.",
           move.number, move.color, *Shown(move.text), moves.taken());
    return;
  }
  if (move.color != 'B' && move.color != 'W') {
    const char color[] = {move.color, '\0'};
    notice("The server's move %d has no colour (%s); it was not relayed.",
           move.number, *Shown(color));
    return;
  }
  bool programsmove = move.color == game_->mycolor[0];
  if (!programsmove && !isboardmove(move.text)) {
    for (int errors = moveerrors(move.text); errors > 0; --errors)
      plain("Move Error!\n");
    notice("The server's move %d (%c %s) is no move on the board; it was not relayed, and the "
           "bridge waits for the next.",
           move.number, move.color, *Shown(move.text));
    return;
  }
  if (move.timed) {
    game_->whitetime = move.whitetime;
    game_->blacktime = move.blacktime;
  }
  if (!moves.place(move)) {
    notice("The server's move %d is beyond the %d moves a game may have; it was "
           "not relayed.",
           move.number, kMaxMoves);
    return;
  }
  moves.take(move.number);
  if (programsmove) {
    // The program's own move, repeated by the server: it has its answer.
    exchange_.state = Exchange::kNone;
    movelog(true, move.text);
    record_->update(moves);
    return;
  }
  relaytoprogram(move);
}

// Hands the opponent's move to the program; its answer goes on once it
// comes (onprogrammove), at once when it is there already.
void Session::relaytoprogram(const ServerMove& move) {
  int32_t x, y;
  movetoxy(move.text, &x, &y);
  bool delivered = program_->sendxy(x, y);
  exchange_ = Exchange();
  exchange_.state = Exchange::kWithProgram;
  exchange_.x = x;
  exchange_.y = y;
  exchange_.number = move.number;
  // The console's line and the record once the program thinks, or once
  // its answer has gone on.
  exchange_.logged = false;
  if (!delivered) {
    logexchange();
    sendxyfailed();
    return;
  }
  if (game_->programfinished)
    notice("The opponent plays on after the counting stage, which had ended "
           "the program's game.");
  if (escapeseen_) {
    end(kExitNormal);  // the Escape typed while the server was awaited
    return;
  }
  setphase(kPhaseProgramToMove);
  pollprogram();
}

// The program's answer goes to the server first of all; its console
// lines and record wait for the echo, or a moment.
void Session::sendreply() {
  exchange_.state = Exchange::kToServer;
  exchange_.replylogged = false;
  setphase(kPhaseOpponentToMove);
  transmit(exchange_.reply);
  settimer(kTimerExchangeLog, kExchangeLogHoldMs);
}

// sendxy gave up: a stop signal interrupted its wait, the program's line
// is gone, or the program did not take the move in time.
void Session::sendxyfailed() {
  if (int signal = env_->stopsignal()) {
    stopbysignal(signal);
    return;
  }
  LineCheck check;
  if (!checkline(&check, nullptr, nullptr))
    return;  // the line is gone
  sayline("sendxy timeout");
  notice("%s", kProgramSilentAdvice);
  // The connection and the socket library are left to the process's end.
  end(kExitLinkFailure, kReleaseProgram);
}

// The score message: the game has reached its counting stage.  When the
// opponent's move was the one expected, the last pass was theirs and the
// program has yet to hear of it (unless it heard before a resumption).
void Session::countgame() {
  MoveList& moves = game_->moves;
  char next = moves.nextcolor();
  bool programsturn = next == game_->mycolor[0];
  bool tellprogram = !programsturn && !game_->programfinished;
  const GameMove* last = moves.last();
  movelog(programsturn, last != nullptr ? last->text : "");
  moves.setcountingpass(next);
  record_->update(moves);
  if (tellprogram) {
    record_->toprogram(0, 0);
    if (!program_->sendxy(0, 0)) {
      sendxyfailed();
      return;
    }
  }
  game_->programfinished = true;
  exchange_.state = Exchange::kNone;
  setphase(kPhaseCounting);
  send("done");
  plain("The game is stopped\n");
}
