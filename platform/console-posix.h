// What the POSIX wait (wait-posix.cc) needs of the console's own state:
// the stop signals, and where the next key stands.  Only for platform/.
#ifndef PLATFORM_CONSOLE_POSIX_H_
#define PLATFORM_CONSOLE_POSIX_H_

#include <signal.h>

namespace platform {

// What a wait watches for the stop signals: readable once one has come
// (and for good); -1 before installstophandlers.
int stopsignalfd();

enum KeySource {
  kKeyWaiting,     // a key is in the input buffer: readkey(0) takes it
  kKeyMayCome,     // standard input may bring one: watch it
  kKeyCannotCome,  // the input has ended, or holds answers fed ahead
};

// For a wait that watches the keyboard: puts a terminal into key mode
// (once; it stays so until endkeyboardcheck) and tells where the next key
// stands.
KeySource preparekeywait();

// Standard input has shown ready: takes what it holds into the input
// buffer, without waiting.
void takeinput();

}  // namespace platform

#endif  // PLATFORM_CONSOLE_POSIX_H_
