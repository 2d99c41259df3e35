// Console output, the same on every platform.
#include "platform/console.h"

#include <stdarg.h>
#include <stdio.h>

namespace platform {

void printplain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

void printline(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  fflush(stdout);
}

void printnotice(const char* format, ...) {
  fflush(stdout);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stderr);
}

void printerrorreason(const char* message, const char* reason) {
  fflush(stdout);
  fprintf(stderr, "%s: %s\n", message, reason);
  fflush(stderr);
}

void printerror(const char* message) {
  // Whatever standard output still holds comes first, so that the two
  // streams read in order on a shared console.
  fflush(stdout);
  perror(message);
}

}  // namespace platform
