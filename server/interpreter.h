// The message interpreter: classifies each piece of text the server sends
// once the relay loop runs, stores what it read into the game state,
// answers incoming match requests, and returns a result code.
#ifndef SERVER_INTERPRETER_H_
#define SERVER_INTERPRETER_H_

#include "platform/sockets.h"

enum MessageResult {
  kMessageNone = 0,         // nothing recognised
  kMessageRequest = 1,      // an incoming match request was answered
  kMessageGameStart = 2,    // the game started; no first move in the piece
  kMessageMove = 3,         // a move line; servermove holds its text
  kMessageScore = 4,        // the score message: the counting stage
  kMessageRemoval = 5,      // a stone removal was reported
  kMessageResignation = 6,  // a player resigned; resigner holds the name
};

// `block` is one received piece of at most 1,023 bytes, terminated; a
// longer text is read only up to that length.  Replies to a match request
// go out on `sock`.  When the opponent declines our match request, prints
// the notice and ends the process with exit code 0.
int parsemessage(const char* block, platform::Socket sock);

#endif  // SERVER_INTERPRETER_H_
