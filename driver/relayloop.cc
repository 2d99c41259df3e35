#include "driver/relayloop.h"

#include <string.h>
#include <time.h>

#include "driver/gamestate.h"
#include "link/coordinates.h"
#include "platform/console.h"
#include "server/connection.h"
#include "server/interpreter.h"
#include "server/messages.h"

static long long nowmicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// How long the keyboard check may wait for a key after a receivexy call
// that found no move.  A link library that waits for its line by itself
// sets the pace; one that returns at once is paced by this wait, so that
// polling does not spin a core.
static int keywait(long long receivexyduration) {
  return receivexyduration < 1000 ? 2 : 0;
}

PollResult pollmove(const LinkLibrary& link, int32_t* x, int32_t* y) {
  PollResult result;
  for (;;) {
    long long start = nowmicroseconds();
    int got = link.receivexy(x, y);
    int key = platform::readkey(got ? 0 : keywait(nowmicroseconds() - start));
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

// The loop goes on; distinct from every RelayResult.
const int kRelayGoOn = 2;

// How often a wait for the server looks for a stop signal that came just
// before the wait began.
const int kStopCheckMs = 100;

static bool programmoves() { return gamestate.mycolor[0] == gamestate.turn; }

static void printmovelog() {
  if (programmoves())
    platform::printplain("Program ---> NNGS: %s  Time for Black: %d  Time for White: %d\n",
                         gamestate.servermove, gamestate.blacktime, gamestate.whitetime);
  else
    platform::printplain("Program <--- NNGS: %s  Time for Black: %d  Time for White: %d\n",
                         gamestate.servermove, gamestate.blacktime, gamestate.whitetime);
}

// sendxy gave up: the program did not take the move in time, or a stop
// signal interrupted the wait.
static int sendxyfailed() {
  if (platform::stopsignal())
    return kRelayStopped;
  platform::printline("sendxy timeout");
  return kRelaySendxyFailed;
}

// A move line: log it, and when it carried the opponent's move, hand that
// to the program and its reply to the server.
static int relaymove(platform::Socket sock, const LinkLibrary& link) {
  printmovelog();
  gamestate.turn = gamestate.turn == 'B' ? 'W' : 'B';
  if (!programmoves())
    return kRelayGoOn;  // the program's own move, repeated by the server
  int32_t x, y;
  movetoxy(gamestate.servermove, &x, &y);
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
  xytomove(x, y, gamestate.programmove, sizeof gamestate.programmove);
  sendline(sock, gamestate.programmove);
  return kRelayGoOn;
}

// The score message: the game has reached its counting stage.  When the
// opponent's move was the one expected, the last pass was theirs and the
// program has yet to hear of it.
static int finishgame(platform::Socket sock, const LinkLibrary& link) {
  printmovelog();
  if (!programmoves() && !link.sendxy(0, 0))
    return sendxyfailed();
  sendtext(sock, "done\n");
  platform::printplain("The game is stopped\n");
  return kRelayGoOn;
}

// Acts on one server message.
static int actonmessage(const char* message, platform::Socket sock, const LinkLibrary& link) {
  switch (parsemessage(message, sock)) {
    case kMessageGameStart:
      if (programmoves())
        sendline(sock, gamestate.firstmove);
      return kRelayGoOn;
    case kMessageMove:
      return relaymove(sock, link);
    case kMessageScore:
      return finishgame(sock, link);
    default:
      return kRelayGoOn;
  }
}

int relayloop(platform::Socket sock, const LinkLibrary& link) {
  char buffer[kReceiveBufferSize];
  for (;;) {
    if (platform::stopsignal())
      return kRelayStopped;
    int count = receivetext(sock, buffer);
    if (count == 0)
      return kRelayEnded;
    if (count < 0) {
      if (receivefailed()) {
        platform::printline("The connection to the server was lost.");
        return kRelayEnded;
      }
      // Nothing yet: sleep until the server sends, closes or fails (or a
      // stop signal arrives: the wait is sliced so that none is missed).
      awaitserver(sock, kStopCheckMs);
      continue;
    }
    for (const char* piece = buffer; *piece != '\0';) {
      char message[kReceiveBufferSize];
      size_t length = firstmessagelength(piece);
      memcpy(message, piece, length);
      message[length] = '\0';
      piece += length;
      int outcome = actonmessage(message, sock, link);
      if (outcome != kRelayGoOn)
        return outcome;
    }
  }
}
