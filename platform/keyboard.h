// The keyboard check over a source of key codes, as a console keyboard
// gives them (_kbhit and _getch on Windows).  The source is an interface
// so that tests can feed it keys: a console under Wine never reports one.
#ifndef PLATFORM_KEYBOARD_H_
#define PLATFORM_KEYBOARD_H_

namespace platform {

class KeyCodeSource {
 public:
  virtual ~KeyCodeSource() = default;
  // Whether a key code can be read at once.
  virtual bool keywaiting() = 0;
  // The next key code; called only when keywaiting() said so, or right
  // after a prefix code, whose second code follows at once.
  virtual int readkeycode() = 0;
  // Whether a stop signal has arrived; the check then gives up at once.
  virtual bool stopped() = 0;
  // Sleeps about `ms` milliseconds between two looks at the keyboard.
  virtual void pause(int ms) = 0;
  // Milliseconds on a clock that never goes back.
  virtual long long nowms() = 0;
};

// Function and arrow keys arrive as two codes: a prefix (0 or 0xE0) and
// the key's scan code.  The check gives them as kExtendedKey plus the scan
// code, so that the scan code is never taken for a key of its own.
const int kPrefixCode = 0;
const int kExtendedPrefixCode = 0xE0;
const int kExtendedKey = 0x100;

// The code of one waiting key, or -1 when none comes within `wait_ms`
// milliseconds or a stop signal arrives.  Looks at least once, so that
// a wait of 0 still takes a waiting key.
int checkkeyboard(KeyCodeSource* keys, int wait_ms);

}  // namespace platform

#endif  // PLATFORM_KEYBOARD_H_
