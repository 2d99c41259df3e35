// Win32 implementation of the wait: a bounded poll.
//
// Windows has no one call that waits for a Winsock 1.1 socket, a COM
// port's bytes and the console keyboard together, and no stop signal that
// interrupts a wait.  So the wait looks at each in turn and sleeps at most
// kSliceMs in between (in select() when the server is watched, so that
// its bytes end the sleep at once): a stop event, a key or the program's
// bytes are seen within a slice.
#include "platform/wait.h"

#include <windows.h>
#include <winsock.h>

#include "platform/console-win32.h"
#include "platform/console.h"

namespace platform {

namespace {

// The longest sleep between two looks.
const int kSliceMs = 10;

// Whether the COM port has bytes waiting, or is gone (a handle that is no
// longer a port, or one with a line error, counts as ready: the caller's
// read then finds out).
bool lineready(LineHandle line) {
  DWORD errors = 0;
  COMSTAT status;
  if (!ClearCommError(reinterpret_cast<HANDLE>(static_cast<intptr_t>(line)), &errors, &status))
    return true;
  return status.cbInQue > 0;
}

}  // namespace

WaitResult waitforany(const WaitSet& set, int timeout_ms, WaitReady* ready) {
  *ready = WaitReady();
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (stopsignal())
      return kWaitInterrupted;
    ready->keyboard = set.keyboard && keywaiting();
    ready->line = set.line != kNoLine && lineready(set.line);
    bool others = ready->keyboard || ready->line;

    int slice = kSliceMs;
    if (timeout_ms >= 0) {
      ULONGLONG elapsed = GetTickCount64() - start;
      int left = elapsed >= static_cast<ULONGLONG>(timeout_ms)
                     ? 0
                     : timeout_ms - static_cast<int>(elapsed);
      if (left < slice)
        slice = left;
    }
    if (others)
      slice = 0;  // only a look at the server, no sleep

    if (set.server != kInvalidSocket) {
      // A connection that fails is told in `failed`, one that is made in
      // `writable`.
      SOCKET s = static_cast<SOCKET>(set.server);
      fd_set readable, writable, failed;
      FD_ZERO(&readable);
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &readable);
      FD_SET(s, &failed);
      if (set.serverwrite)
        FD_SET(s, &writable);
      timeval limit = {slice / 1000, (slice % 1000) * 1000};
      int rc = select(0, &readable, &writable, &failed, &limit);
      if (rc == SOCKET_ERROR)
        return kWaitFailed;
      ready->server = FD_ISSET(s, &readable) || (!set.serverwrite && FD_ISSET(s, &failed));
      ready->serverwritable = set.serverwrite && (FD_ISSET(s, &writable) || FD_ISSET(s, &failed));
    } else if (slice > 0) {
      Sleep(static_cast<DWORD>(slice));
    }
    if (ready->server || ready->serverwritable || others)
      return kWaitReady;
    if (timeout_ms >= 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(timeout_ms))
      return stopsignal() ? kWaitInterrupted : kWaitTimeout;
  }
}

}  // namespace platform
