#include "link/coordinates.h"

#include <stdio.h>
#include <string.h>

#include "platform/console.h"

static const char kColumns[] = "ABCDEFGHJKLMNOPQRST";

int32_t lettertox(char letter) {
  if (letter == '\0')
    return 0;
  const char* found = strchr(kColumns, letter);
  return found ? static_cast<int32_t>(found - kColumns) + 1 : 0;
}

char xtoletter(int32_t x) {
  return (x >= 1 && x <= 19) ? kColumns[x - 1] : 'U';
}

static int32_t clamptoint32(long long value) {
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Reads a move text as "%c%d": the first character, whatever it is, then
// after any white space an optionally signed decimal number.  A missing
// number reads as row 0.
static void readmove(const char* move, char* letter, long long* row) {
  *letter = move[0];
  *row = 0;
  if (move[0] == '\0')
    return;
  const char* p = move + 1;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < 10000000000LL)  // enough to saturate any 32-bit row
      value = value * 10 + (*p - '0');
  }
  *row = negative ? -value : value;
}

static bool ispass(const char* move) { return strcmp(move, "Pass") == 0; }

void movetoxy(const char* move, int32_t* x, int32_t* y) {
  if (ispass(move)) {
    *x = 0;
    *y = 0;
    return;
  }
  char letter;
  long long row;
  readmove(move, &letter, &row);
  *x = lettertox(letter);
  *y = clamptoint32(20 - static_cast<long long>(clamptoint32(row)));
}

void xytomove(int32_t x, int32_t y, char* buffer, size_t size) {
  if (size == 0)
    return;
  if (x == 0 && y == 0)
    snprintf(buffer, size, "Pass");
  else
    snprintf(buffer, size, "%c%lld", xtoletter(x), 20 - static_cast<long long>(y));
}

void checkmove(const char* move) {
  char letter;
  long long row;
  readmove(move, &letter, &row);
  if (letter < 'A' || letter > 'T' || letter == 'I')
    platform::printplain("Move Error!\n");
  if (row <= 0 || row >= 20)
    platform::printplain("Move Error!\n");
}
