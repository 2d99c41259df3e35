#include "server/messages.h"

#include <string.h>

namespace {

// When the line at `line` (of `left` bytes, up to the end of the text)
// is complete and a prompt line ("1 5", "9 1 7"), its state digit, with
// *end after its line end; otherwise 0.
char promptat(const char* line, size_t left, size_t* end) {
  size_t skip = 0;
  if (left >= 2 && line[0] == '9' && line[1] == ' ')
    skip = 2;  // "9 1 7"
  const char* p = line + skip;
  left -= skip;
  if (left < 4 || p[0] != '1' || p[1] != ' ' || p[2] < '0' || p[2] > '9')
    return 0;
  size_t length = 3;
  if (p[length] == '\r') {
    if (left < 5)
      return 0;
    ++length;
  }
  if (p[length] != '\n')
    return 0;
  if (skip != 0 && p[2] != '7')
    return 0;
  *end = skip + length + 1;
  return p[2];
}

// Whether the text begins (after blank lines) with our match's
// acceptance, "9 Match [1] with ...", which opens the start of a game.
bool startsgame(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] == '\r' || text[i] == '\n'))
    ++i;
  static const char kAccepted[] = "9 Match [";
  const size_t marker = sizeof kAccepted - 1;
  if (length - i < marker || memcmp(text + i, kAccepted, marker) != 0)
    return false;
  i += marker;
  size_t digits = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    ++i;
    ++digits;
  }
  // A request reads "9 Match [19x19] in ...": only a number and "]" make
  // an acceptance.  An unfinished number counts as one, until its rest
  // shows otherwise.
  return digits > 0 && (i == length || text[i] == ']');
}

}  // namespace

size_t MessageFramer::append(const char* data, size_t length) {
  size_t taken = 0;
  for (; taken < length && length_ < sizeof text_; ++taken) {
    if (data[taken] != '\0')
      text_[length_++] = data[taken];
  }
  return taken;
}

size_t MessageFramer::messagelength() const {
  bool startofgame = startsgame(text_, length_);
  for (size_t line = 0; line < length_;) {
    size_t end;
    char state = promptat(text_ + line, length_ - line, &end);
    if (state != 0 && (!startofgame || state == '6' || state == '7'))
      return line + end;
    const void* feed = memchr(text_ + line, '\n', length_ - line);
    if (feed == nullptr)
      break;
    line = static_cast<size_t>(static_cast<const char*>(feed) - text_) + 1;
  }
  return 0;
}

bool MessageFramer::next(char* message, size_t size) {
  if (length_ == 0 || size == 0)
    return false;
  size_t length = messagelength();
  bool unfinished = length == 0;
  if (unfinished) {
    if (!released_ && length_ < kBlockSize)
      return false;
    length = length_;
  }
  if (length > kBlockSize || (unfinished && !released_)) {
    // A long message goes on in blocks, each ending at a line end when
    // one is in reach.
    length = kBlockSize;
    for (size_t i = kBlockSize; i > 0; --i) {
      if (text_[i - 1] == '\n') {
        length = i;
        break;
      }
    }
  }
  if (length > size - 1)
    length = size - 1;
  memcpy(message, text_, length);
  message[length] = '\0';
  memmove(text_, text_ + length, length_ - length);
  length_ -= length;
  if (length_ == 0)
    released_ = false;
  return true;
}
