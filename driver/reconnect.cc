/*
 * Restores a lost server connection for the relay. reconnect loops over tries until a time limit;
 * before each try it pauses for a time set by reconnectwaitms, cut short at the limit. Each try,
 * through trying, opens the connection, logs in and sets the client mode. Escape or a stop signal
 * during a pause ends the loop, and so does a refused login. Once connected, the socket is made
 * non-blocking and the game's phase decides what is sent: the match request again, a return to
 * waiting, or a load of the adjourned game.
 */
#include "driver/reconnect.h"

#include <chrono>

#include "driver/gamerecord.h"
#include "driver/relayloop.h"
#include "platform/console.h"
#include "platform/text.h"
#include "platform/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one try may wait for the server's greeting and each answer of
// the login: a server that has come back answers at once.
const int kTryWaitMs = 20 * 1000;

// Sleeps `ms`, watching the keyboard for Escape and the stop signals.
ReconnectResult pause(int ms) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // kReconnected here only means the whole pause has passed.
    if (left <= 0)
      return kReconnected;
    platform::WaitSet set;
    set.keyboard = true;
    platform::WaitReady ready;
    // A wake-up other than Escape loops to wait again for the time left.
    if (platform::waitforany(set, static_cast<int>(left), &ready) == platform::kWaitInterrupted)
      return kReconnectStopped;
    if (ready.keyboard && platform::readkey(0) == platform::kKeyEscape)
      return kReconnectEscape;
  }
}

// One try: the connection, the login and the settings.
bool trying(const ServerAccess& access, Socket* sock, char* why, size_t size,
            bool* refused) {
  ConnectResult connected =
      openconnection(access.servername, access.port, sock, why, size, kTryWaitMs);
  // These two cases replace whatever reason openconnection wrote.
  if (connected == kConnectSilent)
    platform::copytext(why, size, "the server did not answer");
  if (connected == kConnectLost)
    platform::copytext(why, size, "the server closed the connection");
  if (connected != kConnected)
    return false;
  LoginResult login = loginserver(*sock, access.account, kTryWaitMs, access.login);
  if (login == kLoginGoOn)
    login = setclientmode(*sock, kTryWaitMs);
  if (login == kLoginGoOn)
    return true;
  *refused = login == kLoginRefused || login == kLoginNoInput;
  platform::copytext(why, size,
                     login == kLoginRefused ? "the server refused the login"
                     : login == kLoginNoInput ? "the server asked for a password, and none is "
                                                "kept"
                                              : "the login did not complete");
  // After a failed login the socket is dropped, so *sock is invalid whenever trying returns false.
  dropconnection(*sock);
  *sock = platform::kInvalidSocket;
  return false;
}

}  // namespace

// Doubles from one second per try, capped at 30: tries 1 to 5 wait 1, 2, 4, 8 and 16 seconds, and
// every later try waits 30.
int reconnectwaitms(int tries) {
  int seconds = 1;
  for (int i = 1; i < tries && seconds < 30; ++i)
    seconds *= 2;
  return (seconds < 30 ? seconds : 30) * 1000;
}

ReconnectResult reconnect(const ServerAccess& access, GameState* game, Socket* sock,
                          int limitms) {
  *sock = platform::kInvalidSocket;
  // With no time allowed, no try is made.
  if (limitms <= 0) {
    platform::printnotice("The bridge does not connect again (--reconnect-limit 0).");
    return kReconnectFailed;
  }
  Clock::time_point giveup = Clock::now() + std::chrono::milliseconds(limitms);
  for (int tries = 1;; ++tries) {
    int waitms = reconnectwaitms(tries);
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveup - Clock::now()).count();
    if (left <= 0) {
      platform::printnotice("No connection to the server within %d seconds: the bridge gives "
                            "up.",
                            (limitms + 999) / 1000);
      return kReconnectFailed;
    }
    // The pause never runs past the limit, so the last try comes at the limit.
    ReconnectResult paused = pause(waitms < left ? waitms : static_cast<int>(left));
    if (paused != kReconnected)
      return paused;
    char why[256] = "";
    bool refused = false;
    if (trying(access, sock, why, sizeof why, &refused))
      break;
    // A stop signal during the try ends the loop before any notice.
    if (platform::stopsignal())
      return kReconnectStopped;
    platform::printnotice("Connecting again, try %d: %s.", tries, why);
    if (refused)
      return kReconnectFailed;
  }
  setnonblocking(*sock);
  platform::printnotice("Connected to the server again.");
  if (game->record) game->record->note("Connected to the server again.");

  switch (game->phase) {
    case kPhaseRequestSent:
      sendmatchrequest(*sock, game);
      break;
    case kPhaseWaitingForRequest:
    // A match that was being accepted counts as not agreed; the bridge waits for the request
    // again.
    case kPhaseAccepting:
      game->phase = kPhaseWaitingForRequest;
      platform::printplain("Waiting match request\n");
      break;
    default:
      // The server adjourned the game when the connection went: it comes
      // back by "load", once both players are there.
      requestload(*sock, game);
      break;
  }
  return kReconnected;
}
