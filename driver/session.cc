// The relay's phases, its ends, what it sends, the program's line and the
// keys.  The rest of the machine: session_login.cc (the connection and
// the login, and connecting again), session_match.cc (requests and the
// game's start and end), session_play.cc (moves both ways, counting) and
// session_resume.cc (an adjourned game's return).
#include "driver/session.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "driver/exitcodes.h"
#include "driver/shown.h"
#include "link/coordinates.h"
#include "platform/console.h"
#include "platform/text.h"

namespace {

// The pace of polling receivexy with a link library that cannot say when
// the program's line is ready, when receivexy itself returns at once.
const int kPollPaceMs = 2;

uint32_t bit(Phase phase) { return 1u << phase; }

// The phases each timer may run in: left, it stops.
uint32_t timerphases(int timer) {
  switch (timer) {
    case Session::kTimerAnswer:
      return bit(kPhaseGreeting) | bit(kPhaseLoggingIn);
    case Session::kTimerReconnect:
      return bit(kPhaseReconnectWait);
    case Session::kTimerRequestAgain:
      return bit(kPhaseRequestSent);
    case Session::kTimerLoadAgain:
      return bit(kPhaseAdjourned);
    case Session::kTimerKeepAwake:
    case Session::kTimerGiveUp:
      return bit(kPhaseAdjourned) | bit(kPhaseLoading);
    case Session::kTimerNextGame:
      return bit(kPhaseBetweenGames);
    default:
      return ~0u;  // the connection's and the program's own
  }
}

}  // namespace

Session::Session(platform::EventLoop* loop, ProgramLink* program, Connection* connection,
                 GameState* game, GameRecord* record, const SessionConfig& config)
    : loop_(loop),
      env_(loop->env()),
      program_(program),
      connection_(connection),
      game_(game),
      record_(record),
      config_(config) {
  loop_->sethandler(this);
}

void Session::start() {
  record_->deferwrites(true);
  if (config_.games != 1)
    announcegame();
  if (game_->mycolor[0] == 'B') {
    setphase(kPhaseFirstMove);
    pollprogram();
    return;
  }
  connect();
}

void Session::setphase(Phase phase) {
  phase_ = phase;
  for (int timer = 0; timer < kTimerCount; ++timer) {
    if ((timerphases(timer) & bit(phase)) == 0)
      loop_->cleartimer(timer);
  }
}

void Session::end(int exitcode, Release release) {
  if (phase_ == kPhaseOver)
    return;
  logexchange();
  if (config_.games != 1) {
    // A run of several games: what they gave, and where their records are.
    char records[GameRecord::kPathSize + 64] = "none";
    if (record_->firstsgfpath()[0] != '\0')
      snprintf(records, sizeof records, "%s%s", record_->firstsgfpath(),
               gamesplayed_ + (game_->started ? 1 : 0) > 1
                   ? " and the files named after it (-2, -3 ...)"
                   : "");
    notice("Games played: %d (%s); their records: %s.", gamesplayed_,
           played_[0] != '\0' ? played_ : "no result", records);
  }
  flushconsole();
  exitcode_ = exitcode;
  release_ = release;
  setphase(kPhaseOver);
  for (int timer = 0; timer < kTimerCount; ++timer)
    loop_->cleartimer(timer);
  record_->deferwrites(false);
  // The terminal stayed in key mode through the loop: back to lines.
  env_->endkeyboardcheck();
  loop_->stop();
}

void Session::stopbysignal(int signal) {
  if (!again_ && (phase_ == kPhaseConnecting || phase_ == kPhaseGreeting))
    plain("\n");  // the open "Initializing SOCKET..." line
  sayline("\nStopped by %s; the bridge shuts down.", platform::stopsignalname(signal));
  end(kExitSignalBase + signal);
}

void Session::stopbylinegone() {
  if (gamesplayed_ > 0 && !game_->started && phase_ == kPhaseBetweenGames) {
    // Its game over, the program went with its line.
    tookonegame(gamenumber_ + 1);
    return;
  }
  notice("The line to the COM-port program is gone; the bridge shuts down.");
  end(kExitLinkFailure);
}

void Session::tookonegame(int next) {
  notice("The program took only one game: it did not start game %d. A program "
         "that plays one game per process, as GNU Go in GMP mode does, must be "
         "started anew for each game.",
         next);
  end(kExitLinkFailure);
}

void Session::send(const char* line, bool secret) {
  record_->toserver(secret ? "(the password; not recorded)" : line);
  transmit(line);
}

void Session::transmit(const char* line) {
  char why[256];
  switch (connection_->sendline(line, why, sizeof why)) {
    case kSent:
      break;
    case kSendTooLong:
      notice("A line of %zu characters is too long for the server (at most %d); "
             "it was not sent.",
             strlen(line), kLineTextMax);
      break;
    case kSendLost:
      // Taken up once the event at hand is handled.
      if (!lost_)
        platform::copytext(lostwhy_, sizeof lostwhy_, why);
      lost_ = true;
      break;
  }
}

bool Session::ingame() const {
  return phase_ == kPhaseOpponentToMove || phase_ == kPhaseProgramToMove ||
         phase_ == kPhaseCounting;
}

bool Session::gameaway() const {
  switch (phase_) {
    case kPhaseAdjourned:
    case kPhaseLoading:
    case kPhaseResyncing:
      return true;
    case kPhaseConnecting:
    case kPhaseGreeting:
    case kPhaseLoggingIn:
    case kPhaseReconnectWait:
      return again_ && game_->started;
    default:
      return false;
  }
}

// ---- The console.

// How long the move log's lines wait for a quiet moment, at most.
const int kConsoleHoldMs = 10;

void Session::movelog(bool programsmove, const char* move) {
  int length = snprintf(said_ + saidlength_, sizeof said_ - saidlength_,
                        "Program %s NNGS: %s  Time for Black: %d  Time for White: %d\n",
                        programsmove ? "--->" : "<---", *Shown(move), game_->blacktime,
                        game_->whitetime);
  if (length < 0 || saidlength_ + static_cast<size_t>(length) >= sizeof said_) {
    // No room: what waits goes out, and this line with it.
    said_[saidlength_] = '\0';
    flushconsole();
    movelog(programsmove, move);
    return;
  }
  saidlength_ += static_cast<size_t>(length);
  if (!loop_->timerset(kTimerConsole))
    settimer(kTimerConsole, kConsoleHoldMs);
}

void Session::flushconsole() {
  loop_->cleartimer(kTimerConsole);
  if (saidlength_ == 0)
    return;
  platform::printplain("%s", said_);
  saidlength_ = 0;
}

// The three ways to the console differ only in how the platform shows the
// text; each first lets the queued move-log lines out, so that the order
// on the console is the order of events.
void Session::vsay(Printer print, const char* format, va_list args) {
  flushconsole();
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  print("%s", text);
}

void Session::plain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsay(platform::printplain, format, args);
  va_end(args);
}

void Session::sayline(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsay(platform::printline, format, args);
  va_end(args);
}

void Session::notice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsay(platform::printnotice, format, args);
  va_end(args);
}

// ---- The program's line.

bool Session::wantsmove() const {
  return phase_ == kPhaseFirstMove || phase_ == kPhaseProgramToMove ||
         (gameaway() && exchange_.state == Exchange::kWithProgram);
}

// How the program's line stands; false, with the session stopped, when it
// is gone.
bool Session::checkline(LineCheck* check, int64_t* line, int32_t* waitms) {
  int64_t handle;
  int32_t wait;
  *check = program_->checkline(&handle, &wait);
  if (line)
    *line = handle;
  if (waitms)
    *waitms = wait;
  if (*check == kLineGone) {
    stopbylinegone();
    return false;
  }
  return true;
}

void Session::pollprogram() {
  if (phase_ == kPhaseOver)
    return;
  LineCheck check;
  if (!checkline(&check, nullptr, nullptr))
    return;
  if (!wantsmove() || check == kLineAlive)
    return;
  int64_t asked = env_->nowms();
  int32_t x, y;
  if (program_->receivexy(&x, &y)) {
    onprogrammove(x, y);
    return;
  }
  // A library that returns at once is paced, so that polling does not
  // spin a core; one that waits for its line sets the pace itself.
  if (check == kLinePolled)
    settimer(kTimerProgram, env_->nowms() - asked < 1 ? kPollPaceMs : 0);
}

void Session::onprogrammove(int32_t x, int32_t y) {
  // A key that waits beside the move wins, as it always did: the loop's
  // last look at the keyboard (its keys go first) tells, or one now.
  if (!loop_->keyboardlooked() && env_->readkey() == platform::kKeyEscape) {
    if (phase_ == kPhaseFirstMove) {
      // The process's end takes the COM port and the link library.
      plain("game end\n");
      end(kExitNormal, kReleaseNothing);
      return;
    }
    end(kExitNormal);
    return;
  }
  exchange_.replyx = x;
  exchange_.replyy = y;
  xytomove(x, y, exchange_.reply, sizeof exchange_.reply);
  switch (phase_) {
    case kPhaseFirstMove:
      record_->fromprogram(x, y);
      plain(" x,y = %d %d\n\n", x, y);
      platform::copytext(game_->firstmove, sizeof game_->firstmove, exchange_.reply);
      exchange_.state = Exchange::kHeld;
      if (connection_->isopen())
        sendrequest();  // the run's next game
      else
        connect();
      return;
    case kPhaseProgramToMove:
      sendreply();
      return;
    default:
      // The game is away: the answer goes once it is back (resync).
      exchange_.state = Exchange::kHeld;
      exchange_.replylogged = false;
      record_->note("The program's move %s waits for the game's return.", exchange_.reply);
      return;
  }
}

void Session::logexchange() {
  loop_->cleartimer(kTimerExchangeLog);
  if (!exchange_.logged) {
    exchange_.logged = true;
    if (game_->moves.known(exchange_.number))
      movelog(false, game_->moves.at(exchange_.number).text);
    record_->update(game_->moves);
    record_->toprogram(exchange_.x, exchange_.y);
  }
  if (!exchange_.replylogged && exchange_.state != Exchange::kHeld) {
    exchange_.replylogged = true;
    record_->fromprogram(exchange_.replyx, exchange_.replyy);
    record_->toserver(exchange_.reply);
  }
}

// ---- Keys and signals.

void Session::onkey() {
  if (env_->readkey() != platform::kKeyEscape)
    return;  // any other key is taken and dropped
  switch (phase_) {
    case kPhaseFirstMove:
      if (gamenumber_ > 1)
        break;  // between games: as anywhere else
      plain("game end\n");
      end(kExitNormal, kReleaseNothing);
      return;
    case kPhaseProgramToMove:
      end(kExitNormal);
      return;
    case kPhaseOpponentToMove:
      // Kept for the program's next move, as it always was, and said at once.
      logexchange();
      if (!escapeseen_)
        notice("Escape: the bridge stops once the program is next to move; the "
               "server will then adjourn the game.");
      escapeseen_ = true;
      return;
    default:
      break;
  }
  logexchange();
  notice("Escape: the bridge shuts down.");
  end(kExitNormal);
}

void Session::onstop(int signal) { stopbysignal(signal); }

// ---- Before the loop sleeps.

void Session::watch() {
  bool open = connection_->isopen();
  loop_->watchserver(open ? connection_->socket() : platform::kInvalidSocket,
                     open && connection_->wantswrite());
  // In the first login the console is the password's: its keys are not
  // taken.
  bool firstlogin = !again_ && (phase_ == kPhaseConnecting || phase_ == kPhaseGreeting ||
                                phase_ == kPhaseLoggingIn);
  loop_->watchkeyboard(!firstlogin);
}

void Session::beforesleep() {
  // The program thinks: the move it got goes on the console and into the
  // record now, after the lines before it.
  if (phase_ == kPhaseProgramToMove) {
    logexchange();
    flushconsole();
  }
  LineCheck check;
  int64_t line;
  int32_t waitms;
  if (!checkline(&check, &line, &waitms))
    return;
  loop_->watchline(line);
  if (check == kLineMoveWaiting && wantsmove()) {
    settimer(kTimerProgram, 0);
  } else if (check != kLinePolled) {
    if (waitms >= 0)
      settimer(kTimerProgram, waitms);
    else
      loop_->cleartimer(kTimerProgram);
  }
  // The record is written once the program's move is not on its way.
  if (exchange_.state != Exchange::kToServer)
    record_->flush();
  watch();
}

void Session::ontimer(int timer) {
  switch (timer) {
    case kTimerHold:
      connection_->reader().release();
      drainserver();
      break;
    case kTimerAnswer:
      if (again_) {
        tryagain("the server did not answer");
      } else {
        if (phase_ == kPhaseGreeting)
          plain("\n");  // the open "Initializing SOCKET..." line
        loginfailed(nullptr, kExitServerSilent);
      }
      break;
    case kTimerReconnect:
      connect();
      break;
    case kTimerRequestAgain:
      sendrequest();
      break;
    case kTimerLoadAgain:
      sendload();
      break;
    case kTimerKeepAwake:
      send("");
      settimer(kTimerKeepAwake, kKeepAwakeMs);
      break;
    case kTimerGiveUp: {
      char why[160];
      char length[32];
      snprintf(why, sizeof why, "%s did not come back within %s.", game_->opponent,
               lengthof(config_.adjournedlimitms, length, sizeof length));
      cannotresume(why);
      break;
    }
    case kTimerExchangeLog:
      logexchange();
      break;
    case kTimerProgram:
      pollprogram();
      break;
    case kTimerNextGame:
      nextgame();
      break;
    case kTimerConsole:
      flushconsole();
      break;
  }
  if (lost_)
    lost(lostwhy_);
}

void Session::online() { pollprogram(); }
