// Logging in to the NNGS server and switching it to client mode.
//
// Rules beyond the plain exchange:
// - An answer is whole at its prompt: a prompt line ("1 1", "1 5") or a
//   prompt for input ("Password: ", "#> ", "Login: "), however TCP cut it,
//   so a marker cut in two ("Pass" + "word:") is found whole.  An answer
//   without any is what came before the server paused.
// - The server asks for the password with "1 1" (client mode), or with
//   "Password:" as the third to eleventh byte of its answer, after the
//   "\r\n" it sends first.
// - A refused login does not pass for a good one: an answer without a
//   success marker that shows the refusal gives kLoginRefused.  The
//   refusal shows as "Invalid password", or as the login prompt again in
//   the answer to the password.  In the first answer a login prompt is no
//   refusal: it may be the unread tail of a long greeting.  An answer that
//   merely lacks a marker goes on.
// - A guest login, which a typo in the account gives as readily as a
//   wanted one, is told apart by the server's own words in its answer to
//   the account, looked for in every part of a long one.
#include "server/login.h"

#include <string.h>

#include "platform/text.h"
#include "server/lines.h"

const char* const kClientModeSettings[5] = {
    "toggle client TRUE", "toggle bell FALSE", "toggle automail FALSE", "set pin FALSE",
    "set gin FALSE",
};

LoginStep Login::begin(const char* account, PasswordSource password, void* context) {
  password_ = password;
  context_ = context;
  stage_ = kAccount;
  if (strlen(account) > static_cast<size_t>(kLineTextMax))
    return kLoginRefused;  // without the account there is no login to wait for
  platform::copytext(line_, sizeof line_, account);
  return kLoginSend;
}

LoginStep Login::onanswer(const char* text, MessageEnd how) {
  if (stage_ == kSettings) {
    // Strictly one answer per line: the next goes out only after the
    // answer to the one before has come.
    if (how == kMessageBlock)
      return kLoginWait;
    return setting(setting_ + 1);
  }
  if (head_[0] == '\0')
    platform::copytext(head_, sizeof head_, text);
  for (const char* line = text; line != nullptr && *line != '\0'; line = nextline(line)) {
    switch (linekind(line)) {
      case kLinePrompt:
        askspassword_ = askspassword_ || (line[2] == '1' && line != text);
        success_ = success_ || (line[2] == '5' && line != text);
        break;
      case kLineInputPrompt: {
        InputPrompt prompt = inputprompt(line, strlen(line));
        success_ = success_ || prompt == kShellPrompt;
        refusal_ = refusal_ || (prompt == kLoginPrompt && stage_ == kPassword);
        break;
      }
      case kLineInvalidPassword:
        refusal_ = true;
        break;
      case kLineGuest:
        guest_ = guest_ || stage_ == kAccount;
        break;
      default:
        break;
    }
  }
  if (memcmp(head_ + 2, "Password:", 9) == 0 && stage_ == kAccount)
    askspassword_ = true;
  if (how == kMessageBlock)
    return kLoginWait;
  return decide();
}

LoginStep Login::decide() {
  bool askspassword = askspassword_ && stage_ == kAccount;
  bool success = success_, refusal = refusal_;
  head_[0] = '\0';
  askspassword_ = success_ = refusal_ = false;
  if (askspassword) {
    askedpassword_ = true;
    stage_ = kPassword;
    // Room for the line feed: a longer password is cut (the reader of the
    // console says so) rather than refused.
    switch (password_(context_, line_, kLineTextMax + 1)) {
      case kPasswordGiven:
        return kLoginSend;
      case kPasswordNoInput:
        return kLoginNoInput;
      case kPasswordStopped:
        return kLoginStopped;
    }
  }
  if (success) {
    succeeded_ = true;
  } else if (refusal) {
    return kLoginRefused;
  } else {
    guest_ = false;  // a guest's welcome counts only with its success
  }
  return setting(0);
}

LoginStep Login::setting(int number) {
  stage_ = kSettings;
  setting_ = number;
  if (number >= 5)
    return kLoginDone;
  platform::copytext(line_, sizeof line_, kClientModeSettings[number]);
  return kLoginSend;
}
