// nngs-bridge: lets a Go program on a serial port (the COM-port program)
// play a game on an NNGS server.  The operator answers the console
// prompts; the bridge logs in, sends or answers the match request, and
// relays moves both ways until the game ends.
#include <stdlib.h>
#include <string.h>

#include "driver/exitcodes.h"
#include "driver/gamestate.h"
#include "driver/matchconfig.h"
#include "driver/relayloop.h"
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
}

// Ends a run that cannot go on for a reason of our own (the console, a
// stop signal, the server's answers), releasing what is open.
[[noreturn]] void stop(Run* run, int code) {
  release(run);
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

// Reads an answer, or ends the run when the console gives none.
void readanswer(Run* run, char* buffer, size_t size) {
  switch (platform::readconsoleline(buffer, size)) {
    case platform::kConsoleLine:
      return;
    case platform::kConsoleEnd:
      stopbyconsoleend(run);
    case platform::kConsoleInterrupted:
      stopbysignal(run);
  }
}

}  // namespace

int main() {
  platform::installstophandlers();
  Run run;

  platform::printline("VRD go-communication test");
  platform::printplain("****** NNGS Server Configuration ******\n");
  char servername[256];
  platform::printplain("Please input NNGS Server Name ---");
  readanswer(&run, servername, sizeof servername);
  char porttext[8];
  platform::printplain("Please input NNGS Port Number(Default:9696) ---");
  readanswer(&run, porttext, sizeof porttext);
  if (porttext[0] == '\0')
    platform::copytext(porttext, sizeof porttext, "9696");
  int32_t port = platform::numberfromtext(porttext);
  char account[32];
  platform::printplain("Please input your account of NNGS.\n");
  readanswer(&run, account, sizeof account);

  GameState game = GameState();
  char matchrequest[kMatchRequestSize] = "";
  int style = configurematch(matchrequest, &game);
  if (style == kStyleNoInput)
    stopbyconsoleend(&run);
  if (style == kStyleStopped)
    stopbysignal(&run);

  if (!startsockets())
    return kExitLinkFailure;

  switch (loadlinklibrary(&run.link)) {
    case kLinkLoaded:
      break;
    case kLinkNotLoadable:
    case kLinkEntryMissing:
      return kExitLinkFailure;
  }

  platform::printline("****** COM PORT Configuration ******");
  platform::printplain("Please input the number of COM PORT: ");
  int comport = 0;
  switch (platform::readconsoleinteger(&comport)) {
    case platform::kConsoleLine:
      break;
    case platform::kConsoleEnd:
      stopbyconsoleend(&run);
    case platform::kConsoleInterrupted:
      stopbysignal(&run);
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
  if (style == kStyleRequest) {
    platform::printline("Please set up the COM PORT program as BLACK");
    platform::printline("After you hit Enter key, please let the program start communication!");
  } else {
    platform::printline("Please set up the COM PORT program as WHITE");
    platform::printline("After the program starts communication, please hit Enter key!");
  }
  char handshake[32];
  readanswer(&run, handshake, sizeof handshake);

  if (!run.link.newgame(colorcode(game))) {
    if (platform::stopsignal())
      stopbysignal(&run);
    if (linegone(run.link))
      stopbylinegone(&run);
    platform::printline("newgame timeout");
    stop(&run, kExitLinkFailure);
  }
  platform::printline("Communication with the COM PORT program starts!");

  if (style == kStyleRequest) {
    int32_t x, y;
    switch (pollmove(run.link, &x, &y)) {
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
    platform::printplain(" x,y = %d %d\n\n", x, y);
    xytomove(x, y, game.firstmove, sizeof game.firstmove);
  }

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

  LoginResult login = loginserver(run.sock, account);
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
    platform::printplain("Sending match request\n");
    sendline(run.sock, matchrequest);
    game.phase = kPhaseRequestSent;
  } else {
    platform::printplain("Waiting match request\n");
    game.phase = kPhaseWaitingForRequest;
  }

  RelayResult relayed = relayloop(run.sock, run.link, &game);
  switch (relayed) {
    case kRelayEnded:
    case kRelayDeclined:
    case kRelayGameOver:
      release(&run);
      return exitcodefor(relayed);
    case kRelaySendxyFailed:
      // The connection and the socket library are left to the process's end.
      run.sock = platform::kInvalidSocket;
      release(&run);
      return exitcodefor(relayed);
    case kRelayLineGone:
      stopbylinegone(&run);
    case kRelayStopped:
      stopbysignal(&run);
  }
  return kExitNormal;
}
