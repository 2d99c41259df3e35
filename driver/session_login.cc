// The relay's connection to the server: making it (with the greeting,
// the login and the client-mode settings, all read by the one reader and
// waited for in the one loop), and making it again after it was lost.
#include <string.h>

#include "driver/exitcodes.h"
#include "driver/session.h"
#include "driver/settingscheck.h"
#include "platform/console.h"
#include "platform/text.h"

int reconnectwaitms(int tries) {
  int seconds = 1;
  for (int i = 1; i < tries && seconds < 30; ++i)
    seconds *= 2;
  return (seconds < 30 ? seconds : 30) * 1000;
}

void Session::connect() {
  if (!again_) {
    env_->endkeyboardcheck();  // the console's lines are the login's now
    // Visible before the name look-up, which may take a while.
    plain("Initializing SOCKET...");
  }
  setphase(kPhaseConnecting);
  char why[256];
  ConnectResult result = connection_->connect(config_.servername, config_.port, why, sizeof why);
  if (result != kConnectPending)
    connectfailed(result, why);
}

void Session::connectfailed(ConnectResult result, const char* why) {
  if (again_) {
    tryagain(why);
    return;
  }
  // The run ends as it always did when it could not reach the server:
  // the COM port and the link library are left to the process's end.
  switch (result) {
    case kConnectNoSocket:
      flushconsole();
      platform::printerrorreason("can't open socket\n", why);
      end(kExitNoSocket, kReleaseNothing);
      return;
    case kConnectNameNotFound:
      reportnamenotfound(config_.servername, why);
      end(kExitNameNotFound, kReleaseNothing);
      return;
    default: {
      // On one line: where it tried to connect, and why that failed.
      char where[320];
      snprintf(where, sizeof where, "fail to connect to server socket: %.250s port %d",
               config_.servername, config_.port);
      flushconsole();
      platform::printerrorreason(where, why);
      if (config_.port >= 1 && config_.port <= 65535)
        notice("(Is the server running there, and is %d its port?)",
               config_.port);
      end(kExitConnectFailed, kReleaseNothing);
      return;
    }
  }
}

void Session::onconnected() {
  char why[256];
  ConnectResult result = connection_->finishconnect(why, sizeof why);
  if (result != kConnected) {
    connectfailed(result, why);
    return;
  }
  setphase(kPhaseGreeting);
  connection_->reader().inputprompts(true);
  settimer(kTimerAnswer, again_ ? kTryAnswerMs : kServerAnswerMs);
}

void Session::onloginanswer(const char* text, MessageEnd how) {
  if (phase_ == kPhaseGreeting) {
    // The greeting, up to its login prompt: what it left over would hide
    // the answer to our account line.
    if (how == kMessageBlock)
      return;
    if (!again_) {
      plain("OK\n");
      plain("Login NNGS\n");
    }
    setphase(kPhaseLoggingIn);
    loginstep(login_.begin(config_.account, &Session::password, this));
    return;
  }
  bool settings = login_.insettings();
  LoginStep step = login_.onanswer(text, how);
  if (!settings && login_.insettings())
    announcelogin();
  loginstep(step);
}

void Session::announcelogin() {
  if (login_.guest())
    record_->note("The server took the account as a guest's.");
  if (again_)
    return;
  if (login_.succeeded())
    plain("Login Success!\n");
  if (login_.guest())
    notice("Logged in as a guest: the server has no account named \"%s\", so the "
           "game will be unrated.  If you meant a registered account, check "
           "its name.",
           config_.account);
}

PasswordRead Session::password(void* context, char* out, size_t size) {
  Session* s = static_cast<Session*>(context);
  if (s->config_.password != nullptr) {
    platform::copytext(out, size, s->config_.password);
    s->record_->note("The server asked for the password; the one from %s was sent.",
                     s->config_.passwordsource);
    return kPasswordGiven;
  }
  if (s->config_.kept != nullptr && s->config_.kept[0] != '\0' && s->again_) {
    platform::copytext(out, size, s->config_.kept);
    return kPasswordGiven;
  }
  if (s->again_)
    return kPasswordNoInput;  // nobody is asked while the game waits
  const char prompt[] = "Please input your password.\n";
  s->plain("%s", prompt);
  s->record_->prompt(prompt);
  switch (platform::readsecretline(out, size)) {
    case platform::kConsoleLine:
      s->record_->secretanswer();
      // Kept, in memory only, for a login again after a lost connection.
      if (s->config_.kept != nullptr)
        platform::copytext(s->config_.kept, s->config_.keptsize, out);
      return kPasswordGiven;
    case platform::kConsoleEnd:
      return kPasswordNoInput;
    case platform::kConsoleInterrupted:
      break;
  }
  return kPasswordStopped;
}

void Session::loginstep(LoginStep step) {
  switch (step) {
    case kLoginSend:
      // What came before belongs to the answer to the line before.
      connection_->reader().discard();
      send(login_.line(), login_.secret());
      settimer(kTimerAnswer, again_ ? kTryAnswerMs : kServerAnswerMs);
      return;
    case kLoginWait:
      return;
    case kLoginDone:
      loggedin();
      return;
    case kLoginRefused:
      loginfailed("the server refused the login", kExitLoginRefused);
      return;
    case kLoginNoInput:
      loginfailed("the server asked for a password, and none is kept", kExitConsoleEnded);
      return;
    case kLoginStopped:
      stopbysignal(env_->stopsignal());
      return;
  }
}

void Session::loginfailed(const char* why, int exitcode) {
  if (again_) {
    // A refusal does not change by trying again.
    tryagain(why, exitcode == kExitLoginRefused || exitcode == kExitConsoleEnded);
    return;
  }
  switch (exitcode) {
    case kExitLoginRefused:
      sayline("The server refused the login: wrong account name or password.");
      break;
    case kExitConsoleEnded:
      sayline("\nThe console input has ended; the bridge stops.");
      break;
    case kExitServerSilent:
      sayline("The server did not answer within %d seconds.", kServerAnswerMs / 1000);
      break;
  }
  end(exitcode);
}

void Session::loggedin() {
  connection_->reader().inputprompts(false);
  loop_->cleartimer(kTimerAnswer);
  if (again_) {
    again_ = false;
    tries_ = 0;
    notice("Connected to the server again.");
    record_->note("Connected to the server again.");
    if (game_->started) {
      // The server adjourned the game when the connection went: it comes
      // back by "load", once both players are there.
      sendload();
      return;
    }
  }
  if (game_->mycolor[0] == 'B')
    sendrequest();
  else
    awaitrequest();
}

void Session::lost(const char* why) {
  lost_ = false;
  connection_->drop();
  loop_->cleartimer(kTimerHold);
  if (phase_ == kPhaseOver || phase_ == kPhaseReconnectWait)
    return;
  if (again_) {
    tryagain(phase_ == kPhaseGreeting ? "the server closed the connection"
                                      : "the login did not complete");
    return;
  }
  if (phase_ == kPhaseConnecting || phase_ == kPhaseGreeting) {
    plain("\n");  // the open "Initializing SOCKET..." line
    sayline("The server closed the connection before its login prompt.");
    end(kExitConnectFailed, kReleaseNothing);
    return;
  }
  if (phase_ == kPhaseLoggingIn) {
    sayline("The connection to the server was lost during the login.");
    end(kExitConnectFailed);
    return;
  }
  logexchange();
  sayline("The connection to the server was lost.");
  record_->note("The connection to the server was lost: %s.", why);
  if (config_.reconnectlimitms <= 0) {
    notice("The bridge does not connect again (--reconnect-limit 0).");
    end(kExitCannotResume);
    return;
  }
  // Made again as the same user, with waits of 1, 2, 4 ... seconds.
  if (game_->started && !gameaway()) {
    awaysince_ = env_->nowms();
    ourloss_ = true;
  }
  again_ = true;
  tries_ = 0;
  giveupreconnect_ = env_->nowms() + config_.reconnectlimitms;
  scheduletry();
}

void Session::tryagain(const char* why, bool giveup) {
  connection_->drop();
  loop_->cleartimer(kTimerHold);
  notice("Connecting again, try %d: %s.", tries_, why);
  if (giveup) {
    end(kExitCannotResume);
    return;
  }
  scheduletry();
}

void Session::scheduletry() {
  ++tries_;
  int64_t left = giveupreconnect_ - env_->nowms();
  if (left <= 0) {
    notice("No connection to the server within %d seconds: the bridge gives up.",
           (config_.reconnectlimitms + 999) / 1000);
    end(kExitCannotResume);
    return;
  }
  setphase(kPhaseReconnectWait);
  int64_t wait = reconnectwaitms(tries_);
  settimer(kTimerReconnect, wait < left ? wait : left);
}

void Session::onserver(bool readable, bool writable) {
  char why[256] = "";
  if (connection_->connecting()) {
    onconnected();
    return;
  }
  if (writable && connection_->flush(why, sizeof why) == kIoLost) {
    lost(why);
    return;
  }
  if (!readable)
    return;
  IoResult got = connection_->receive(why, sizeof why);
  if (got == kIoClosed || got == kIoLost) {
    // What came before the end is acted on first; a line that the end
    // cut is no line.
    connection_->reader().end();
    drainserver();
    if (phase_ != kPhaseOver)
      lost(got == kIoClosed ? "the server closed it" : why);
    return;
  }
  drainserver();
  // Lines without a prompt are held that long after the last piece.
  if (got == kIoDone && phase_ != kPhaseOver && connection_->reader().holdinglines())
    settimer(kTimerHold, kMessageHoldMs);
}

void Session::drainserver() {
  char message[ServerReader::kBlockSize + 1];
  MessageEnd how;
  doneowed_ = false;
  bool login = phase_ == kPhaseGreeting || phase_ == kPhaseLoggingIn;
  while (phase_ != kPhaseOver && connection_->isopen() &&
         connection_->reader().next(message, sizeof message, &how)) {
    if (phase_ == kPhaseGreeting || phase_ == kPhaseLoggingIn)
      onloginanswer(message, how);
    else
      onmessage(message, how);
  }
  if (!connection_->reader().holdinglines())
    loop_->cleartimer(kTimerHold);
  if (phase_ != kPhaseOver && !login) {
    // What the messages of the burst left owed is done once, after all
    // of them: a mark and the server's call for "done" come together, and
    // one "done" answers both.
    if (declined_) {
      end(kExitNormal);
      return;
    }
    if (doneowed_ && phase_ == kPhaseCounting)
      send("done");
  }
  if (lost_)
    lost(lostwhy_);
}
