// Feeds arbitrary server text through the reader of the server's text to the message
// interpreter, and arbitrary move texts and coordinates to the move
// conversions.  The sanitizers report any overrun; the checks below report
// wrong results.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "link/coordinates.h"
#include "platform/text.h"
#include "server/interpreter.h"
#include "server/reader.h"

static void checkterminated(const char* text, size_t size) {
  if (memchr(text, '\0', size) == nullptr)
    abort();
}

static void checkparsed(const char* message) {
  ServerMessage parsed;
  int result = parsemessage(message, &parsed);
  if (result < kMessageNone || result > kMessageArrival)
    abort();
  checkterminated(parsed.request.requester, sizeof parsed.request.requester);
  checkterminated(parsed.request.replyname, sizeof parsed.request.replyname);
  checkterminated(parsed.request.offeredcolor, sizeof parsed.request.offeredcolor);
  checkterminated(parsed.header.whitename, sizeof parsed.header.whitename);
  checkterminated(parsed.header.blackname, sizeof parsed.header.blackname);
  if (parsed.movecount < 0 || parsed.movecount > kMessageMoves)
    abort();
  for (int i = 0; i < parsed.movecount; ++i)
    checkterminated(parsed.moves[i].text, sizeof parsed.moves[i].text);
  checkterminated(parsed.resigner, sizeof parsed.resigner);
  checkterminated(parsed.end.words, sizeof parsed.end.words);
  checkterminated(parsed.end.whitescore, sizeof parsed.end.whitescore);
  checkterminated(parsed.end.komi, sizeof parsed.end.komi);
  checkterminated(parsed.name, sizeof parsed.name);
  checkterminated(parsed.error, sizeof parsed.error);
  if (result == kMessageMove && parsed.movecount == 0)
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  // The first byte sets the size of the pieces the text arrives in, as
  // TCP would cut it; the rest is the text.
  size_t piecesize = data[0] % 64 + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;

  ServerReader reader;
  // Half the inputs read as the login does, where a prompt for input ends
  // a message too.
  reader.inputprompts(data[0] >= 128);
  char message[ServerReader::kBlockSize + 1];
  size_t handed = 0;
  for (size_t at = 0; at < length; at += piecesize) {
    size_t piece = length - at < piecesize ? length - at : piecesize;
    if (reader.append(text + at, piece) != piece)
      abort();  // after draining there is always room for a piece
    while (reader.next(message, sizeof message)) {
      if (strlen(message) > ServerReader::kBlockSize)
        abort();
      handed += strlen(message);
      checkparsed(message);
    }
  }
  reader.release();
  while (reader.next(message, sizeof message)) {
    handed += strlen(message);
    checkparsed(message);
  }
  // Every byte but the NULs goes on, exactly once, but for a last line
  // without its end, which no release lets go.
  size_t nuls = 0;
  for (size_t i = 0; i < length; ++i)
    nuls += text[i] == '\0';
  if (handed + reader.held() != length - nuls || reader.holdinglines())
    abort();

  // The move conversions on the same bytes: the text back and forth, and
  // two coordinates taken from the first eight bytes.
  char piece[1024];
  size_t n = length < 1023 ? length : 1023;
  memcpy(piece, text, n);
  piece[n] = '\0';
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
  if (length >= 8) {
    memcpy(&x, text, 4);
    memcpy(&y, text + 4, 4);
    char first[8];
    xytomove(x, y, first, sizeof first);
    checkterminated(first, sizeof first);
  }
  return 0;
}
