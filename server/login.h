// Logging in to the NNGS server and switching its output to client mode.
#ifndef SERVER_LOGIN_H_
#define SERVER_LOGIN_H_

#include "server/connection.h"

// Outcome of the log-in phase.
enum LoginResult {
  kLoginGoOn = 0,       // logged in, or a reply without any marker: go on
  kLoginRefused = -5,   // the server refused the account or password
  kLoginSilent = -7,    // the server did not answer within the wait
  kLoginInterrupted = 1,// a signal arrived while waiting
  kLoginNoInput = 2,    // console input ended at the password prompt
};

// Prints "Login NNGS\n", sends the account, answers a password prompt with
// a password read from the console (without echo on a terminal) and prints
// "Login Success!\n" when the reply shows success.  A reply without success
// that shows a refusal ("Invalid password", or the login prompt again in
// the answer to the password) prints one line and gives kLoginRefused; a
// reply that merely lacks a marker gives kLoginGoOn.  Each reply is awaited
// at most `waitms` (one notice line, kLoginSilent).
LoginResult loginserver(Socket sock, const char* account, int waitms = kServerReplyWaitMs);

// Sends the five client-mode setting lines, each after one reply to the
// line before.
LoginResult setclientmode(Socket sock, int waitms = kServerReplyWaitMs);

#endif  // SERVER_LOGIN_H_
