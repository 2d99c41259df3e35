// Logging in to the NNGS server and switching its output to client mode,
// as a machine of steps: it says which line to send, and takes the
// server's answer to it when the caller has it whole.  It waits for
// nothing and prints nothing; the caller does both.
//
// The exchange: the account line; when the server asks for it, the
// password, which comes from the caller through a callback; then the five
// client-mode setting lines, each after the answer to the one before.
#ifndef SERVER_LOGIN_H_
#define SERVER_LOGIN_H_

#include <stddef.h>

#include "server/lines.h"
#include "server/reader.h"

// The password, when the server asks for it: given ahead, kept from the
// first login, or read from the console.
enum PasswordRead {
  kPasswordGiven,
  kPasswordNoInput,  // the console input has ended
  kPasswordStopped,  // a stop signal arrived
};
typedef PasswordRead (*PasswordSource)(void* context, char* password, size_t size);

enum LoginStep {
  kLoginSend,     // send line() (one line, without its line end), then pass on the answer
  kLoginWait,     // the answer goes on: pass on the next text
  kLoginDone,     // logged in, and the server is in client mode
  kLoginRefused,  // the server refused the account or password
  kLoginNoInput,  // the console input ended at the password prompt
  kLoginStopped,  // a stop signal arrived at the password prompt
};

// The five setting lines: client mode on; bell, automail, and the
// notices of players' arrivals and of games off.
extern const char* const kClientModeSettings[5];

class Login {
 public:
  // Starts with the account line.  `password` is asked only when the
  // server wants one.
  LoginStep begin(const char* account, PasswordSource password, void* context);

  // The server's answer to the line sent, or a part of it, as the reader
  // handed it on: whole at a prompt, a block of a longer answer, or what
  // came before the server paused.
  LoginStep onanswer(const char* text, MessageEnd how);

  // The line to send at kLoginSend.
  const char* line() const { return line_; }
  // Whether that line is the password, which is never recorded.
  bool secret() const { return stage_ == kPassword; }
  // Whether the login is done and the settings are on their way.
  bool insettings() const { return stage_ == kSettings; }

  // What the login learned.
  bool askedpassword() const { return askedpassword_; }
  bool succeeded() const { return succeeded_; }  // the server showed its success
  bool guest() const { return guest_; }           // it took the account as a guest's

 private:
  enum Stage { kAccount, kPassword, kSettings };

  // The answer to the account or the password is whole: the next step.
  LoginStep decide();
  LoginStep setting(int number);

  Stage stage_ = kAccount;
  int setting_ = 0;
  PasswordSource password_ = nullptr;
  void* context_ = nullptr;
  char line_[kLineTextMax + 2] = "";  // at most kLineTextMax characters, terminated
  // What the answer so far showed.
  char head_[12] = "";  // its first 11 bytes
  bool askspassword_ = false;
  bool success_ = false;
  bool refusal_ = false;
  bool askedpassword_ = false;
  bool succeeded_ = false;
  bool guest_ = false;
};

#endif  // SERVER_LOGIN_H_
