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

int numberfromtext(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  long long number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (number <= 2147483648LL)
      number = number * 10 + (*p - '0');
  }
  if (negative)
    number = -number;
  if (number > 2147483647LL)
    number = 2147483647LL;
  if (number < -2147483648LL)
    number = -2147483648LL;
  return static_cast<int>(number);
}

}  // namespace platform
