// nngs-bridge: lets a Go program on a serial port (the COM-port program)
// play a game on an NNGS server.  The operator answers the console
// prompts; the bridge logs in, sends or answers the match request, and
// relays moves both ways until the game ends.
#include <stdlib.h>
#include <string.h>

#include "driver/dialog.h"
#include "driver/exitcodes.h"
#include "driver/gamerecord.h"
#include "driver/gamestate.h"
#include "driver/matchconfig.h"
#include "driver/options.h"
#include "driver/reconnect.h"
#include "driver/relayloop.h"
#include "driver/settingscheck.h"
#include "link/coordinates.h"
#include "link/linklibrary.h"
#include "platform/console.h"
#include "platform/text.h"
#include "server/connection.h"
#include "server/login.h"

namespace {

// What the run holds open, so that every end releases it in order.
struct Run {
  LinkLibrary link = LinkLibrary();
  bool comopen = false;
  Socket sock = platform::kInvalidSocket;
  GameRecord record;
  char password[256] = "";  // typed at the console, for a login again
};

// Releases everything the run holds: the connection and the socket
// library, then the COM port, then the link library.
void release(Run* run) {
  if (run->sock != platform::kInvalidSocket) {
    closeserver(run->sock);
    run->sock = platform::kInvalidSocket;
  }
  if (run->comopen) {
    run->link.closecom();
    run->comopen = false;
  }
  if (run->link.handle != nullptr)
    releaselinklibrary(&run->link);
  memset(run->password, 0, sizeof run->password);
}

// Ends a run that cannot go on for a reason of our own (the console, a
// stop signal, the server's answers), releasing what is open.
[[noreturn]] void stop(Run* run, int code) {
  release(run);
  run->record.end(code);
  exit(code);
}

[[noreturn]] void stopbysignal(Run* run) {
  int signal = platform::stopsignal();
  platform::printline("\nStopped by %s; the bridge shuts down.",
                      platform::stopsignalname(signal));
  stop(run, kExitSignalBase + signal);
}

// The program's line is gone (the link library has said why): the run
// cannot go on.
[[noreturn]] void stopbylinegone(Run* run) {
  platform::printnotice("The line to the COM-port program is gone; the bridge shuts down.");
  stop(run, kExitLinkFailure);
}

[[noreturn]] void stopbyconsoleend(Run* run) {
  platform::printline("\nThe console input has ended; the bridge stops.");
  stop(run, kExitConsoleEnded);
}

// Ends the run when the console gave no answer.
void requireanswer(Run* run, platform::ConsoleRead read) {
  switch (read) {
    case platform::kConsoleLine:
      return;
    case platform::kConsoleEnd:
      stopbyconsoleend(run);
    case platform::kConsoleInterrupted:
      stopbysignal(run);
  }
}

// What to do after the program failed to answer in time.
const char kProgramSilentAdvice[] =
    "The program did not answer in time.  Check that it runs, on this COM port, set up as the "
    "bridge asked; a program that plays one game per process (GNU Go) must be started anew "
    "for each run.";

// The run from the banner to its end; returns the exit code (or ends the
// process through stop()).
int runbridge(Run& run, Settings& settings) {
  platform::printline("VRD go-communication test");
  if (settings.checked) {
    // Settings given ahead are checked before any question, so that a
    // mistake in them costs no answers.
    if (!startsockets())
      return kExitLinkFailure;
    int checked = checklinklibrary(&run.link);
    if (checked == kExitNormal && settings.server.given)
      checked = checkservername(settings.server.text);
    if (checked != kExitNormal)
      stop(&run, checked);
  }
  requireanswer(&run, askserver(&settings, &run.record));
  const char* servername = settings.server.text;
  int32_t port = platform::numberfromtext(settings.port.text);
  const char* account = settings.account.text;

  GameState game = GameState();
  game.record = &run.record;
  int style = configurematch(&settings, &game);
  if (style == kStyleNoInput)
    stopbyconsoleend(&run);
  if (style == kStyleStopped)
    stopbysignal(&run);

  if (!settings.checked && !startsockets())
    return kExitLinkFailure;

  if (run.link.handle == nullptr) {
    switch (loadlinklibrary(&run.link)) {
      case kLinkLoaded:
        break;
      case kLinkNotLoadable:
      case kLinkEntryMissing:
        return kExitLinkFailure;
    }
  }

  int comport = 0;
  requireanswer(&run, askcomport(settings, &run.record, &comport));
  if (settings.checked) {
    // What the dialog added is checked too, before the program is touched.
    int checked = checkanswers(settings, comport);
    if (checked == kExitNormal && !settings.server.given)
      checked = checkservername(servername);
    if (checked != kExitNormal)
      stop(&run, checked);
  }

  platform::printplain("Initializing com port....");
  if (!run.link.initcom(comport)) {
    platform::printline("initcom error");
    return kExitLinkFailure;
  }
  run.comopen = true;
  platform::printline("OK");
  platform::printplain("\n");

  platform::printline("****** Communication Start with COM PORT Program ******");
  const char* handshakeprompt;
  if (style == kStyleRequest) {
    platform::printline("Please set up the COM PORT program as BLACK");
    handshakeprompt = "After you hit Enter key, please let the program start communication!\n";
  } else {
    platform::printline("Please set up the COM PORT program as WHITE");
    handshakeprompt = "After the program starts communication, please hit Enter key!\n";
  }
  if (settings.ready) {
    platform::printplain("%s", handshakeprompt);
    run.record.note("The program is set up (--ready): no Enter is awaited.");
  } else {
    char handshake[32];
    requireanswer(&run, ask(&run.record, handshakeprompt, handshake, sizeof handshake));
  }

  if (!run.link.newgame(colorcode(game))) {
    if (platform::stopsignal())
      stopbysignal(&run);
    if (linegone(run.link))
      stopbylinegone(&run);
    platform::printline("newgame timeout");
    platform::printnotice("%s", kProgramSilentAdvice);
    stop(&run, kExitLinkFailure);
  }
  platform::printline("Communication with the COM PORT program starts!");

  if (style == kStyleRequest) {
    int32_t x, y;
    PollResult polled = pollmove(run.link, &x, &y);
    platform::endkeyboardcheck();
    switch (polled) {
      case kPollMove:
        break;
      case kPollEscape:
        // The process's end takes the COM port and the link library.
        platform::printplain("game end\n");
        return kExitNormal;
      case kPollStopped:
        stopbysignal(&run);
      case kPollLineGone:
        stopbylinegone(&run);
    }
    run.record.fromprogram(x, y);
    platform::printplain(" x,y = %d %d\n\n", x, y);
    xytomove(x, y, game.firstmove, sizeof game.firstmove);
  }

  run.record.setplace(servername, port);
  ConnectResult connected = connectserver(servername, port, &run.sock);
  if (connected == kConnectInterrupted)
    stopbysignal(&run);
  if (connected == kConnectSilent)
    stop(&run, exitcodefor(connected));
  if (connected != kConnected) {
    // The failed connection has released the socket library itself.
    run.sock = platform::kInvalidSocket;
    return exitcodefor(connected);
  }

  LoginDetails details;
  if (settings.password.given)
    details.password = settings.password.text;
  // A password typed at the console is kept, in memory only, for a login
  // again after a lost connection.
  details.keep = run.password;
  details.keepsize = sizeof run.password;
  LoginResult login = loginserver(run.sock, account, kServerReplyWaitMs, &details);
  recordlogin(details, settings, &run.record);
  if (login == kLoginGoOn)
    login = setclientmode(run.sock);
  switch (login) {
    case kLoginGoOn:
      break;
    case kLoginRefused:
    case kLoginSilent:
    case kLoginLost:
      stop(&run, exitcodefor(login));
    case kLoginNoInput:
      stopbyconsoleend(&run);
    case kLoginInterrupted:
      stopbysignal(&run);
  }

  game.turn = 'B';
  setnonblocking(run.sock);
  if (style == kStyleRequest) {
    sendmatchrequest(run.sock, &game);
  } else {
    platform::printplain("Waiting match request\n");
    game.phase = kPhaseWaitingForRequest;
  }

  // From here on, a lost connection is made again, as the same user.
  if (details.askedpassword && !settings.password.given)
    details.password = run.password;
  details.quiet = true;
  ServerAccess access = {servername, port, account, &details};
  RelayLimits limits;
  limits.adjournedms = settings.adjournedlimit * 1000;
  RelayResult relayed;
  for (;;) {
    relayed = relayloop(run.sock, run.link, &game, limits);
    if (relayed != kRelayLost)
      break;
    dropconnection(run.sock);
    switch (reconnect(access, &game, &run.sock, settings.reconnectlimit * 1000)) {
      case kReconnected:
        continue;
      case kReconnectStopped:
        stopbysignal(&run);
      case kReconnectEscape:
        platform::printnotice("Escape: the bridge shuts down.");
        release(&run);
        return kExitNormal;
      case kReconnectFailed:
        break;
    }
    break;
  }
  switch (relayed) {
    case kRelayEnded:
    case kRelayDeclined:
    case kRelayGameOver:
      release(&run);
      return exitcodefor(relayed);
    case kRelaySendxyFailed:
      platform::printnotice("%s", kProgramSilentAdvice);
      // The connection and the socket library are left to the process's end.
      run.sock = platform::kInvalidSocket;
      release(&run);
      return exitcodefor(relayed);
    case kRelayLost:
    case kRelayCannotResume:
      release(&run);
      return exitcodefor(relayed);
    case kRelayLineGone:
      stopbylinegone(&run);
    case kRelayStopped:
      stopbysignal(&run);
  }
  return kExitNormal;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  int code = kExitNormal;
  if (readoptions(argc, argv, &settings, &code) == kOptionsEnd)
    return code;
  platform::installstophandlers();
  Run run;
  code = startrecord(settings, &run.record);
  if (code != kExitNormal)
    return code;
  recordsettings(settings, &run.record);
  code = runbridge(run, settings);
  run.record.end(code);
  return code;
}
