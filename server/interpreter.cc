// The message interpreter.  Each line's kind is recognised in lines.cc;
// here the kinds a message holds decide its result, in a fixed order.
#include "server/interpreter.h"

#include <string.h>

#include "platform/text.h"

namespace {

// Appends the line's words to `out`, a blank between two lines' words.
void addwords(const char* line, char* out, size_t size) {
  char words[256];
  linewords(line, words, sizeof words);
  size_t length = strlen(out);
  if (length > 0 && length + 1 < size)
    out[length++] = ' ';
  platform::copytext(out + length, size - length, words);
}

// What the lines of a message hold, by kind: the first line of each.
struct Kinds {
  const char* first[kLineOther + 1];
  bool playing;  // the prompt of a game in play ("1 6") is among them
};

// Empties what a message can fill, but not the lists behind their counts:
// a move line's message is read on a move's way.
void clear(ServerMessage* parsed) {
  memset(&parsed->request, 0, sizeof parsed->request);
  parsed->hasheader = false;
  memset(&parsed->header, 0, sizeof parsed->header);
  parsed->movecount = 0;
  parsed->gamestart = false;
  parsed->resigner[0] = '\0';
  parsed->hasend = false;
  memset(&parsed->end, 0, sizeof parsed->end);
  parsed->name[0] = '\0';
  parsed->error[0] = '\0';
  parsed->words[0] = '\0';
  parsed->clockpaused = false;
  parsed->storedlist = false;
  parsed->storedcount = 0;
  parsed->filemarks = 0;
  parsed->resultcount = 0;
}

}  // namespace

int parsemessage(const char* message, ServerMessage* parsed) {
  clear(parsed);
  Kinds kinds;
  memset(&kinds, 0, sizeof kinds);
  bool timed = false;
  int32_t whitetime = 0, blacktime = 0;
  for (const char* line = message; line != nullptr && *line != '\0'; line = nextline(line)) {
    LineKind kind = linekind(line);
    if (kinds.first[kind] == nullptr)
      kinds.first[kind] = line;
    switch (kind) {
      case kLinePrompt:
        kinds.playing = kinds.playing || line[2] == '6';
        break;
      case kLineWords:
        addwords(line, parsed->words, sizeof parsed->words);
        break;
      case kLineError:
        addwords(line, parsed->error, sizeof parsed->error);
        break;
      case kLineClockPaused:
        parsed->clockpaused = true;
        break;
      case kLineHeader:
        if (readheaderline(line, &parsed->header)) {
          parsed->hasheader = true;
          timed = true;
          whitetime = parsed->header.whitetime;
          blacktime = parsed->header.blacktime;
        }
        break;
      case kLineMove:
        if (parsed->movecount < kMessageMoves) {
          ServerMove& move = parsed->moves[parsed->movecount++];
          readmoveline(line, &move);
          move.timed = timed;
          move.whitetime = whitetime;
          move.blacktime = blacktime;
        }
        break;
      case kLineEnd:
        parsed->hasend = parsed->hasend || readendline(line, &parsed->end);
        break;
      case kLinePlayer:
        if (parsed->end.komi[0] == '\0')
          readkomi(line, parsed->end.komi, sizeof parsed->end.komi);
        break;
      case kLineStoredList:
        parsed->storedlist = true;
        break;
      case kLineStoredGame:
        if (parsed->storedcount < kMessageStored)
          readstoredgame(line, parsed->stored[parsed->storedcount++], sizeof parsed->stored[0]);
        break;
      case kLineFile:
        ++parsed->filemarks;
        break;
      case kLineResult:
        if (parsed->resultcount < kMessageResults)
          readresultline(line, &parsed->results[parsed->resultcount++]);
        break;
      default:
        break;
    }
  }
  if (!parsed->hasend)
    parsed->end.komi[0] = '\0';

  if (kinds.first[kLineArrival] != nullptr) {
    readarrival(kinds.first[kLineArrival], parsed->name, sizeof parsed->name);
    return kMessageArrival;
  }
  for (const char* line = kinds.first[kLineRequest]; line != nullptr; line = nextline(line)) {
    if (linekind(line) == kLineRequest && readrequest(line, &parsed->request))
      return kMessageRequest;
  }
  // The start of a game: our match accepted, and the game's header with
  // the prompt of the game in play.
  if (kinds.first[kLineAccepted] != nullptr && kinds.playing) {
    GameHeader header = GameHeader();
    for (const char* line = kinds.first[kLineAccepted]; line != nullptr; line = nextline(line)) {
      if (linekind(line) == kLineAccepted && readstart(line, &header)) {
        parsed->header = header;
        parsed->hasheader = true;
        parsed->gamestart = true;
        return parsed->movecount > 0 ? kMessageMove : kMessageGameStart;
      }
    }
  }
  if (parsed->movecount > 0)
    return kMessageMove;
  if (kinds.first[kLineScore] != nullptr)
    return kMessageScore;
  if (kinds.first[kLineDoneAgain] != nullptr)
    return kMessageDoneAgain;
  if (kinds.first[kLineRemoval] != nullptr)
    return kMessageRemoval;
  if (kinds.first[kLineResigned] != nullptr) {
    // The name from the first line it can be read from; none when no line
    // has it, so that the last one known stands.
    for (const char* line = kinds.first[kLineResigned]; line != nullptr; line = nextline(line)) {
      if (readresigned(line, parsed->resigner, sizeof parsed->resigner))
        break;
      parsed->resigner[0] = '\0';
    }
    return kMessageResignation;
  }
  if (kinds.first[kLineDeclined] != nullptr) {
    readdeclined(kinds.first[kLineDeclined], parsed->name, sizeof parsed->name);
    return kMessageDeclined;
  }
  if (parsed->hasend)
    return parsed->end.reason == GameEnd::kAdjourned ? kMessageAdjourned : kMessageGameEnd;
  if (parsed->error[0] != '\0')
    return kMessageError;
  return parsed->words[0] != '\0' ? kMessageWords : kMessageNone;
}
