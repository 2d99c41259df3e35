// Conversion between the COM-port program's board coordinates (x, y) and
// the server's move text ("D4", "Pass").  x is the column, 1 to 19, and y
// is 20 minus the server's row number; (0, 0) is a pass.
#ifndef LINK_COORDINATES_H_
#define LINK_COORDINATES_H_

#include <stddef.h>
#include <stdint.h>

// 1 to 19 for the column letters A to T without I; 0 for anything else.
int32_t lettertox(char letter);

// The column letter for 1 to 19; 'U' for any other value.
char xtoletter(int32_t x);

// "Pass" gives (0, 0); any other text is read as a letter and a row
// number.  No range check is made.  A text with no number after its letter
// reads as row 0, which gives y = 20 and which moveerrors counts.
void movetoxy(const char* move, int32_t* x, int32_t* y);

// Writes the move text for (x, y) into `buffer` of `size` bytes.  A text
// longer than the buffer (x or y far outside the board) is cut to fit; a
// cut text is never a valid move.
void xytomove(int32_t x, int32_t y, char* buffer, size_t size);

// Whether `move` is exactly "Pass" or a point on the board as the server
// writes it: a column letter A to T without I, then a row number 1 to 19
// without sign, blank or leading zero, and nothing after it.
bool isboardmove(const char* move);

// How many checks the move text fails, for texts other than "Pass": one
// for a bad column letter, one more for a row number outside 1 to 19.
// The caller tells each ("Move Error!").
int moveerrors(const char* move);

#endif  // LINK_COORDINATES_H_
