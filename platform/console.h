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

// A notice of the bridge's own, beside the fixed texts of standard
// output: the formatted text and one line end on standard error, after
// whatever standard output still holds.
void printnotice(const char* format, ...) BRIDGE_PRINTF(1, 2);

// The error printer's form with a reason of our own in place of the
// error number's: the message, ": ", `reason` and a line feed.
void printerrorreason(const char* message, const char* reason);

// The error printer: the message, ": ", the description of the current
// error number and a line feed, on standard error (perror).
void printerror(const char* message);

// ---- Input (console-posix.cc) ----
//
// Line input and the keyboard check share one input buffer, so that a key
// typed ahead is neither lost nor read twice.

enum ConsoleRead {
  kConsoleLine,         // a line was read
  kConsoleEnd,          // the console input has ended
  kConsoleInterrupted,  // a stop signal arrived (see stopsignal)
};

// Reads one line into `buffer` of `size` bytes: the line end is dropped
// and nothing else is trimmed.  A line longer than size - 1 characters is
// cut to that length, the rest of it read and dropped, and a notice says
// so on standard output.  A last line without line end counts as a line.
ConsoleRead readconsoleline(char* buffer, size_t size);

// The same, but on a terminal the typed characters are not shown (for
// the password); the line end the operator typed is echoed.
ConsoleRead readsecretline(char* buffer, size_t size);

// Reads a decimal integer: white space and empty lines before it are
// skipped, an optional sign and digits are read, and the rest of that line
// is read and dropped.  Without digits the value is 0.
ConsoleRead readconsoleinteger(int* value);

// The keyboard check: the code of one waiting key, or -1 when none comes
// within `wait_ms` milliseconds.  On a terminal the key is read without
// echo.  From a pipe or a file the next waiting byte counts only when it
// is an Escape: other bytes are answers fed ahead and stay for the line
// reader.  The end of the input is no key: the check then only waits.  A
// stop signal also gives -1 at once.
const int kKeyEscape = 27;
int readkey(int wait_ms);

// Puts the terminal back into its usual line mode after readkey; line
// input does this by itself.
void endkeyboardcheck();

// ---- Stop signals ----
//
// The signals that end a console program (Ctrl-C's SIGINT, SIGTERM,
// SIGHUP when the terminal goes, Ctrl-\'s SIGQUIT) do not end the process
// at once: they make every wait of the console and the sockets return,
// and the bridge shuts down in order.  A second signal ends the process at
// once, with the terminal's settings restored.  The terminal's settings
// are also restored at every normal exit.  SIGPIPE is ignored: output to
// a console reader that has gone is dropped, and the game goes on.
void installstophandlers();

// The number of the first stop signal received, or 0.
int stopsignal();

// How the operator knows the stop signal `signal`: "Ctrl-C (SIGINT)".
const char* stopsignalname(int signal);

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
