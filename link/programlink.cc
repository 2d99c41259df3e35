/*
 * Turns checkcom's answer into a LineCheck; when the library lacks checkcom, it falls back to
 * kLinePolled.
 */
#include "link/programlink.h"

LineCheck LibraryLink::checkline(int64_t* line, int32_t* waitms) {
  *line = -1;
  *waitms = -1;
  if (library_.checkcom == nullptr)
    return kLinePolled;
  switch (library_.checkcom(line, waitms)) {
    case kCheckcomGone:
      return kLineGone;
    case kCheckcomMoveWaiting:
      return kLineMoveWaiting;
    default:
      return kLineAlive;
  }
}
