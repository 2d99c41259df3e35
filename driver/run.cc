#include "driver/run.h"

#include <string.h>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/sockets.h"

Run::Run() : link(LinkLibrary()), connection(platform::defaultenv()) {}

Run::~Run() {
  if (!left_)
    release(kReleaseAll);
  // The password never outlives the run.
  memset(password, 0, sizeof password);
}

bool Run::startsockets() {
  sockets_ = platform::startsocketlibrary();
  if (!sockets_)
    platform::printerror("WSAStartup error \n");
  return sockets_;
}

void Run::release(Release how) {
  left_ = true;
  if (how == kReleaseNothing)
    return;
  if (how == kReleaseAll) {
    // A connection that the server has reset is shut down already: no
    // fault.
    if (connection.isopen() && !connection.close())
      platform::printerror("fail to shutdwon\n");
    if (sockets_)
      platform::cleanupsocketlibrary();
    sockets_ = false;
  }
  if (comopen)
    link.closecom();
  comopen = false;
  if (link.handle != nullptr)
    releaselinklibrary(&link);
}
