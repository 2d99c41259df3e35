// The link library vrdcom, which owns the serial port and talks to the
// COM-port program.  The bridge loads it by name at run time and calls
// its five entry points, and our own extension when the library has it.
#ifndef LINK_LINKLIBRARY_H_
#define LINK_LINKLIBRARY_H_

#include <stdint.h>

#include "platform/dynlib.h"

extern "C" {
typedef int32_t (*InitcomFunction)(int32_t comport);
typedef int32_t (*ClosecomFunction)(void);
typedef int32_t (*SendxyFunction)(int32_t x, int32_t y);
typedef int32_t (*ReceivexyFunction)(int32_t* x, int32_t* y);
typedef int32_t (*NewgameFunction)(int32_t colorcode);
// The extension (see vrdcom/README.md): handles what the line brought
// without waiting; stores the line's descriptor (a HANDLE on Windows, -1:
// none) and the milliseconds until it must be called again (-1: only when
// the line is ready).  Returns one of the LineState values.
typedef int32_t (*CheckcomFunction)(int64_t* line, int32_t* waitms);
}

enum LineState {
  kLineGone = 0,         // hung up or failed; the library has said why
  kLineAlive = 1,        // no move of the program waits
  kLineMoveWaiting = 2,  // receivexy hands a move out at once
};

struct LinkLibrary {
  platform::LibraryHandle handle;
  InitcomFunction initcom;
  ClosecomFunction closecom;
  SendxyFunction sendxy;
  ReceivexyFunction receivexy;
  NewgameFunction newgame;
  // Optional: null when the library lacks it, as every other library
  // does; the bridge then polls receivexy.
  CheckcomFunction checkcom;
};

enum LinkLoadResult {
  kLinkLoaded,
  kLinkNotLoadable,  // "not able to use DLL." has been printed
  kLinkEntryMissing, // the library has been released again
};

// Loads vrdcom and looks its entry points up in the order initcom,
// closecom, sendxy, receivexy, newgame.  When the library cannot be
// loaded, prints "not able to use DLL." as a line (and the loader's reason
// on standard error).  At the first missing entry point, releases the
// library and prints nothing.  Then looks up checkcom, whose absence is
// no error.
LinkLoadResult loadlinklibrary(LinkLibrary* link);

// Releases the library.
void releaselinklibrary(LinkLibrary* link);

#endif  // LINK_LINKLIBRARY_H_
