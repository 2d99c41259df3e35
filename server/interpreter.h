// The message interpreter: classifies one whole server message and
// returns what it read.  It only parses: it sends nothing, prints
// nothing and keeps nothing; the relay loop decides what to do.
#ifndef SERVER_INTERPRETER_H_
#define SERVER_INTERPRETER_H_

#include <stdint.h>

enum MessageResult {
  kMessageNone = 0,         // nothing recognised
  kMessageRequest = 1,      // an incoming match request; see `request`
  kMessageGameStart = 2,    // the game started; no first move in the message
  kMessageMove = 3,         // a move line; see `move` (and `header`)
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

// A match request another user sent us, with the hint's command.
struct MatchRequest {
  int32_t width, height, minutes;
  char requester[32];     // as named in the request
  char requestercolor[32];// the colour word the requester plays
  char replyname[32];     // the name in the hint's match command
  char offeredcolor[8];   // the colour the hint offers us
  int32_t first, second, third;  // the hint's numbers, for our reply
  bool namecut;           // a name was too long for its text and is cut: not to be answered
};

// The players and clocks of a game header ("15 Game 1 I: ..."), White
// first.  The clock values are seconds left.
struct GameHeader {
  int32_t game;
  char whitename[64];
  char blackname[64];
  int32_t whitetime, blacktime;
};

// One move line: "15  10(W): Q16".
struct ServerMove {
  int32_t number;
  char color;    // 'B' or 'W', as the server writes it
  char text[8];  // "Pass" or a point
};

// The game's final line, "9 {Game 1: bob vs alice : Black resigns. W 7.5
// B 0.0}", or its adjournment, and what its words say.
struct GameEnd {
  enum Reason { kOther, kResigns, kTime, kAdjourned };
  int32_t game;
  char whitename[64];
  char blackname[64];
  char words[96];     // what follows " : ", the result as the server words it
  Reason reason;      // kResigns also ends a counted game: the loser on points
  char loser;         // 'B' or 'W' for kResigns and kTime, else 0
  bool scored;        // the words end with both scores
  char whitescore[16], blackscore[16];  // as written, "7.5"
  char komi[16];      // from the players' lines before a counted game's end ("6.5"); else empty
};

struct ServerMessage {
  MatchRequest request;     // kMessageRequest
  bool hasheader;           // a game header was read
  GameHeader header;
  bool hasmove;             // a move line was read
  ServerMove move;
  bool gamestart;           // the message starts the game (also with a first move)
  char resigner[64];        // kMessageResignation; empty when no name was readable
  bool hasend;              // the game's final line was read
  GameEnd end;
  char name[64];            // kMessageDeclined: who declined
  char error[256];          // kMessageError: the server's words, without the code
  char words[256];          // other users' lines, as sent (besides any result)
  bool clockpaused;         // "Game clock paused. Use "unpause" to resume."
};

// Other users' words reach us inside lines of the server's own codes
// (11 kibitz, 14 message, 19 say, 21 shout, 24 tell, 32 yell, 500 and 501
// emotes).  Such lines are never matched against a template: they go to
// `words`, to be shown, and the message's result is what the server's
// own lines say, or kMessageWords.
//
// Classifies `message`, one whole server message (or one block of at
// most 1,023 bytes of a longer one), terminated, and fills `parsed`.
// Returns the result code.
int parsemessage(const char* message, ServerMessage* parsed);

// The move lines of `text` ("15   0(B): D4", one per line, as the answer
// to "moves" lists them), in order: up to `capacity` of them into
// `moves`; gives how many there were.  *prompt tells whether the text
// holds a prompt line ("1 6"), which ends the list.
int readmovelines(const char* text, ServerMove* moves, int capacity, bool* prompt);

#endif  // SERVER_INTERPRETER_H_
