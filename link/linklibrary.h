// The link library vrdcom, which owns the serial port and talks to the
// COM-port program.  The bridge loads it by name at run time and calls its
// five entry points, and our own extension checkcom when the library has
// it.  Their C interface is declared once, in vrdcom/vrdcom.h; this side
// takes the types of its entry points from there.
#ifndef LINK_LINKLIBRARY_H_
#define LINK_LINKLIBRARY_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/dynlib.h"
#include "vrdcom/vrdcom.h"

typedef decltype(&initcom) InitcomFunction;
typedef decltype(&closecom) ClosecomFunction;
typedef decltype(&sendxy) SendxyFunction;
typedef decltype(&receivexy) ReceivexyFunction;
typedef decltype(&newgame) NewgameFunction;
typedef decltype(&checkcom) CheckcomFunction;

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
  kLinkNotLoadable,   // the loader's reason is given
  kLinkEntryMissing,  // the library has been released again
};

// Loads vrdcom and looks its entry points up in the order initcom,
// closecom, sendxy, receivexy, newgame; at the first one missing, releases
// the library again.  Then looks up checkcom, whose absence is no error.
// When the library cannot be loaded, the loader's reason is in `reason`.
LinkLoadResult loadlinklibrary(LinkLibrary* link, char* reason, size_t size);

// Releases the library.
void releaselinklibrary(LinkLibrary* link);

#endif  // LINK_LINKLIBRARY_H_
