/*
 * Turns a Windows error number into the system's own text on one line, with trailing line ends,
 * spaces and full stops cut off; a buffer of size 0 is left untouched.
 */
#include "platform/errortext-win32.h"

#include <windows.h>

namespace platform {

void errortext(unsigned long error, char* text, size_t size) {
  if (size == 0)
    return;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, text, static_cast<DWORD>(size), nullptr);
  // A length of 0 means FormatMessage failed, and a text that filled the whole buffer has no room
  // for its end, so both give an empty text.
  if (length >= size)
    length = 0;
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    --length;
  text[length] = '\0';
}

}  // namespace platform
