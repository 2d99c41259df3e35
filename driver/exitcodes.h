// The bridge's process exit codes.
#ifndef DRIVER_EXITCODES_H_
#define DRIVER_EXITCODES_H_

enum ExitCode {
  kExitNormal = 0,          // the game is over, Escape, the opponent declined
  kExitLinkFailure = -1,    // the socket library, the link library or the program failed
  kExitNoSocket = -2,       // the socket could not be created
  kExitNameNotFound = -3,   // the server name did not resolve
  kExitConnectFailed = -4,  // the connection failed, or was lost before the game
  kExitLoginRefused = -5,   // the server refused the account or password
  kExitConsoleEnded = -6,   // console input ended while an answer was awaited
  kExitServerSilent = -7,   // the server did not answer during the log-in
  kExitCannotResume = -8,   // the connection or the opponent was lost, and the game cannot resume
  kExitBadSetting = 2,      // a wrong option, config file or setting: nothing was touched
  kExitSignalBase = 128,    // stopped by a signal: 128 + its number
};

#endif  // DRIVER_EXITCODES_H_
