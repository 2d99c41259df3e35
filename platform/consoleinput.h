// The console's line input, the same on every platform: one buffer of
// what standard input has delivered, shared by the line reader and the
// keyboard check so that a key typed ahead is neither lost nor read twice.
// Each platform's console file fills it (console-posix.cc,
// console-win32.cc); only the platform layer includes this header.
#ifndef PLATFORM_CONSOLEINPUT_H_
#define PLATFORM_CONSOLEINPUT_H_

#include <stddef.h>

#include "platform/console.h"

namespace platform {

struct InputBuffer {
  char bytes[4096];
  size_t start = 0;  // first unread byte
  size_t end = 0;    // one past the last byte read
  bool ended = false;

  bool empty() const { return start == end; }
};

enum FillResult { kFilled, kNothing, kEnded, kStopped };

// Reads what is waiting on standard input into the buffer, waiting at
// most `wait_ms` (-1: no limit).  Implemented per platform.
FillResult fillinput(InputBuffer* input, int wait_ms);

// Makes room at the end of the buffer by moving the unread bytes to the
// front; false when it is full of unread input.
bool makeroom(InputBuffer* input);

// readconsoleline and readconsoleinteger over the buffer, filling it with
// fillinput(-1) as needed.
ConsoleRead readbufferedline(InputBuffer* input, char* buffer, size_t size);
ConsoleRead readbufferedinteger(InputBuffer* input, int* value);

}  // namespace platform

#endif  // PLATFORM_CONSOLEINPUT_H_
