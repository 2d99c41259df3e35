// The message interpreter: classifies one whole server message and
// returns what it read.  It only parses: it sends nothing, prints
// nothing and keeps nothing; the relay decides what to do.
#ifndef SERVER_INTERPRETER_H_
#define SERVER_INTERPRETER_H_

#include <stdint.h>

#include "server/lines.h"

enum MessageResult {
  kMessageNone = 0,         // nothing recognised
  kMessageRequest = 1,      // an incoming match request; see `request`
  kMessageGameStart = 2,    // the game started; no first move in the message
  kMessageMove = 3,         // move lines; see `moves` (and `header`)
  kMessageScore = 4,        // the score message: the counting stage
  kMessageRemoval = 5,      // a stone removal was reported
  kMessageResignation = 6,  // a player resigned; see `resigner` and `end`
  kMessageDeclined = 7,     // a user declined our match request; see `name`
  kMessageGameEnd = 8,      // the game's final line, without a resignation; see `end`
  kMessageAdjourned = 9,    // the game was adjourned; see `end`
  kMessageError = 10,       // an error line of the server; see `error`
  kMessageWords = 11,       // another user's words (a tell, a shout, ...); see `words`
  kMessageDoneAgain = 12,   // in counting, a mark voided our "done": the server wants it again
  kMessageArrival = 13,     // a user has logged in (with "set pin TRUE"); see `name`
};

// The most move lines one message (a block of at most 1,023 bytes) holds,
// and the most adjourned games and result lines it is read for.
const int kMessageMoves = 128;
const int kMessageStored = 16;
const int kMessageResults = 24;

struct ServerMessage {
  MatchRequest request;     // kMessageRequest
  bool hasheader;           // a game header was read: the last one
  GameHeader header;
  int movecount;            // every move line of the message, in order
  ServerMove moves[kMessageMoves];
  bool gamestart;           // the message starts the game (also with a first move)
  char resigner[64];        // kMessageResignation; empty when no name was readable
  bool hasend;              // the game's final line was read
  GameEnd end;
  char name[64];            // kMessageDeclined, kMessageArrival: who
  char error[256];          // kMessageError: the server's words, without the code
  char words[256];          // other users' lines, as sent (besides any result)
  bool clockpaused;         // "Game clock paused. Use "unpause" to resume."
  // The server's records: the answer to "stored" and to "rresults".
  bool storedlist;          // "9 Stored games for ..." came
  int storedcount;
  char stored[kMessageStored][64];  // "bob-alice"
  int filemarks;            // "25 File" lines: the results file begins, and ends
  int resultcount;
  ResultLine results[kMessageResults];
};

// Classifies `message`, one whole server message (or one block of at
// most 1,023 bytes of a longer one), terminated, and fills `parsed`.
// Returns the result code: of the lines it holds, the first kind in the
// order above (arrivals first) decides.  Other users' words never match
// a server text: they go to `words`, to be shown, and the result is what
// the server's own lines say, or kMessageWords.
int parsemessage(const char* message, ServerMessage* parsed);

#endif  // SERVER_INTERPRETER_H_
