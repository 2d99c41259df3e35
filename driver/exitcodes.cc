/*
 * Maps each outcome of the connection, the log-in and the relay to the exit code the run ends
 * with; any outcome whose case does not return falls through to kExitNormal.
 */
#include "driver/exitcodes.h"

int exitcodefor(ConnectResult result) {
  switch (result) {
    case kConnectNoSocket:
      return kExitNoSocket;
    case kConnectNameNotFound:
      return kExitNameNotFound;
    case kConnectFailed:
    case kConnectLost:
      return kExitConnectFailed;
    case kConnectSilent:
      return kExitServerSilent;
    // A connection made or interrupted is no failure here and ends normally.
    case kConnected:
    case kConnectInterrupted:
      break;
  }
  return kExitNormal;
}

int exitcodefor(LoginResult result) {
  switch (result) {
    case kLoginRefused:
      return kExitLoginRefused;
    case kLoginSilent:
      return kExitServerSilent;
    case kLoginNoInput:
      return kExitConsoleEnded;
    case kLoginLost:
      return kExitConnectFailed;
    case kLoginGoOn:
    case kLoginInterrupted:
      break;
  }
  return kExitNormal;
}

int exitcodefor(RelayResult result) {
  switch (result) {
    case kRelaySendxyFailed:
    case kRelayLineGone:
      return kExitLinkFailure;
    // A loss during the relay gives kExitCannotResume, while a loss before the game gives
    // kExitConnectFailed.
    case kRelayLost:
    case kRelayCannotResume:
      return kExitCannotResume;
    case kRelayEnded:
    case kRelayDeclined:
    case kRelayGameOver:
    case kRelayStopped:
      break;
  }
  return kExitNormal;
}
