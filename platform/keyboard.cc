#include "platform/keyboard.h"

namespace platform {

namespace {

// The longest pause between two looks: a key is seen within this time,
// and the look costs next to nothing.
const int kLookIntervalMs = 1;

int takekey(KeyCodeSource* keys) {
  int code = keys->readkeycode();
  if (code == kPrefixCode || code == kExtendedPrefixCode)
    return kExtendedKey + keys->readkeycode();
  return code;
}

}  // namespace

int checkkeyboard(KeyCodeSource* keys, int wait_ms) {
  const long long deadline = keys->nowms() + (wait_ms > 0 ? wait_ms : 0);
  for (;;) {
    if (keys->stopped())
      return -1;
    if (keys->keywaiting())
      return takekey(keys);
    long long left = deadline - keys->nowms();
    if (left <= 0)
      return -1;
    keys->pause(left < kLookIntervalMs ? static_cast<int>(left) : kLookIntervalMs);
  }
}

}  // namespace platform
