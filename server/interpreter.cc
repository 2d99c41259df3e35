#include "server/interpreter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/gamestate.h"
#include "link/coordinates.h"
#include "platform/console.h"
#include "server/connection.h"
#include "server/template.h"

static const char kRequestTemplate[] =
    "9 Match [%dx%d] in %d minutes requested with %s as %s\n"
    "9 Use <match %s %s %d %d %d> or <decline %s> to respond.";
// The server names the game by its slot, which is 1 only on an idle
// server, so the game number is read as a field like any other.
static const char kStartTemplate[] =
    "9 Match [%d] with %s in %d accepted.\n1 5\n"
    "9 Creating match [%d] with %s\n1 5\n"
    "15 Game %d I: %s (%d %d %d) vs %s (%d %d %d)\n\n";
static const char kGameLineTemplate[] =
    "15 Game %d I: %s (%d %d %d) vs %s (%d %d %d)\n15 %d(%c): %s\n\n1 6";
static const char kFirstMoveMarker[] = "\n15   0(B):";
static const char kFirstMoveTemplate[] = "15   0(B): %s\n";
static const char kScoreMarker[] = "9 You can check your score with the score command";
static const char kRemovalTemplate[] = "9 Removing @ %s\n1 7";
static const char kResignMarker[] = "resigned the game";
static const char kResignTemplate[] = "9 %s has resigned the game.";
static const char kDeclineMarker[] = "declines your request for a match";

static bool ispass(const char* move) { return strcmp(move, "Pass") == 0; }

// Step 1: an incoming match request.  The COM-port program plays only
// White in a game it did not ask for.
static bool answerrequest(const char* block, platform::Socket sock) {
  int32_t width, height, minutes, first, second, third;
  char requester[32], requestercolor[32], replyname[32], hintname[32];
  int count = matchtemplate(
      block, kRequestTemplate,
      {numberfield(&width), numberfield(&height), numberfield(&minutes),
       textfield(requester, sizeof requester), textfield(requestercolor, sizeof requestercolor),
       textfield(replyname, sizeof replyname),
       textfield(gamestate.mycolor, sizeof gamestate.mycolor), numberfield(&first),
       numberfield(&second), numberfield(&third), textfield(hintname, sizeof hintname)});
  if (count < 11)
    return false;
  char reply[256];
  if (gamestate.mycolor[0] == 'W') {
    snprintf(reply, sizeof reply, "match %s %s %d %d %d\n", replyname, gamestate.mycolor,
             first, second, third);
    sendtext(sock, reply);
  } else {
    snprintf(reply, sizeof reply, "decline %s\n", replyname);
    sendtext(sock, reply);
    platform::printplain(
        "I decline the match request, because the opponent requests as White player.\n");
  }
  return true;
}

// Reads a game header's names and clock values (the first and third
// number of each triple are not kept) and, for a game line, its move.
static int readgameline(const char* block) {
  int32_t game, whitecaptures, whitebyoyomi, blackcaptures, blackbyoyomi, movenumber;
  char color;
  return matchtemplate(
      block, kGameLineTemplate,
      {numberfield(&game), textfield(gamestate.whitename, sizeof gamestate.whitename),
       numberfield(&whitecaptures), numberfield(&gamestate.whitetime),
       numberfield(&whitebyoyomi), textfield(gamestate.blackname, sizeof gamestate.blackname),
       numberfield(&blackcaptures), numberfield(&gamestate.blacktime),
       numberfield(&blackbyoyomi), numberfield(&movenumber), characterfield(&color),
       textfield(gamestate.servermove, sizeof gamestate.servermove)});
}

// Step 2: our match was accepted and the game starts.
static bool startgame(const char* block, int* result) {
  int32_t match, minutes, match2, game, whitecaptures, whitebyoyomi, blackcaptures,
      blackbyoyomi;
  char opponent[64], opponent2[64];
  int count = matchtemplate(
      block, kStartTemplate,
      {numberfield(&match), textfield(opponent, sizeof opponent), numberfield(&minutes),
       numberfield(&match2), textfield(opponent2, sizeof opponent2), numberfield(&game),
       textfield(gamestate.whitename, sizeof gamestate.whitename),
       numberfield(&whitecaptures), numberfield(&gamestate.whitetime),
       numberfield(&whitebyoyomi), textfield(gamestate.blackname, sizeof gamestate.blackname),
       numberfield(&blackcaptures), numberfield(&gamestate.blacktime),
       numberfield(&blackbyoyomi)});
  if (count < 5 || strstr(block, "\n1 6") == nullptr)
    return false;
  platform::printplain("%s vs %s Game Start!\n", gamestate.whitename, gamestate.blackname);
  const char* marker = strstr(block, kFirstMoveMarker);
  if (marker == nullptr) {
    *result = kMessageGameStart;
    return true;
  }
  char copy[1024];
  copytext(copy, sizeof copy, marker + 1);
  matchtemplate(copy, kFirstMoveTemplate,
                {textfield(gamestate.servermove, sizeof gamestate.servermove)});
  if (!ispass(gamestate.servermove))
    checkmove(gamestate.servermove);
  *result = kMessageMove;
  return true;
}

int parsemessage(const char* block, platform::Socket sock) {
  // A piece is at most 1,023 bytes; a longer text is read only that far,
  // so that every copy of it fits its buffer.
  char piece[1024];
  copytext(piece, sizeof piece, block);

  if (answerrequest(piece, sock))
    return kMessageRequest;

  int result;
  if (startgame(piece, &result))
    return result;

  if (readgameline(piece) >= 5) {
    if (!ispass(gamestate.servermove))
      checkmove(gamestate.servermove);
    return kMessageMove;
  }

  if (strstr(piece, kScoreMarker) != nullptr)
    return kMessageScore;

  char point[8];
  if (matchtemplate(piece, kRemovalTemplate, {textfield(point, sizeof point)}) >= 1)
    return kMessageRemoval;

  if (strstr(piece, kResignMarker) != nullptr) {
    matchtemplate(piece, kResignTemplate, {textfield(resigner, sizeof resigner)});
    platform::printplain("Player %s resigned!\n", resigner);
    return kMessageResignation;
  }

  if (strstr(piece, kDeclineMarker) != nullptr) {
    platform::printplain("The opponent decline your match request\n");
    exit(0);  // flushes the console output on the way out
  }

  return kMessageNone;
}
