// One wait for whichever comes first: the server's socket, the link
// library's line, a key at the console, a deadline, or a stop signal.  It
// sleeps in the kernel until then, with no slices: a stop signal that
// comes just before the wait ends it as surely as one during it.  One file
// per platform implements it (wait-posix.cc here).
#ifndef PLATFORM_WAIT_H_
#define PLATFORM_WAIT_H_

#include <stdint.h>

#include "platform/sockets.h"

namespace platform {

// The link library's line as its checkcom gives it: a descriptor on POSIX,
// a HANDLE on Windows.
typedef int64_t LineHandle;
const LineHandle kNoLine = -1;

// What to watch; each is optional.
struct WaitSet {
  Socket server = kInvalidSocket;  // bytes, the end of the stream, or a failure
  bool serverwrite = false;        // also room to send (or a connection decided)
  LineHandle line = kNoLine;       // bytes, or a hang-up
  bool keyboard = false;           // a key
};

// What was ready when the wait returned.
struct WaitReady {
  bool server = false;
  bool serverwritable = false;
  bool line = false;
  bool keyboard = false;  // readkey(0) takes a key without waiting
};

// Sleeps until something in `set` is ready, `timeout_ms` has passed (-1:
// no limit), or a stop signal arrives.  Returns kWaitReady with *ready
// saying what, kWaitTimeout, kWaitInterrupted (stopsignal() says which
// signal), or kWaitFailed (a descriptor that is not open).  Other signals
// do not end the wait.
//
// Watching the keyboard puts a terminal into key mode, where it stays
// until endkeyboardcheck(): a loop of waits sets the mode once.  From a
// pipe only an Escape counts as a key, as for readkey; bytes fed ahead and
// the end of the input are no key and do not end the wait.
WaitResult waitforany(const WaitSet& set, int timeout_ms, WaitReady* ready);

}  // namespace platform

#endif  // PLATFORM_WAIT_H_
