// The bridge's process exit codes: how a run ended.
#ifndef DRIVER_EXITCODES_H_
#define DRIVER_EXITCODES_H_

enum ExitCode {
  kExitNormal = 0,          // server closed, Escape, opponent declined
  kExitLinkFailure = -1,    // socket library, or the link library failed
  kExitNoSocket = -2,       // the socket could not be created
  kExitNameNotFound = -3,   // the server name did not resolve
  kExitConnectFailed = -4,  // the connection failed
  kExitLoginRefused = -5,   // the server refused the account or password
  kExitConsoleEnded = -6,   // console input ended while an answer was awaited
  kExitServerSilent = -7,   // the server did not answer during the log-in
  kExitSignalBase = 128,    // stopped by a signal: 128 + its number
};

#endif  // DRIVER_EXITCODES_H_
