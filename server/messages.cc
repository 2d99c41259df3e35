#include "server/messages.h"

#include <string.h>

// True when `text` begins with a move line that has no game header of its
// own ("15   0(B): D4"), which belongs to the message before it.
static bool startswithbaremove(const char* text) {
  while (*text == '\r' || *text == '\n' || *text == ' ')
    ++text;
  if (text[0] != '1' || text[1] != '5' || text[2] != ' ')
    return false;
  text += 2;
  while (*text == ' ')
    ++text;
  return *text >= '0' && *text <= '9';
}

// When `line` is a prompt line ("1 5\r\n"), its state digit, with *end
// after its line end; otherwise 0.
static char promptat(const char* line, const char** end) {
  if (line[0] != '1' || line[1] != ' ' || line[2] < '0' || line[2] > '9')
    return 0;
  const char* p = line + 3;
  if (*p == '\r')
    ++p;
  if (*p != '\n')
    return 0;
  *end = p + 1;
  return line[2];
}

size_t firstmessagelength(const char* piece) {
  // A game's start (and a match request, whose template needs only its
  // beginning) runs to the prompt of a game in play or of counting.
  bool startofgame = strncmp(piece, "9 Match [", 9) == 0;
  for (const char* line = piece; *line != '\0';) {
    const char* end;
    char state = promptat(line, &end);
    if (state != 0 && !(startofgame && state != '6' && state != '7') &&
        !startswithbaremove(end))
      return static_cast<size_t>(end - piece);
    const char* next = strchr(line, '\n');
    if (next == nullptr)
      break;
    line = next + 1;
  }
  return strlen(piece);
}
