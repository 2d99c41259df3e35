#include "link/linklibrary.h"

#include <stdio.h>

#include "platform/console.h"

template <typename Function>
static bool lookup(const LinkLibrary& link, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(platform::findentrypoint(link.handle, name));
  return *function != nullptr;
}

LinkLoadResult loadlinklibrary(LinkLibrary* link) {
  *link = LinkLibrary();
  char reason[512];
  link->handle = platform::openlibrary("vrdcom", reason, sizeof reason);
  if (link->handle == nullptr) {
    platform::printline("not able to use DLL.");
    fprintf(stderr, "vrdcom: %s\n", reason);
    return kLinkNotLoadable;
  }
  if (!lookup(*link, "initcom", &link->initcom) ||
      !lookup(*link, "closecom", &link->closecom) ||
      !lookup(*link, "sendxy", &link->sendxy) ||
      !lookup(*link, "receivexy", &link->receivexy) ||
      !lookup(*link, "newgame", &link->newgame)) {
    releaselinklibrary(link);
    return kLinkEntryMissing;
  }
  lookup(*link, "checkcom", &link->checkcom);  // optional
  return kLinkLoaded;
}

void releaselinklibrary(LinkLibrary* link) {
  platform::closelibrary(link->handle);
  *link = LinkLibrary();
}
