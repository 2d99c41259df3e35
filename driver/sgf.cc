/*
 * Formats a game record as SGF text in a caller's buffer. sgfroot writes the root node and leaves
 * out facts it was not given, and sgfmove turns one server move into a move node. sgfroot builds
 * its text through Text, which cuts and terminates it.
 */
#include "driver/sgf.h"

#include <stdio.h>
#include <string.h>

#include "link/coordinates.h"
#include "platform/text.h"

namespace {

// Appends to a bounded text; keeps it terminated whatever the room.
struct Text {
  char* out;
  size_t size;
  size_t length;

  // Copies while a byte is left for the terminator, and terminates after each call; size must be
  // at least 1.
  void add(const char* text) {
    for (; *text != '\0' && length + 1 < size; ++text)
      out[length++] = *text;
    out[length] = '\0';
  }
  // A property with a text value: "]" and "\" inside it are escaped.
  void property(const char* name, const char* value) {
    add(name);
    add("[");
    for (; *value != '\0'; ++value) {
      char one[3] = {*value, '\0', '\0'};
      if (*value == ']' || *value == '\\') {
        one[0] = '\\';
        one[1] = *value;
      }
      add(one);
    }
    add("]");
  }
  void number(const char* name, long value) {
    char text[24];
    snprintf(text, sizeof text, "%ld", value);
    property(name, text);
  }
};

}  // namespace

size_t sgfroot(const SgfRoot& root, char* out, size_t size) {
  if (size == 0)
    return 0;
  Text t = {out, size, 0};
  out[0] = '\0';
  t.add("(;FF[4]GM[1]CA[UTF-8]");
  if (root.application[0] != '\0')
    t.property("AP", root.application);
  t.number("SZ", root.size);
  if (root.date[0] != '\0')
    t.property("DT", root.date);
  if (root.place[0] != '\0')
    t.property("PC", root.place);
  t.add("\n");
  t.property("PB", root.blackname);
  t.property("PW", root.whitename);
  if (root.komi[0] != '\0')
    t.property("KM", root.komi);
  // -1 marks an unknown clock and leaves TM out, while 0 is written.
  if (root.mainseconds >= 0)
    t.number("TM", root.mainseconds);
  if (root.byoyomiminutes > 0) {
    char overtime[48];
    snprintf(overtime, sizeof overtime, "byo-yomi %d minutes", root.byoyomiminutes);
    t.property("OT", overtime);
  }
  if (root.result[0] != '\0')
    t.property("RE", root.result);
  char comment[256];
  // Any colour but 'B' is told as White.
  const char* program = root.programcolour == 'B' ? root.blackname : root.whitename;
  int length = snprintf(comment, sizeof comment, "The COM-port program played %s (%s).",
                        root.programcolour == 'B' ? "Black" : "White", program);
  // The result words are added only when the first sentence fit, so the offset stays inside the
  // buffer.
  if (root.resultwords[0] != '\0' && length > 0 && length < static_cast<int>(sizeof comment))
    snprintf(comment + length, sizeof comment - length, " The server's result: %s",
             root.resultwords);
  t.property("GC", comment);
  t.add("\n");
  return t.length;
}

bool sgfmove(char colour, const char* move, int32_t boardsize, char* out, size_t size) {
  // Boards up to 25 fit the SGF letters a to y. A buffer under 8 bytes is refused with nothing
  // written.
  if (size < 8 || boardsize < 1 || boardsize > 25)
    return false;
  if (strcmp(move, "Pass") == 0) {
    snprintf(out, size, ";%c[]", colour);
    return true;
  }
  if (move[0] == '\0')
    return false;
  int32_t column = lettertox(move[0]);
  // The row: digits only, and nothing after them.
  const char* digits = move + 1;
  // A leading zero, a sign, a blank or anything after the digits refuses the move, so "D0" and
  // "D4x" fail.
  if (*digits < '1' || *digits > '9' || strspn(digits, "0123456789") != strlen(digits))
    return false;
  int32_t row = platform::numberfromtext(digits);
  if (column < 1 || column > boardsize || row < 1 || row > boardsize)
    return false;
  // SGF counts rows from the top. D4 on a 19 board gives column 4, 'd', and row 'a' + 19 - 4 =
  // 'p', so the node is ";B[dp]".
  snprintf(out, size, ";%c[%c%c]", colour, 'a' + (column - 1), 'a' + (boardsize - row));
  return true;
}
