/*
 * Loads the vrdcom library and fills a LinkLibrary with its entry points, each cast to the
 * matching function-pointer type. Five entry points are required, and the library is released
 * again if one is missing; checkcom is optional.
 */
#include "link/linklibrary.h"

#include "platform/text.h"

// Stores the looked-up address even when it is null, so a missing entry leaves that member null;
// the return value says whether it was found.
template <typename Function>
static bool lookup(const LinkLibrary& link, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(platform::findentrypoint(link.handle, name));
  return *function != nullptr;
}

LinkLoadResult loadlinklibrary(LinkLibrary* link, char* reason, size_t size) {
  *link = LinkLibrary();
  link->handle = platform::openlibrary("vrdcom", reason, size);
  if (link->handle == nullptr)
    return kLinkNotLoadable;
  // The || chain stops at the first missing entry, so entries after it are not looked up.
  if (!lookup(*link, "initcom", &link->initcom) ||
      !lookup(*link, "closecom", &link->closecom) ||
      !lookup(*link, "sendxy", &link->sendxy) ||
      !lookup(*link, "receivexy", &link->receivexy) ||
      !lookup(*link, "newgame", &link->newgame)) {
    releaselinklibrary(link);
    return kLinkEntryMissing;
  }
  // The result is ignored: when checkcom is absent it stays null, and callers treat that as "poll
  // receivexy".
  lookup(*link, "checkcom", &link->checkcom);  // optional
  return kLinkLoaded;
}

void releaselinklibrary(LinkLibrary* link) {
  // The reset after closing leaves `handle` and every entry null, which is what the tests check
  // after a release.
  platform::closelibrary(link->handle);
  *link = LinkLibrary();
}
