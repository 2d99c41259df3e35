// Small text helpers that every layer uses: a bounded copy into a fixed
// buffer, and the one reading of a decimal number.
#ifndef PLATFORM_TEXT_H_
#define PLATFORM_TEXT_H_

#include <stddef.h>

namespace platform {

// Copies `text` into `destination` of `size` bytes, cutting it to fit;
// the result is always terminated.
void copytext(char* destination, size_t size, const char* text);

// A decimal number as it is typed or written in a text (the port, the
// COM port, a move's row): white space first, one optional sign, then the
// digits up to the first other character; 0 without digits.  Beyond 32
// bits it saturates.
int numberfromtext(const char* text);

// Copies `text` into `out` of `size` bytes in a form that is safe to put
// on a terminal: control characters as ^X (^? for DEL), bytes above 0x7F
// as \xNN.  Cut to fit; always terminated.  Returns `out`.
const char* showtext(const char* text, char* out, size_t size);

}  // namespace platform

#endif  // PLATFORM_TEXT_H_
