#include "server/reader.h"

#include <string.h>

#include "server/lines.h"

namespace {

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

size_t ServerReader::append(const char* data, size_t length) {
  size_t taken = 0;
  for (; taken < length && length_ < sizeof text_; ++taken) {
    if (data[taken] != '\0')
      text_[length_++] = data[taken];
  }
  return taken;
}

size_t ServerReader::messagelength(bool* prompted) const {
  bool startofgame = startsgame(text_, length_);
  size_t line = 0;
  if (prompted != nullptr)
    *prompted = false;
  while (line < length_) {
    size_t end;
    char state = promptline(text_ + line, length_ - line, &end);
    if (state != 0 && (!startofgame || state == '6' || state == '7'))
      return line + end;
    if (state != 0 && prompted != nullptr)
      *prompted = true;
    const void* feed = memchr(text_ + line, '\n', length_ - line);
    if (feed == nullptr)
      break;
    line = static_cast<size_t>(static_cast<const char*>(feed) - text_) + 1;
  }
  // The line still coming: a prompt for input is whole without its end.
  if (inputprompts_ && line < length_ &&
      inputprompt(text_ + line, length_ - line) != kNoInputPrompt)
    return length_;
  return 0;
}

size_t ServerReader::completelength() const {
  for (size_t i = length_; i > 0; --i) {
    if (text_[i - 1] == '\n')
      return i;
  }
  return 0;
}

bool ServerReader::holdinglines() const {
  // The start of a game whose prompts have come, but not yet the one of
  // the game in play, is no text without a prompt: it waits for the rest.
  bool prompted;
  size_t complete = completelength();
  return messagelength(&prompted) == 0 && !prompted && complete > 0 && complete == length_;
}

void ServerReader::end() {
  length_ = completelength();
  released_ = true;
}

bool ServerReader::next(char* message, size_t size, MessageEnd* how) {
  if (length_ == 0 || size == 0)
    return false;
  size_t length = messagelength();
  MessageEnd end = kMessageWhole;
  if (length == 0) {
    // Released lines go on without their prompt; so does a text that
    // fills a block, which no prompt can end any more within one.
    length = released_ && completelength() == length_ ? length_ : 0;
    end = kMessageReleased;
    if (length == 0 && length_ >= kBlockSize) {
      length = length_;
      end = kMessageBlock;
    }
    if (length == 0)
      return false;
  }
  if (end == kMessageBlock || length > kBlockSize) {
    // A long message goes on in blocks, each ending at a line end when
    // one is in reach.
    end = kMessageBlock;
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
  if (completelength() == 0)
    released_ = false;
  if (how != nullptr)
    *how = end;
  return true;
}
