// The relay loop.
//
// The server's text is gathered into whole messages (MessageFramer), and
// the interpreter only says what each one is; what to send, to the server
// or to the program, is decided here, by the game's phase.
//
// The bridge sleeps in one wait for whatever comes first: the server, the
// program's line, a key, a deadline of its own, or a stop signal.  With a
// link library that offers checkcom (ours), the line is part of that wait
// and is called only when it needs attention, and a line that is gone is
// noticed.  With any other library, a wait for the program polls
// receivexy as it always has.
//
// A game whose opponent's connection is lost is adjourned by the server.
// The loop waits for the opponent's return and brings the game back with
// "load"; on a connection made again after our own loss it does the same.
// Then it asks for the game's moves and takes, from the moves the server
// has, exactly those it has not taken yet: no move is relayed twice, and
// the program is never asked again for a move it has given.
#include "driver/relayloop.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <initializer_list>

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
PollResult pollreceivexy(const LinkLibrary& link, int32_t* x, int32_t* y,
                         BeforeSleep beforesleep, void* context) {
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
    if (beforesleep != nullptr) {
      beforesleep(context);
      beforesleep = nullptr;
    }
  }
}

// The wait with checkcom: asleep until the line or the keyboard has
// something, or the library's next deadline.
PollResult awaitline(const LinkLibrary& link, int32_t* x, int32_t* y, BeforeSleep beforesleep,
                     void* context) {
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
    if (beforesleep != nullptr) {
      beforesleep(context);
      beforesleep = nullptr;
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

PollResult pollmove(const LinkLibrary& link, int32_t* x, int32_t* y, BeforeSleep beforesleep,
                    void* context) {
  return link.checkcom != nullptr ? awaitline(link, x, y, beforesleep, context)
                                  : pollreceivexy(link, x, y, beforesleep, context);
}

bool linegone(const LinkLibrary& link) {
  return link.checkcom != nullptr && link.checkcom(nullptr, nullptr) == kLineGone;
}

void sendrecorded(platform::Socket sock, GameState* game, const char* line) {
  sendline(sock, line);
  if (game->record) game->record->toserver(line);
}

void sendmatchrequest(platform::Socket sock, GameState* game) {
  platform::printplain("Sending match request\n");
  sendrecorded(sock, game, game->matchrequest);
  game->phase = kPhaseRequestSent;
}

void requestload(platform::Socket sock, GameState* game) {
  char names[sizeof game->whitename + sizeof game->blackname + 1];
  snprintf(names, sizeof names, "%s-%s", game->whitename, game->blackname);
  for (char* c = names; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z')
      *c = static_cast<char>(*c - 'A' + 'a');
  }
  char line[sizeof names + 8];
  snprintf(line, sizeof line, "load %s", names);
  sendrecorded(sock, game, line);
  game->phase = kPhaseLoading;
}

namespace {

// The loop goes on; distinct from every RelayResult.
const int kRelayGoOn = -1;

const Clock::time_point kNever = Clock::time_point::max();

// An opponent who is not logged in is asked again this often.
const int kRequestAgainMs = 30 * 1000;
// While the opponent of an adjourned game is away: "load" is tried again
// this often (their arrival, told by "set pin TRUE", tries at once), and
// an empty line keeps the server, which logs out a user not in a game
// after 30 minutes without input, from logging us out.
const int kLoadAgainMs = 60 * 1000;
const int kKeepAwakeMs = 5 * 60 * 1000;
// The console's lines and the record of a move exchange wait for the
// server's echo of the program's move, or this long.  Until then the
// bridge does no more than it must and sleeps: a server on the same
// machine, woken by the move, is often given this core, and a console
// reader woken meanwhile takes the other.
const int kMoveLogHoldMs = 100;

// The most moves a game can have for its list to be taken.
const int kMaxMoves = 1024;

// A text of the server (or of other users) in a form safe to print.
struct Shown {
  explicit Shown(const char* text) { platform::showtext(text, buffer, sizeof buffer); }
  const char* operator*() const { return buffer; }
  char buffer[512];
};

// What the loop keeps between messages and waits.
struct Relay {
  Relay(platform::Socket s, const LinkLibrary& l, GameState* g, const RelayLimits& m)
      : sock(s), link(l), game(g), limits(m) {}

  platform::Socket sock;
  const LinkLibrary& link;
  GameState* game;
  RelayLimits limits;
  MessageFramer framer;
  Clock::time_point lastpiece = Clock::now();
  Clock::time_point requestagainat = kNever;  // our request goes out again
  Clock::time_point loadagainat = kNever;     // "load" goes out again
  Clock::time_point keepawakeat = kNever;     // an empty line goes out
  Clock::time_point giveupat = kNever;        // the wait for the opponent ends
  Clock::time_point movelogat = kNever;       // the exchange is logged (its answer is out)
  bool pinon = false;                         // "set pin TRUE" sent
  bool escapeseen = false;  // Escape during the game: taken at the next wait for the program

  // The opponent's move that went to the program, to log and record
  // once the program thinks, or with the program's answer (below).
  bool movepending = false;
  ServerMove pendingmove;
  int32_t pendingx = 0, pendingy = 0;
  // The program's answer that went to the server, to record once the
  // server has it (its echo) or at movelogat.
  int32_t replyx = 0, replyy = 0;

  // What the messages of one burst leave to do once they are all taken.
  bool doneowed = false;  // our "done" was voided by a mark
  bool declined = false;  // the opponent declined our request

  // The game's moves as the server has them, by number, for the re-sync.
  bool listing = false;  // the answer to "moves" has begun
  int32_t lastmove = -1;
  bool known[kMaxMoves];
  ServerMove moves[kMaxMoves];
};

void send(Relay* r, const char* line) { sendrecorded(r->sock, r->game, line); }

long long msuntil(Clock::time_point when) {
  if (when == kNever)
    return -1;
  long long left =
      std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return left < 0 ? 0 : left;
}

bool ingame(const GameState& game) {
  return game.phase == kPhasePlaying || game.phase == kPhaseCounting;
}

char othercolor(char color) { return color == 'B' ? 'W' : 'B'; }

const char* opponentname(const GameState& game) {
  return game.mycolor[0] == 'B' ? game.whitename : game.blackname;
}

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

// What the record kept while moves were on their way is written as the
// bridge waits for the server, once the server has the program's move:
// not while the program may answer at once, nor right behind its move.
void writerecord(GameState* game) {
  if (game->record != nullptr)
    game->record->flush();
}

// The log line and the record of the opponent's move that went to the
// program, and of the program's answer, once nothing is on its way: when
// the program thinks, or once its answer has reached the server.  The
// console's reader is not woken on the way of either move.
void movegone(void* relay) {
  Relay* r = static_cast<Relay*>(relay);
  if (r->movepending) {
    r->movepending = false;
    printmovelog(*r->game, false);
    if (r->game->record) r->game->record->move(r->pendingmove);
    if (r->game->record) r->game->record->toprogram(r->pendingx, r->pendingy);
  }
  if (r->movelogat != kNever) {
    r->movelogat = kNever;
    if (r->game->record) r->game->record->fromprogram(r->replyx, r->replyy);
  }
}

// Waits for the program's reply and sends it to the server.
int relayreply(Relay* r) {
  GameState* game = r->game;
  if (r->escapeseen) {
    movegone(r);
    return kRelayEnded;  // the Escape typed while the server was awaited
  }
  int32_t x, y;
  PollResult polled = pollmove(r->link, &x, &y, movegone, r);
  if (polled == kPollMove) {
    xytomove(x, y, game->programmove, sizeof game->programmove);
    sendline(r->sock, game->programmove);
    game->replypending = true;
    r->replyx = x;
    r->replyy = y;
    r->movelogat = Clock::now() + std::chrono::milliseconds(kMoveLogHoldMs);
    return kRelayGoOn;
  }
  movegone(r);
  if (polled == kPollEscape)
    return kRelayEnded;
  return polled == kPollStopped ? kRelayStopped : kRelayLineGone;
}

// Hands the opponent's move to the program, and its reply to the server.
int relaytoprogram(Relay* r, const ServerMove& move) {
  int32_t x, y;
  movetoxy(move.text, &x, &y);
  bool delivered = r->link.sendxy(x, y) != 0;
  // The log line and the record once the program's answer has gone on,
  // or once it thinks (relayreply).
  r->movepending = true;
  r->pendingmove = move;
  r->pendingx = x;
  r->pendingy = y;
  if (!delivered) {
    movegone(r);
    return sendxyfailed(r->link);
  }
  if (r->game->programfinished)
    platform::printnotice("The opponent plays on after the counting stage, which had ended "
                          "the program's game.");
  return relayreply(r);
}

// A move line.  Its number and colour say what it is: the next move of
// the game, by the program (the server's echo, logged) or by the opponent
// (relayed, and the program's reply sent); or a line seen before, which
// changes nothing.
int takemove(Relay* r, const ServerMove& move) {
  GameState* game = r->game;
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
    game->replypending = false;
    printmovelog(*game, true);  // the program's own move, repeated by the server
    if (game->record) game->record->move(move);
    return kRelayGoOn;
  }
  return relaytoprogram(r, move);
}

// The score message: the game has reached its counting stage.  When the
// opponent's move was the one expected, the last pass was theirs and the
// program has yet to hear of it (unless it heard before a resumption).
int finishgame(Relay* r) {
  GameState* game = r->game;
  bool programsturn = game->turn == game->mycolor[0];
  bool tellprogram = !programsturn && !game->programfinished;
  printmovelog(*game, programsturn);
  if (game->record) game->record->counting(game->turn);
  if (game->record && tellprogram) game->record->toprogram(0, 0);
  if (tellprogram && !r->link.sendxy(0, 0))
    return sendxyfailed(r->link);
  game->programfinished = true;
  game->replypending = false;
  game->phase = kPhaseCounting;
  game->saiddone = true;
  sendtext(r->sock, "done\n");
  platform::printplain("The game is stopped\n");
  return kRelayGoOn;
}

// An incoming match request.  The program takes only the game it was set
// up for: as White, on the 19x19 board, while a request is awaited.
// Every other request is declined, so that the requester is not left
// waiting, with a notice that says why.
void answerrequest(Relay* r, const MatchRequest& request) {
  GameState* game = r->game;
  if (request.namecut) {
    // Answered under its cut name, the reply could reach another user.
    platform::printnotice("A match request from a user whose name is too long (%s...) was "
                          "not answered.",
                          *Shown(request.requester));
    return;
  }
  char reply[256];
  bool nineteen = request.width == 19 && request.height == 19;
  if (nineteen && game->phase == kPhaseWaitingForRequest && request.offeredcolor[0] == 'W') {
    snprintf(reply, sizeof reply, "match %s %s %d %d %d\n", request.replyname,
             request.offeredcolor, request.first, request.second, request.third);
    sendtext(r->sock, reply);
    game->phase = kPhaseAccepting;
    if (game->record) game->record->terms(request.width, request.third);
    return;
  }
  snprintf(reply, sizeof reply, "decline %s\n", request.replyname);
  sendtext(r->sock, reply);
  if (nineteen && game->phase == kPhaseWaitingForRequest) {
    platform::printplain(
        "I decline the match request, because the opponent requests as White player.\n");
    return;
  }
  char why[256];
  if (!nineteen)
    snprintf(why, sizeof why, "the program plays only on the 19x19 board, not %dx%d",
             request.width, request.height);
  else if (game->phase == kPhaseRequestSent && samename(request.requester, game->opponent))
    snprintf(why, sizeof why, "a counter-offer; the program plays on the terms set for this "
                              "run (%s)",
             game->matchrequest);
  else if (game->phase == kPhaseRequestSent)
    snprintf(why, sizeof why, "our own request to the opponent is waiting for an answer");
  else if (game->phase == kPhaseAccepting)
    snprintf(why, sizeof why, "another request has just been accepted");
  else
    snprintf(why, sizeof why, "the program is playing its game");
  platform::printnotice("Declined a match request from %s: %s.", *Shown(request.requester),
                        *Shown(why));
}

void startgame(GameState* game) {
  game->phase = kPhasePlaying;
  game->nextmove = 0;
  game->turn = 'B';
  game->replypending = false;
  game->programfinished = false;
  platform::copytext(game->opponent, sizeof game->opponent, opponentname(*game));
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

// ---- An adjourned game's return.

void sendload(Relay* r) {
  requestload(r->sock, r->game);
  r->loadagainat = kNever;
}

// A wait's length as the operator reads it: "30 minutes", "20 seconds".
const char* lengthof(int ms, char* text, size_t size) {
  if (ms >= 60000 && ms % 60000 == 0)
    snprintf(text, size, "%d minute%s", ms / 60000, ms == 60000 ? "" : "s");
  else
    snprintf(text, size, "%d second%s", (ms + 999) / 1000, ms <= 1000 ? "" : "s");
  return text;
}

// Waits for the opponent of an adjourned game, with their arrivals told.
void awaitopponent(Relay* r) {
  r->game->phase = kPhaseAdjourned;
  if (!r->pinon) {
    send(r, "set pin TRUE");
    r->pinon = true;
  }
  if (r->giveupat == kNever) {
    r->giveupat = Clock::now() + std::chrono::milliseconds(r->limits.adjournedms);
    char length[32];
    platform::printnotice("Waiting for %s to come back (at most %s; Escape or Ctrl-C ends the "
                          "wait).",
                          *Shown(r->game->opponent),
                          lengthof(r->limits.adjournedms, length, sizeof length));
  }
  r->loadagainat = Clock::now() + std::chrono::milliseconds(kLoadAgainMs);
  if (r->keepawakeat == kNever)
    r->keepawakeat = Clock::now() + std::chrono::milliseconds(kKeepAwakeMs);
}

int cannotresume(const char* why) {
  platform::printnotice("The game cannot be resumed: %s", *Shown(why));
  return kRelayCannotResume;
}

// The server refused our "load".
int loadrefused(Relay* r, const char* words) {
  char black[80];
  snprintf(black, sizeof black, "-%s ", r->game->blackname);
  if (strstr(words, "not logged in") != nullptr || strstr(words, "currently playing") != nullptr) {
    // The opponent is not back, or not free: but a server that reads the
    // Black name with its dash ("No player named -alice") never loads.
    if (strstr(words, black) == nullptr) {
      awaitopponent(r);
      return kRelayGoOn;
    }
  }
  char why[400];
  if (strstr(words, "no stored game") != nullptr)
    snprintf(why, sizeof why, "the server stored no game (it keeps only games of 3 moves or "
                              "more): \"%s\"",
             words);
  else
    snprintf(why, sizeof why, "the server refused to load it: \"%s\"", words);
  return cannotresume(why);
}

// Places a move of the server's list by its number.
void place(Relay* r, const ServerMove& move) {
  if (move.number >= 0 && move.number < kMaxMoves) {
    r->known[move.number] = true;
    r->moves[move.number] = move;
  }
}

// The adjourned game is back: its header and last move (our "load"
// answered, or the opponent's).  The game's moves are asked for.
void gameback(Relay* r, const ServerMove& last) {
  r->lastmove = last.number;
  r->listing = false;
  memset(r->known, 0, sizeof r->known);
  place(r, last);
  r->giveupat = kNever;
  r->loadagainat = kNever;
  r->keepawakeat = kNever;
  r->game->phase = kPhaseResyncing;
  send(r, "moves");
}

// The server's moves are known: takes those not taken yet.
int resync(Relay* r) {
  GameState* game = r->game;
  if (r->pinon) {
    send(r, "set pin FALSE");
    r->pinon = false;
  }
  int32_t last = r->lastmove;
  for (int32_t k = 0; k < kMaxMoves; ++k) {
    if (r->known[k] && k > last)
      last = k;
  }
  if (last < game->nextmove - 1) {
    char why[128];
    snprintf(why, sizeof why, "the server's game has %d moves, fewer than the %d relayed",
             last + 1, game->nextmove);
    return cannotresume(why);
  }
  bool wascounting = game->programfinished;
  // The program's move that had left before the loss, if any: one that
  // the loop below takes (its echo) or that a relayed move answers is no
  // longer pending.
  bool pendingbefore = game->replypending;
  int32_t firstnew = game->nextmove;
  game->phase = kPhasePlaying;
  platform::printnotice("The game is back, at move %d.", last + 1);
  for (int32_t k = game->nextmove; k <= last; ++k) {
    if (k >= kMaxMoves || !r->known[k]) {
      char why[96];
      snprintf(why, sizeof why, "the server's list of moves lacks move %d", k);
      return cannotresume(why);
    }
    const ServerMove& move = r->moves[k];
    if (move.color == game->mycolor[0] || k == last) {
      // The program's own moves whose echo was lost are taken as echoes;
      // the opponent's last move is relayed.
      int outcome = takemove(r, move);
      if (outcome != kRelayGoOn)
        return outcome;
      continue;
    }
    char why[128];
    snprintf(why, sizeof why, "the server has moves of the opponent (%d, %s) that the program "
                              "never answered",
             k, move.text);
    return cannotresume(why);
  }
  bool relayed = false;
  for (int32_t k = firstnew; k <= last; ++k)
    relayed = relayed || r->moves[k].color != game->mycolor[0];
  if (relayed || game->turn != game->mycolor[0])
    return kRelayGoOn;  // the program has answered, or the opponent's move is next
  if (pendingbefore && game->replypending) {
    // The program's move never reached the server.
    platform::printnotice("The program's move %s never reached the server: it goes again.",
                          *Shown(game->programmove));
    sendline(r->sock, game->programmove);
  } else if (wascounting) {
    // Back one pass before the end: the program, whose game is over,
    // passes again.
    platform::printnotice("The game came back one pass before its end: the program passes "
                          "again.");
    platform::copytext(game->programmove, sizeof game->programmove, "Pass");
    sendline(r->sock, game->programmove);
    game->replypending = true;
  }
  return kRelayGoOn;
}

// A text while the moves are awaited: part of their list (which begins
// with move 0 and ends with the prompt), or a move of the game played
// meanwhile, which the list places too.  True when the text was the
// list's.
bool takelisting(Relay* r, const char* text, int* outcome) {
  // A text is at most a block of 1,023 bytes: fewer than 128 move lines.
  const int kLinesPerText = 128;
  ServerMove lines[kLinesPerText];
  bool prompt = false;
  int count = readmovelines(text, lines, kLinesPerText, &prompt);
  if (count > kLinesPerText)
    count = kLinesPerText;
  for (int i = 0; i < count; ++i)
    place(r, lines[i]);
  if (!r->listing && !(count > 0 && lines[0].number == 0))
    return false;
  r->listing = true;
  if (prompt) {
    r->listing = false;
    *outcome = resync(r);
  }
  return true;
}

// ---- Acting on messages.

// Acts on one server message.
int actonmessage(Relay* r, const char* message) {
  GameState* game = r->game;
  movegone(r);  // the exchange before this message is logged before it
  if (game->record) game->record->servermessage(message);
  if (game->phase == kPhaseResyncing) {
    int outcome = kRelayGoOn;
    if (takelisting(r, message, &outcome))
      return outcome;
  }
  ServerMessage parsed;
  int result = parsemessage(message, &parsed);
  if (parsed.words[0] != '\0')
    platform::printnotice("Another user: %s", *Shown(parsed.words));
  if (parsed.clockpaused && gameon(*game)) {
    // The server pauses a loaded game whose clock runs low.
    send(r, "unpause");
  }
  if (parsed.hasheader) {
    platform::copytext(game->whitename, sizeof game->whitename, parsed.header.whitename);
    platform::copytext(game->blackname, sizeof game->blackname, parsed.header.blackname);
    game->whitetime = parsed.header.whitetime;
    game->blacktime = parsed.header.blacktime;
  }
  switch (result) {
    case kMessageRequest:
      answerrequest(r, parsed.request);
      return kRelayGoOn;
    case kMessageGameStart:
      if (gameon(*game))
        return kRelayGoOn;
      startgame(game);
      if (game->turn == game->mycolor[0]) {
        sendline(r->sock, game->firstmove);
        platform::copytext(game->programmove, sizeof game->programmove, game->firstmove);
        game->replypending = true;
      }
      return kRelayGoOn;
    case kMessageMove:
      if (game->phase == kPhaseAdjourned || game->phase == kPhaseLoading) {
        // Our "load" answered, or the opponent's: the header and the last
        // move, which was played before.
        if (parsed.hasheader) {
          gameback(r, parsed.move);
          return kRelayGoOn;
        }
      }
      if (game->phase == kPhaseResyncing)
        return kRelayGoOn;  // placed by takelisting
      if (parsed.gamestart && !gameon(*game))
        startgame(game);
      if (!ingame(*game))
        return kRelayGoOn;
      return takemove(r, parsed.move);
    case kMessageScore:
      // Also again in counting: each time, the server wants "done".
      if (!ingame(*game))
        return kRelayGoOn;
      return finishgame(r);
    case kMessageRemoval:
      // A mark after our "done" voids it; the server wants it again.
      if (game->phase == kPhaseCounting && game->saiddone)
        r->doneowed = true;
      return kRelayGoOn;
    case kMessageDoneAgain:
      if (game->phase == kPhaseCounting)
        r->doneowed = true;
      return kRelayGoOn;
    case kMessageResignation:
      // A name that cannot be read leaves the last one standing.
      if (parsed.resigner[0] != '\0')
        platform::copytext(game->resigner, sizeof game->resigner, parsed.resigner);
      platform::printplain("Player %s resigned!\n", *Shown(game->resigner));
      if (parsed.hasend && gameon(*game))
        return endgame(parsed.end, game);
      return kRelayGoOn;
    case kMessageDeclined:
      if (game->phase != kPhaseRequestSent || !samename(parsed.name, game->opponent))
        return kRelayGoOn;
      if (!r->declined)
        platform::printplain("The opponent decline your match request\n");
      // A counter-offer may follow in the same burst: it is declined too.
      r->declined = true;
      return kRelayGoOn;
    case kMessageGameEnd:
      if (gameon(*game))
        return endgame(parsed.end, game);
      return kRelayGoOn;
    case kMessageAdjourned:
      if (!ingame(*game))
        return kRelayGoOn;
      platform::printnotice("The server adjourned the game (Game %d: %s vs %s): the "
                            "opponent's connection was lost.",
                            parsed.end.game, *Shown(parsed.end.whitename),
                            *Shown(parsed.end.blackname));
      awaitopponent(r);
      return kRelayGoOn;
    case kMessageArrival:
      if (game->phase == kPhaseAdjourned && samename(parsed.name, game->opponent)) {
        platform::printnotice("%s is back: loading the game.", *Shown(game->opponent));
        sendload(r);
      }
      return kRelayGoOn;
    case kMessageError:
      platform::printnotice("The server says: %s", *Shown(parsed.error));
      if (game->phase == kPhaseLoading)
        return loadrefused(r, parsed.error);
      // Our acceptance came too late (the request was withdrawn, or the
      // requester left): wait for the next one.
      if (game->phase == kPhaseAccepting)
        game->phase = kPhaseWaitingForRequest;
      if (game->phase == kPhaseRequestSent && strstr(parsed.error, "is logged in") != nullptr) {
        platform::printnotice("%s is not logged in: the request goes out again every %d s "
                              "(Escape or Ctrl-C stops).",
                              *Shown(game->opponent), kRequestAgainMs / 1000);
        r->requestagainat = Clock::now() + std::chrono::milliseconds(kRequestAgainMs);
      }
      return kRelayGoOn;
    default:
      return kRelayGoOn;
  }
}

// Hands every whole message on.  What the messages left owed is done
// once, after all of them: a mark and the server's call for "done" come
// together, and one "done" answers both.
int actonmessages(Relay* r) {
  char message[MessageFramer::kBlockSize + 1];
  r->doneowed = false;
  while (r->framer.next(message, sizeof message)) {
    int outcome = actonmessage(r, message);
    if (outcome != kRelayGoOn)
      return outcome;
  }
  if (r->declined)
    return kRelayDeclined;
  if (r->doneowed && r->game->phase == kPhaseCounting) {
    r->game->saiddone = true;
    sendtext(r->sock, "done\n");
  }
  return kRelayGoOn;
}

// The loop's own deadlines.
int ontime(Relay* r) {
  Clock::time_point now = Clock::now();
  if (now >= r->movelogat)
    movegone(r);
  if (now >= r->requestagainat) {
    r->requestagainat = kNever;
    sendmatchrequest(r->sock, r->game);
  }
  if (now >= r->giveupat) {
    char why[160], length[32];
    snprintf(why, sizeof why, "%s did not come back within %s.", r->game->opponent,
             lengthof(r->limits.adjournedms, length, sizeof length));
    return cannotresume(why);
  }
  if (now >= r->loadagainat)
    sendload(r);
  if (now >= r->keepawakeat) {
    sendtext(r->sock, "\n");
    r->keepawakeat = now + std::chrono::milliseconds(kKeepAwakeMs);
  }
  return kRelayGoOn;
}

// A key while the server is awaited.  Escape in the game is kept for the
// next wait for the program, as it always was, and said at once; before
// the game, or while an adjourned game waits, it ends the run.
int onkey(Relay* r) {
  if (platform::readkey(0) != platform::kKeyEscape)
    return kRelayGoOn;
  movegone(r);
  if (r->game->phase == kPhasePlaying) {
    if (!r->escapeseen)
      platform::printnotice("Escape: the bridge stops once the program is next to move; the "
                            "server will then adjourn the game.");
    r->escapeseen = true;
    return kRelayGoOn;
  }
  platform::printnotice("Escape: the bridge shuts down.");
  return kRelayEnded;
}

// Sleeps until the server sends, closes or fails, the loop's next
// deadline (or `waitms`, -1: none), a key, or a stop signal; with
// checkcom, the program's line is watched meanwhile, and a line that is
// gone ends the wait.
int await(Relay* r, long long waitms) {
  platform::WaitSet set;
  set.server = r->sock;
  set.keyboard = true;
  for (Clock::time_point when :
       {r->requestagainat, r->loadagainat, r->keepawakeat, r->giveupat, r->movelogat}) {
    long long left = msuntil(when);
    if (left >= 0 && (waitms < 0 || left < waitms))
      waitms = left;
  }
  if (r->link.checkcom != nullptr) {
    int64_t line;
    int32_t linewaitms;
    if (r->link.checkcom(&line, &linewaitms) == kLineGone)
      return kRelayLineGone;
    set.line = line;
    if (linewaitms >= 0 && (waitms < 0 || linewaitms < waitms))
      waitms = linewaitms;
  }
  if (r->movelogat == kNever)  // the program's move is not on its way
    writerecord(r->game);
  platform::WaitReady ready;
  platform::WaitResult waited = platform::waitforany(
      set, waitms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(waitms), &ready);
  if (waited == platform::kWaitInterrupted)
    return kRelayStopped;
  if (ready.keyboard)
    return onkey(r);
  return ontime(r);
}

RelayResult run(Relay* r) {
  char buffer[kReceiveBufferSize];
  for (;;) {
    int outcome = actonmessages(r);
    if (outcome != kRelayGoOn)
      return static_cast<RelayResult>(outcome);
    if (platform::stopsignal())
      return kRelayStopped;
    int count = receivetext(r->sock, buffer);
    if (count > 0) {
      r->framer.append(buffer, static_cast<size_t>(count));
      r->lastpiece = Clock::now();
      continue;
    }
    if (count == kReceiveClosed || count == kReceiveFailed) {
      // What came before the end is acted on first.
      r->framer.release();
      outcome = actonmessages(r);
      if (outcome != kRelayGoOn)
        return static_cast<RelayResult>(outcome);
      movegone(r);
      platform::printline("The connection to the server was lost.");
      return kRelayLost;
    }
    // Nothing waiting.  A message without its end is held for the rest of
    // it; then it goes on as it is.
    long long wait = -1;
    if (r->framer.holding()) {
      long long left = kMessageHoldMs - microsecondssince(r->lastpiece) / 1000;
      if (left <= 0) {
        r->framer.release();
        continue;
      }
      wait = left;
    }
    outcome = await(r, wait);
    if (outcome != kRelayGoOn)
      return static_cast<RelayResult>(outcome);
  }
}

}  // namespace

RelayResult relayloop(platform::Socket sock, const LinkLibrary& link, GameState* game,
                      const RelayLimits& limits) {
  Relay r(sock, link, game, limits);
  if (game->record) game->record->deferwrites(true);
  if (game->phase == kPhaseAdjourned)
    awaitopponent(&r);
  RelayResult result = run(&r);
  movegone(&r);
  if (game->record) game->record->deferwrites(false);
  // The terminal stayed in key mode through the loop: back to lines.
  platform::endkeyboardcheck();
  return result;
}
