// Feeds arbitrary server text to the message interpreter, and arbitrary
// move texts and coordinates to the move conversions.  The sanitizers
// report any overrun; the checks below report wrong results.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/gamestate.h"
#include "link/coordinates.h"
#include "server/interpreter.h"

// [0]: the interpreter's socket; [1]: the server's end, drained.
static int replysockets[2] = {-1, -1};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The interpreter's notices would flood the console.
  if (!freopen("/dev/null", "w", stdout))
    abort();
  // Replies to match requests go to a socket that nothing reads; it is
  // drained after each input so that it never fills.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, replysockets) != 0)
    abort();
  return 0;
}

static void checkterminated(const char* text, size_t size) {
  if (memchr(text, '\0', size) == nullptr)
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A piece is what one receive gives: at most 1,023 bytes, terminated.
  char piece[1024];
  size_t length = size < 1023 ? size : 1023;
  memcpy(piece, data, length);
  piece[length] = '\0';

  // The opponent's refusal ends the process by design; that path is
  // covered by the unit tests.
  if (strstr(piece, "declines your request for a match") == nullptr) {
    int result = parsemessage(piece, replysockets[0]);
    if (result < 0 || result > 6)
      abort();
    checkterminated(gamestate.mycolor, sizeof gamestate.mycolor);
    checkterminated(gamestate.servermove, sizeof gamestate.servermove);
    checkterminated(gamestate.whitename, sizeof gamestate.whitename);
    checkterminated(gamestate.blackname, sizeof gamestate.blackname);
    checkterminated(resigner, sizeof resigner);
    char sink[4096];
    while (recv(replysockets[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }

  // The move conversions on the same bytes: the text back and forth, and
  // two coordinates taken from the first eight bytes.
  int32_t x, y;
  movetoxy(piece, &x, &y);
  char move[12];
  xytomove(x, y, move, sizeof move);
  checkterminated(move, sizeof move);
  if (x >= 1 && x <= 19 && y >= 1 && y <= 19) {
    int32_t backx, backy;
    movetoxy(move, &backx, &backy);
    if (backx != x || backy != y)
      abort();
  }
  if (size >= 8) {
    memcpy(&x, data, 4);
    memcpy(&y, data + 4, 4);
    char first[8];
    xytomove(x, y, first, sizeof first);
    checkterminated(first, sizeof first);
  }
  return 0;
}
