// A text of the server (or of other users) in a form safe to print on the
// operator's console: control characters as ^X, other bytes as \xNN.
#ifndef DRIVER_SHOWN_H_
#define DRIVER_SHOWN_H_

#include "platform/text.h"

struct Shown {
  explicit Shown(const char* text) { platform::showtext(text, buffer, sizeof buffer); }
  const char* operator*() const { return buffer; }
  char buffer[512];
};

#endif  // DRIVER_SHOWN_H_
