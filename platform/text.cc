/*
 * Implements the text helpers: copytext and showtext write at most `size` bytes and always
 * terminate, and numberfromtext reads a signed decimal into a long long before clamping it to int.
 */
#include "platform/text.h"

#include <stdio.h>
#include <string.h>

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
    // Digits stop adding once the value passes 2147483648, so the long long cannot overflow, while
    // "-2147483648" still comes out exact.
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

const char* showtext(const char* text, char* out, size_t size) {
  if (size == 0)
    return out;
  size_t length = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    char shown[5];
    if (*p < 0x20 || *p == 0x7F)
      snprintf(shown, sizeof shown, "^%c", *p == 0x7F ? '?' : *p + '@');
    else if (*p > 0x7F)
      snprintf(shown, sizeof shown, "\\x%02X", *p);
    else
      snprintf(shown, sizeof shown, "%c", *p);
    size_t n = strlen(shown);
    // The whole shown form fits or the copy stops, leaving room for the terminator: with size 6,
    // "ab^[" uses 4 bytes and the next ^[ would need 6.
    if (length + n >= size)
      break;
    memcpy(out + length, shown, n);
    length += n;
  }
  out[length] = '\0';
  return out;
}

}  // namespace platform
