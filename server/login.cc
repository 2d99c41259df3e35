// Logging in to the NNGS server and switching it to client mode.
//
// Rules beyond the plain exchange:
// - Every reply is gathered from as many pieces as TCP cut it into, until
//   it shows what it must end with or the server pauses, so that a marker
//   cut in two ("Pass" + "word:") is found whole.  Its first piece is
//   awaited at most `waitms`; a silent server gives one notice line and
//   kLoginSilent, a stop signal kLoginInterrupted.
// - A refused login does not pass for a good one: a reply without a
//   success marker that shows the refusal gives one notice line and
//   kLoginRefused.  The refusal shows as "Invalid password" anywhere, or
//   as the login prompt again in the answer to the password.  In the
//   first reply a login prompt is not taken as a refusal: it may be the
//   unread tail of a long greeting.  A reply that merely lacks a marker
//   goes on.
// - A guest login, which a typo in the account gives as readily as a
//   wanted one, is told apart by the server's own words in its answer to
//   the account, looked for in each piece as it comes (a long welcome
//   may not fit the reply buffer whole).
// - The password is read into the line buffer with room for its line
//   feed, so a longer one is cut by the console reader (which says so)
//   rather than refused by sendline; an account name too long for one
//   line is not sent at all.
#include "server/login.h"

#include <string.h>

#include "platform/console.h"
#include "platform/text.h"

namespace {

const char* const kSettingLines[] = {
    "toggle client TRUE\n", "toggle bell FALSE\n", "toggle automail FALSE\n",
    "set pin FALSE\n",      "set gin FALSE\n",
};

// The server asks for the password: "\n1 1" anywhere (client mode), or
// "Password:" as the third to eleventh byte, after the "\r\n" it sends
// first.  The first two bytes are not looked at, so the comparison is
// over raw bytes.
bool asksforpassword(const ServerReply& reply) {
  return strstr(reply.text, "\n1 1") != nullptr || memcmp(reply.head + 2, "Password:", 9) == 0;
}

// The prompt after a good login: "#>" or, in client mode, "\n1 5".
bool showssuccess(const ServerReply& reply) {
  return strstr(reply.text, "#>") != nullptr || strstr(reply.text, "\n1 5") != nullptr;
}

bool showsrefusal(const ServerReply& reply, bool passwordsent) {
  return strstr(reply.text, "Invalid password") != nullptr ||
         (passwordsent && strstr(reply.text, "Login:") != nullptr);
}

// How the server welcomes a name it has no account for.
bool showsguest(const ServerReply& reply) {
  return strstr(reply.text, "This is a guest account.") != nullptr ||
         strstr(reply.text, "is not a registered name.") != nullptr;
}

// The answer to the account line is whole once it asks for the password
// or shows how the login went; the answer to the password, once it shows
// how the login went.  `seenguest` (a bool) notes a guest's welcome.
bool accountanswered(const ServerReply& reply, void* seenguest) {
  if (showsguest(reply))
    *static_cast<bool*>(seenguest) = true;
  return asksforpassword(reply) || showssuccess(reply) || showsrefusal(reply, false);
}

bool passwordanswered(const ServerReply& reply, void*) {
  return showssuccess(reply) || showsrefusal(reply, true);
}

// The answer to a setting line ends with its prompt line.
bool settinganswered(const ServerReply& reply, void*) {
  return strstr(reply.text, "1 5\n") != nullptr || strstr(reply.text, "1 5\r\n") != nullptr;
}

LoginResult refused() {
  platform::printline("The server refused the login: wrong account name or password.");
  return kLoginRefused;
}

// Reads one answer into `reply`.  A connection that closes or fails is
// lost, unless what came before shows that the login was refused.
LoginResult readreply(Socket sock, ServerReply* reply, ReplyComplete complete, int waitms,
                      void* context = nullptr) {
  switch (gatherreply(sock, reply, complete, context, waitms)) {
    case kGathered:
      return kLoginGoOn;
    case kGatherClosed:
      if (showsrefusal(*reply, true))
        return refused();
      platform::printline("The connection to the server was lost during the login.");
      return kLoginLost;
    case kGatherInterrupted:
      return kLoginInterrupted;
    case kGatherSilent:
      reportsilentserver(waitms);
      return kLoginSilent;
  }
  return kLoginGoOn;
}

}  // namespace

LoginResult loginserver(Socket sock, const char* account, int waitms, LoginDetails* details) {
  char line[kLineBufferSize];
  ServerReply reply;
  LoginDetails none;
  if (details == nullptr)
    details = &none;
  bool guest = false;

  if (!details->quiet)
    platform::printplain("Login NNGS\n");
  if (strlen(account) > static_cast<size_t>(kLineTextMax)) {
    // Without the account there is no login to wait for; sendline
    // refuses the text with its notice.
    sendline(sock, account);
    return kLoginRefused;
  }
  sendline(sock, account);
  LoginResult result = readreply(sock, &reply, accountanswered, waitms, &guest);
  if (result != kLoginGoOn)
    return result;

  bool passwordsent = false;
  if (asksforpassword(reply)) {
    details->askedpassword = true;
    if (details->password != nullptr) {
      // Given ahead, or kept from the first login.
      platform::copytext(line, sizeof line - 1, details->password);
    } else {
      platform::printplain("Please input your password.\n");
      // Room for the line feed: a longer password is cut, with a notice.
      platform::ConsoleRead read = platform::readsecretline(line, sizeof line - 1);
      if (read == platform::kConsoleInterrupted)
        return kLoginInterrupted;
      if (read == platform::kConsoleEnd)
        return kLoginNoInput;
      if (details->keep != nullptr)
        platform::copytext(details->keep, details->keepsize, line);
    }
    sendline(sock, line);
    passwordsent = true;
    result = readreply(sock, &reply, passwordanswered, waitms);
    if (result != kLoginGoOn)
      return result;
  }

  if (showssuccess(reply)) {
    if (!details->quiet)
      platform::printplain("Login Success!\n");
    details->guest = guest;
    if (guest && !details->quiet) {
      platform::printnotice(
          "Logged in as a guest: the server has no account named \"%s\", so the game will be "
          "unrated.  If you meant a registered account, check its name.",
          account);
    }
    return kLoginGoOn;
  }
  if (showsrefusal(reply, passwordsent))
    return refused();
  return kLoginGoOn;
}

LoginResult setclientmode(Socket sock, int waitms) {
  ServerReply reply;
  // Strictly one reply per line: the next line goes out only after the
  // answer to the one before has come.
  for (const char* setting : kSettingLines) {
    sendtext(sock, setting);
    LoginResult result = readreply(sock, &reply, settinganswered, waitms);
    if (result != kLoginGoOn)
      return result;
  }
  return kLoginGoOn;
}
