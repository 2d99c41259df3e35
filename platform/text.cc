#include "platform/text.h"

#include <stdio.h>

namespace platform {

void copytext(char* destination, size_t size, const char* text) {
  if (size > 0)
    snprintf(destination, size, "%s", text);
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
