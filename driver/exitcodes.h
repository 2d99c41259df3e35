// The bridge's process exit codes, and the one place where the outcomes
// of the phases are mapped to them.
#ifndef DRIVER_EXITCODES_H_
#define DRIVER_EXITCODES_H_

#include "driver/relayloop.h"
#include "server/connection.h"
#include "server/login.h"

enum ExitCode {
  kExitNormal = 0,          // the game is over, server closed, Escape, opponent declined
  kExitLinkFailure = -1,    // socket library, or the link library failed
  kExitNoSocket = -2,       // the socket could not be created
  kExitNameNotFound = -3,   // the server name did not resolve
  kExitConnectFailed = -4,  // the connection failed
  kExitLoginRefused = -5,   // the server refused the account or password
  kExitConsoleEnded = -6,   // console input ended while an answer was awaited
  kExitServerSilent = -7,   // the server did not answer during the log-in
  kExitCannotResume = -8,   // the connection or the opponent was lost, and the game cannot resume
  kExitBadSetting = 2,      // a wrong option, config file or setting: nothing was touched
  kExitSignalBase = 128,    // stopped by a signal: 128 + its number
};

// The exit code for a failed connection (not kConnected, nor
// kConnectInterrupted, which ends as a stop signal does).
int exitcodefor(ConnectResult result);

// The exit code for a login that cannot go on (not kLoginGoOn, nor the
// ends by the console or a stop signal).
int exitcodefor(LoginResult result);

// The exit code for the relay loop's end (not kRelayStopped).
int exitcodefor(RelayResult result);

#endif  // DRIVER_EXITCODES_H_
