// Every kind of line the server sends, recognised in one place.
//
// The server's own lines begin with their code ("1 " a prompt, "5 " an
// error, "9 " information, "15 " a game or move line, "22 " a player's
// line at the end of a counted game); other users' words come inside lines
// of codes of their own (tells, shouts, ...), which are never read as the
// server's text.  A few lines of the login end without a line end: the
// server then waits for input ("Login: ", "Password: ", "#> ").
//
// A line here is one line of the server's text without its line end; the
// readers take it from its first character and bound every field to its
// destination.
#ifndef SERVER_LINES_H_
#define SERVER_LINES_H_

#include <stddef.h>
#include <stdint.h>

enum LineKind {
  kLineBlank,
  kLinePrompt,         // "1 5": the server's state (1 password, 5 idle, 6 playing, 7 counting)
  kLineOthersPrompt,   // "9 1 7": the other player counts
  kLineInputPrompt,    // "Login: ", "Password: ", "#> ": the server waits for input
  kLineMove,           // "15  10(W): Q16"
  kLineHeader,         // "15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)"
  kLineRequest,        // "9 Match [19x19] in 40 minutes requested with bob as Black."
  kLineAccepted,       // "9 Match [1] with bob in 40 accepted."
  kLineScore,          // "9 You can check your score with the score command, ..."
  kLineRemoval,        // "9 Removing @ C3"
  kLineDoneAgain,      // "9 bob was not finished removing stones.  Please type "done" again."
  kLineResigned,       // "9 alice has resigned the game."
  kLineDeclined,       // "9 bob declines your request for a match." (or without its code)
  kLineEnd,            // "9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}"
  kLineArrival,        // "21 {bob [ NR ] has connected.}"
  kLineClockPaused,    // "9 Game clock paused. Use "unpause" to resume."
  kLineError,          // "5 No user named "bob" is logged in."
  kLineWords,          // another user's words: a tell, a shout, ...
  kLinePlayer,         // "22 bob  NR  1 2398 -1 T 6.5 0"
  kLineStoredList,     // "9 Stored games for alice:", the answer to "stored"
  kLineStoredGame,     // "23                  bob-alice": an adjourned game the server keeps
  kLineFile,           // "25 File": the results file begins or ends ("rresults")
  kLineResult,         // "alice      [ NR ](B) : bob        [ NR ](W) H 0 K 6.5 19x19 B+Resign 202406011230"
  kLineInvalidPassword,// "Invalid password!"
  kLineGuest,          // "This is a guest account." (or "... is not a registered name.")
  kLineOther,
};

// The longest line the server takes: 254 characters, then its line end.
const int kLineTextMax = 254;

// The kind of `line`, terminated, without its line end (a carriage return
// before it is no part of the line either).
LineKind linekind(const char* line);

// The start of the line after the one at `line`, or null at the text's
// end.
const char* nextline(const char* line);

// ---- Prompts, for the reader of the server's text.

// When the `length` bytes at `line` are a prompt line whose line end is
// among them ("1 5\r\n", "9 1 7\n"), its state digit ('7' for "9 1 7");
// otherwise 0.  *end is set after its line end.
char promptline(const char* line, size_t length, size_t* end);

// Which prompt for input the `length` bytes at `line`, a line without its
// end yet, end with ("Login: ", "Password: ", "#> "), telnet bytes after
// it included.
enum InputPrompt { kNoInputPrompt, kLoginPrompt, kPasswordPrompt, kShellPrompt };
InputPrompt inputprompt(const char* line, size_t length);

// ---- The fields of the lines that carry them.

// A match request another user sent us, with the hint's command.
struct MatchRequest {
  int32_t width, height, minutes;
  char requester[32];      // as named in the request
  char requestercolor[32]; // the colour word the requester plays
  char replyname[32];      // the name in the hint's match command
  char offeredcolor[8];    // the colour the hint offers us
  int32_t first, second, third;  // the hint's numbers, for our reply
  bool namecut;            // a name was too long for its text and is cut: not to be answered
};

// The players and clocks of a game header ("15 Game 1 I: ..."), White
// first.  The clock values are seconds left.
struct GameHeader {
  int32_t game;
  char whitename[64];
  char blackname[64];
  int32_t whitetime, blacktime;
};

// One move line: "15  10(W): Q16", with the clocks of the header before
// it.
struct ServerMove {
  int32_t number;
  char color;    // 'B' or 'W', as the server writes it
  char text[8];  // "Pass" or a point; the rest of the line, whatever it holds
  bool timed;    // a header came before it: the clocks are its
  int32_t whitetime, blacktime;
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
  char komi[16];      // from the players' lines before a counted game's end; else empty
};

// Each reader matches from the line's first character and gives whether
// the whole line (or, for the request, both its lines) matched.
bool readmoveline(const char* line, ServerMove* move);
bool readheaderline(const char* line, GameHeader* header);
// The request and its hint, on the line after it.
bool readrequest(const char* line, MatchRequest* request);
// The acceptance of our match, which opens the start of a game: the
// acceptance, the creation and the game's header ("9 Match [1] with bob
// in 40 accepted.\n1 5\n9 Creating match [1] with bob.\n1 5\n15 Game 1
// ..."), read from the acceptance on.
bool readstart(const char* line, GameHeader* header);
bool readendline(const char* line, GameEnd* end);
// The name in a resignation, a decline or an arrival.
bool readresigned(const char* line, char* name, size_t size);
bool readdeclined(const char* line, char* name, size_t size);
bool readarrival(const char* line, char* name, size_t size);
// A finished game in a player's results file, winner first.
struct ResultLine {
  char winner[32], loser[32];
  char winnercolor, losercolor;  // 'B' or 'W'
  int32_t size;                  // 19 for "19x19"
  char result[16];               // "B+Resign", "W+Time", "W+7.5"
  char date[16];                 // when it ended, in UTC: "202406011230"
};
bool readresultline(const char* line, ResultLine* result);

// The names of an adjourned game the server keeps ("bob-alice").
bool readstoredgame(const char* line, char* names, size_t size);

// The komi a player's line names ("6.5"), when it is one.
bool readkomi(const char* line, char* komi, size_t size);
// The words of a line after its code ("5 ", "24 "), without trailing
// blanks, cut to `size`.
void linewords(const char* line, char* out, size_t size);

#endif  // SERVER_LINES_H_
