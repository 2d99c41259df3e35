// Logging in to the NNGS server and switching its output to client mode.
#ifndef SERVER_LOGIN_H_
#define SERVER_LOGIN_H_

#include "server/connection.h"

// Outcome of the log-in phase.
enum LoginResult {
  kLoginGoOn,         // logged in, or a reply without any marker: go on
  kLoginRefused,      // the server refused the account or password
  kLoginSilent,       // the server did not answer within the wait
  kLoginInterrupted,  // a signal arrived while waiting
  kLoginNoInput,      // console input ended at the password prompt
  kLoginLost,         // the connection closed or failed; a line has said so
};

// What the caller gives the login beyond the account, and what it learns.
struct LoginDetails {
  const char* password = nullptr;  // given ahead; null: read from the console when asked
  // Where a password read from the console is kept, for a login again in
  // the same run (after a dropped connection); null: not kept.
  char* keep = nullptr;
  size_t keepsize = 0;
  bool quiet = false;              // a login again: none of the first login's texts
  bool askedpassword = false;      // the server asked for a password
  bool guest = false;              // the server took the account as a guest's
};

// Prints "Login NNGS\n", sends the account, answers a password prompt with
// a password read from the console (without echo on a terminal) and prints
// "Login Success!\n" when the reply shows success.  A reply without success
// that shows a refusal ("Invalid password", or the login prompt again in
// the answer to the password) prints one line and gives kLoginRefused; a
// reply that merely lacks a marker gives kLoginGoOn.  Each reply is
// gathered until it shows a marker or the server pauses, so that a marker
// cut in two by TCP is found whole; its first piece is awaited at most
// `waitms` (one notice line, kLoginSilent).  With a password in
// `details`, the server's prompt for it is answered with that one,
// without the console's prompt.  A guest login (the server does not know
// the account) is named as such on standard error, with a warning.
LoginResult loginserver(Socket sock, const char* account, int waitms = kServerReplyWaitMs,
                        LoginDetails* details = nullptr);

// Sends the five client-mode setting lines, each after the reply to the
// line before (up to its prompt line, or until the server pauses).
LoginResult setclientmode(Socket sock, int waitms = kServerReplyWaitMs);

#endif  // SERVER_LOGIN_H_
