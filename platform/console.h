// The operator's console: output that is visible at once, and (in
// console-posix.cc) line input and the keyboard check.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <stddef.h>

#if defined(__GNUC__)
#define BRIDGE_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define BRIDGE_PRINTF(a, b)
#endif

namespace platform {

// Prints exactly the formatted text on standard output and flushes it, so
// that it is visible at once even when standard output is a pipe.
void printplain(const char* format, ...) BRIDGE_PRINTF(1, 2);

// Prints the formatted text and one line end, and flushes.
void printline(const char* format, ...) BRIDGE_PRINTF(1, 2);

// The error printer: the message, ": ", the description of the current
// error number and a line feed, on standard error (perror).
void printerror(const char* message);

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
