/*
 * Reads lines and integers out of the shared input buffer, calling the platform's fillinput with
 * no time limit whenever the unread bytes run out and stopping on its kStopped or kEnded. The fill
 * functions call makeroom first, so the bytes between start and end are always the unread input.
 */
#include "platform/consoleinput.h"
#include "platform/text.h"

#include <string.h>

namespace platform {

bool makeroom(InputBuffer* input) {
  if (input->start == input->end)
    input->start = input->end = 0;
  if (input->end < sizeof input->bytes)
    return true;
  // Compacts only once end reaches the buffer's size; it returns false only when all 4096 bytes
  // are still unread.
  memmove(input->bytes, input->bytes + input->start, input->end - input->start);
  input->end -= input->start;
  input->start = 0;
  return input->end < sizeof input->bytes;
}

ConsoleRead readbufferedline(InputBuffer* input, char* buffer, size_t size) {
  size_t stored = 0;
  size_t dropped = 0;
  for (;;) {
    while (input->start < input->end) {
      char c = input->bytes[input->start++];
      if (c == '\n') {
        buffer[stored] = '\0';
        if (dropped > 0)
          printline("(The answer was %zu characters long; only the first %zu are taken.)",
                    stored + dropped, stored);
        return kConsoleLine;
      }
      // One byte stays for the terminator: with size 64, 63 characters are kept and the rest only
      // counted in dropped.
      if (stored + 1 < size)
        buffer[stored++] = c;
      else
        ++dropped;
    }
    FillResult fill = fillinput(input, -1);
    if (fill == kStopped)
      return kConsoleInterrupted;
    if (fill == kEnded) {
      buffer[stored] = '\0';
      // Input that ends without a line end still yields kConsoleLine if any character came.
      return (stored + dropped) > 0 ? kConsoleLine : kConsoleEnd;
    }
  }
}

ConsoleRead readbufferedinteger(InputBuffer* input, int* value) {
  *value = 0;
  // Skip white space, empty lines included.
  for (;;) {
    while (input->start < input->end &&
           strchr(" \t\n\v\f\r", input->bytes[input->start]) != nullptr)
      ++input->start;
    if (input->start < input->end)
      break;
    FillResult fill = fillinput(input, -1);
    if (fill == kStopped)
      return kConsoleInterrupted;
    if (fill == kEnded)
      return kConsoleEnd;
  }
  // The rest of the line holds the number; read it whole.
  char line[64];
  // Reads the number's whole line, so whatever follows the digits on that line is consumed too.
  ConsoleRead result = readbufferedline(input, line, sizeof line);
  if (result != kConsoleLine)
    return result;
  *value = numberfromtext(line);
  return kConsoleLine;
}

}  // namespace platform
