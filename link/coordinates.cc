/*
 * Converts between the program's (x, y) and the server's move texts through the 19 column letters
 * without I, with y equal to 20 minus the row. isboardmove checks a text's exact form, and
 * moveerrors counts bad columns and rows.
 */
#include "link/coordinates.h"

#include <stdio.h>
#include <string.h>

#include "platform/text.h"

static const char kColumns[] = "ABCDEFGHJKLMNOPQRST";

int32_t lettertox(char letter) {
  // strchr would find the terminator for '\0' and give 20, so that case is refused first.
  if (letter == '\0')
    return 0;
  const char* found = strchr(kColumns, letter);
  return found ? static_cast<int32_t>(found - kColumns) + 1 : 0;
}

char xtoletter(int32_t x) {
  return (x >= 1 && x <= 19) ? kColumns[x - 1] : 'U';
}

// Reads a move text as "%c%d": the first character, whatever it is, then
// after any white space an optionally signed decimal number.  A missing
// number reads as row 0.
static void readmove(const char* move, char* letter, int32_t* row) {
  *letter = move[0];
  *row = move[0] == '\0' ? 0 : platform::numberfromtext(move + 1);
}

static bool ispass(const char* move) { return strcmp(move, "Pass") == 0; }

void movetoxy(const char* move, int32_t* x, int32_t* y) {
  if (ispass(move)) {
    *x = 0;
    *y = 0;
    return;
  }
  char letter;
  int32_t row;
  readmove(move, &letter, &row);
  *x = lettertox(letter);
  // The subtraction is done in 64 bits and clamped, since a row of INT32_MIN would give 2^31 + 20,
  // past INT32_MAX. "D4" gives x 4 and y 16.
  long long y64 = 20 - static_cast<long long>(row);
  *y = y64 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(y64);
}

void xytomove(int32_t x, int32_t y, char* buffer, size_t size) {
  if (size == 0)
    return;
  // (0, 0) is a pass. Otherwise y = 16 gives row 4, and an x off the board gives 'U'.
  if (x == 0 && y == 0)
    snprintf(buffer, size, "Pass");
  else
    snprintf(buffer, size, "%c%lld", xtoletter(x), 20 - static_cast<long long>(y));
}

bool isboardmove(const char* move) {
  if (ispass(move))
    return true;
  if (lettertox(move[0]) == 0 || move[1] < '1' || move[1] > '9')
    return false;
  // At most two digits are read, and the first may not be zero. "D05" and "D100" fail here, and
  // "D20" fails the bound.
  int row = move[1] - '0';
  if (move[2] != '\0') {
    if (move[2] < '0' || move[2] > '9' || move[3] != '\0')
      return false;
    row = row * 10 + (move[2] - '0');
  }
  return row <= 19;
}

int moveerrors(const char* move) {
  char letter;
  int32_t row;
  readmove(move, &letter, &row);
  int errors = 0;
  if (letter < 'A' || letter > 'T' || letter == 'I')
    ++errors;
  if (row <= 0 || row >= 20)
    ++errors;
  return errors;
}
