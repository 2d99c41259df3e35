// The relay: the machine of phases that owns the game, from the program's
// first move to the end of the run.  It is the one event loop's handler:
// the server's messages, the program's moves, the keys, the stop signals
// and its own timers come to it as events, and for each it does what the
// phase it is in calls for and returns at once.  What can wait (the
// console's lines of a move exchange, the record's writes) is done before
// the loop sleeps, off the way of a move.
//
// The phase is stored here alone.  Each timer belongs to the phases in
// which it may run, and stops when they are left.
#ifndef DRIVER_SESSION_H_
#define DRIVER_SESSION_H_

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "driver/gamerecord.h"
#include "driver/gamestate.h"
#include "driver/settings.h"
#include "link/programlink.h"
#include "platform/eventloop.h"
#include "server/connection.h"
#include "server/interpreter.h"
#include "server/login.h"

// The relay's waits, in milliseconds.
const int kMessageHoldMs = 300;            // held lines without a prompt, after the last piece
const int kServerAnswerMs = 60 * 1000;     // the server's answer in the greeting and login
const int kTryAnswerMs = 20 * 1000;        // the same when connecting again: a server back answers at once
const int kRequestAgainMs = 30 * 1000;     // an opponent who is not logged in is asked again
const int kLoadAgainMs = 60 * 1000;        // "load" again while an adjourned game's opponent is away
const int kKeepAwakeMs = 5 * 60 * 1000;    // an empty line then, against the idle logout
// Between two games of a run, the pause before our request goes out again.
const int kNextRequestMs = 3 * 1000;
// A result the server recorded counts as this game's from this long
// before the game went away: a dead link takes minutes to be found.
const int kResultSlackSeconds = 5 * 60;

// What to do after the program failed to answer in time (newgame or
// sendxy).
extern const char kProgramSilentAdvice[];

// The wait before try `tries` (from 1) to connect again: 1, 2, 4 ...
// seconds, at most 30.
int reconnectwaitms(int tries);

// A wait's length as the operator reads it: "30 minutes", "20 seconds".
const char* lengthof(int ms, char* text, size_t size);

enum Phase {
  kPhaseFirstMove,          // the program plays Black: its first move, before the server
  kPhaseConnecting,         // the connection is being made
  kPhaseGreeting,           // connected: the greeting, up to its login prompt
  kPhaseLoggingIn,          // the account, the password and the settings
  kPhaseReconnectWait,      // the connection was lost: the next try waits
  kPhaseRequestSent,        // our match request awaits its answer
  kPhaseWaitingForRequest,  // the program plays White: the opponent's request is awaited
  kPhaseAccepting,          // we accepted a request: the game's start is awaited
  kPhaseOpponentToMove,     // in play: the server's next move line is awaited
  kPhaseProgramToMove,      // in play: the program thinks
  kPhaseCounting,           // both passed: dead stones are marked and "done" said
  kPhaseAdjourned,          // the opponent's connection was lost: their return is awaited
  kPhaseLoading,            // "load" sent: the adjourned game's return is awaited
  kPhaseResyncing,          // the game is back: the server's list of its moves is awaited
  kPhaseAskingStored,       // "load" refused: is the game still stored ("stored")?
  kPhaseAskingResults,      // it is not: did it end, and how ("rresults")?
  kPhaseBetweenGames,       // a game is over, and the next one's request waits a moment
  kPhaseOver,               // the run ends
};

// What the end of the run leaves to release, in order.
enum Release {
  kReleaseAll,      // the connection and the socket library, the COM port, the link library
  kReleaseProgram,  // the COM port and the link library; the connection is left open
  kReleaseNothing,  // everything is left to the end of the process
};

// What the run gives the relay.
struct SessionConfig {
  const char* servername = "";
  int32_t port = 0;
  const char* account = "";
  // The password given ahead; null: asked at the console when the server
  // wants one, and then kept in `kept` (memory only) for a login again.
  const char* password = nullptr;
  char* kept = nullptr;
  size_t keptsize = 0;
  int reconnectlimitms = 10 * 60 * 1000;
  int adjournedlimitms = 30 * 60 * 1000;
  const char* passwordsource = "";  // where the given password came from, for the log
  int games = 1;  // games in a row; 0: until stopped
  // Which requests the program takes (it plays White): from these users
  // (comma-separated; empty: anyone), and of these minutes.
  const char* acceptfrom = "";
  bool limittime = false;
  MinuteRange time = MinuteRange();
  bool limitbyoyomi = false;
  MinuteRange byoyomi = MinuteRange();
};

class Session : public platform::LoopHandler {
 public:
  Session(platform::EventLoop* loop, ProgramLink* program, Connection* connection,
          GameState* game, GameRecord* record, const SessionConfig& config);

  // Starts: the program's first move when it plays Black, then the
  // connection to the server.
  void start();

  Phase phase() const { return phase_; }
  int exitcode() const { return exitcode_; }
  Release release() const { return release_; }

  // ---- The loop's events.
  void onserver(bool readable, bool writable) override;
  void online() override;
  void onkey() override;
  void ontimer(int timer) override;
  void onstop(int signal) override;
  void beforesleep() override;

  enum Timer {
    kTimerHold,          // held lines without a prompt go on
    kTimerAnswer,        // the server's answer in the greeting and the login
    kTimerReconnect,     // the next try to connect
    kTimerRequestAgain,  // our request goes out again (the opponent is not logged in)
    kTimerLoadAgain,     // "load" goes out again
    kTimerKeepAwake,     // an empty line, against the server's idle logout
    kTimerGiveUp,        // the wait for an adjourned game's opponent ends
    kTimerExchangeLog,   // the console's lines of an exchange whose echo has not come
    kTimerProgram,       // the program's line: its library's deadline, or the next poll
    kTimerNextGame,      // the next game's request, after a pause
    kTimerConsole,       // the move log's lines, once the server is quiet
    kTimerCount,
  };

 private:
  // The move in flight between the program and the server.
  struct Exchange {
    enum State {
      kNone,
      kWithProgram,  // the opponent's move went to the program: its answer is awaited
      kHeld,         // the program answered while the game was away: it goes once back
      kToServer,     // the program's answer went to the server: its echo is awaited
    };
    State state = kNone;
    int32_t x = 0, y = 0;            // the opponent's move, as the program got it
    int32_t number = -1;             // its number; -1: none to log
    int32_t replyx = 0, replyy = 0;  // the program's answer
    char reply[12] = "";             // and its text
    bool logged = true;              // the opponent's move is on the console and in the record
    bool replylogged = true;         // the answer is in the record
  };

  // ---- session.cc: the console.  The lines of the move log wait until
  // the program thinks, the server has been quiet a moment, or another
  // line goes out (after them, in order): nothing is written on a move's
  // way, not even when the opponent's move comes right behind the echo.
  void movelog(bool programsmove, const char* move);
  void plain(const char* format, ...) BRIDGE_PRINTF(2, 3);
  void sayline(const char* format, ...) BRIDGE_PRINTF(2, 3);
  void notice(const char* format, ...) BRIDGE_PRINTF(2, 3);
  using Printer = void (*)(const char* format, ...);
  void vsay(Printer print, const char* format, va_list args);
  void flushconsole();

  // ---- session.cc: phases, ends, sending, the program's line, keys.
  void setphase(Phase phase);
  void settimer(Timer timer, int64_t ms) { loop_->settimer(timer, ms); }
  void end(int exitcode, Release release = kReleaseAll);
  void stopbysignal(int signal);
  void stopbylinegone();
  // The program did not start game `next`: it plays one game per process.
  void tookonegame(int next);
  // Sends one line to the server and writes it to the log (the password
  // as such, never its text); transmit() only sends.
  void send(const char* line, bool secret = false);
  void transmit(const char* line);
  bool ingame() const;
  bool gameaway() const;
  bool wantsmove() const;
  bool checkline(LineCheck* check, int64_t* line, int32_t* waitms);
  void pollprogram();
  void onprogrammove(int32_t x, int32_t y);
  void logexchange();
  void watch();

  // ---- session_login.cc: the connection, the login, connecting again.
  void connect();
  void onconnected();
  void connectfailed(ConnectResult result, const char* why);
  void onloginanswer(const char* text, MessageEnd how);
  void loginstep(LoginStep step);
  void announcelogin();
  void loggedin();
  void loginfailed(const char* why, int exitcode);
  void lost(const char* why);
  void tryagain(const char* why, bool giveup = false);
  void scheduletry();
  void drainserver();
  static PasswordRead password(void* session, char* out, size_t size);

  // ---- session_match.cc: requests, the start and the end of the game.
  void sendrequest();
  void awaitrequest();
  // "Game 2 of 5.", or "Game 7." with no limit.
  void announcegame();
  void answerrequest(const MatchRequest& request);
  void startgame();
  void nextgame();
  bool filtered(const MatchRequest& request, char* tell, size_t size);
  // The game is over; `told`, when given, says its result in place of the
  // server's final line.
  void endgame(const GameEnd& end, const char* told = nullptr);
  void onmessage(const char* text, MessageEnd how);
  void onerror(const char* words);

  // ---- session_play.cc: moves both ways and the counting stage.
  void takemoves(const ServerMessage& parsed);
  void takemove(const ServerMove& move);
  void relaytoprogram(const ServerMove& move);
  void sendreply();
  void sendxyfailed();
  void countgame();


  // ---- session_resume.cc: an adjourned game's return.
  void awaitopponent();
  static const size_t kStoredNameSize =
      sizeof GameState::whitename + sizeof GameState::blackname + 1;
  void storedname(char* names, size_t size) const;
  void sendload();
  void loadrefused(const char* words);
  void gameback(const ServerMove& last);
  bool takelisting(const ServerMessage& parsed, MessageEnd how);
  void resync();
  void cannotresume(const char* why);
  void inquire(const char* refusal);
  void onstored(const ServerMessage& parsed);
  void onresults(const ServerMessage& parsed, MessageEnd how);

  platform::EventLoop* loop_;
  platform::Env* env_;
  ProgramLink* program_;
  Connection* connection_;
  GameState* game_;
  GameRecord* record_;
  SessionConfig config_;

  Phase phase_ = kPhaseFirstMove;
  int exitcode_ = 0;
  Release release_ = kReleaseAll;

  Login login_;
  int gamenumber_ = 1;         // the game of the run being played (from 1)
  int gamesplayed_ = 0;        // games the server gave a result for
  char played_[512] = "";      // the results of the games over, "W+Resign, B+7.5"
  char said_[2048];            // move log lines not yet on the console
  size_t saidlength_ = 0;
  bool again_ = false;         // the connection is being made again after a loss
  int tries_ = 0;              // tries to connect again so far
  int64_t giveupreconnect_ = 0;  // when the tries end
  bool lost_ = false;          // the connection failed on a send: handled once the event is
  char lostwhy_[256] = "";
  Exchange exchange_;
  bool escapeseen_ = false;    // Escape in play: taken at the program's next move
  bool pinon_ = false;         // "set pin TRUE" sent
  bool doneowed_ = false;      // a mark voided our "done": one "done" after the burst
  bool declined_ = false;      // the opponent declined our request
  bool listing_ = false;       // the answer to "moves" has begun
  int32_t serverlast_ = -1;    // the last move the server's game has, as it showed it
  int64_t awaysince_ = 0;      // when the game went away (our loss, or its adjournment)
  bool ourloss_ = false;       // it went away with our connection
  char refusal_[256] = "";     // the server's words when it refused "load"
  bool infile_ = false;        // the results file is being read
  bool foundresult_ = false;   // a line of it is this game's
  ResultLine result_;          // the last such line
};

#endif  // DRIVER_SESSION_H_
