// The message interpreter.
//
// Every template is matched from the start of a line of the message,
// never searched for anywhere in it: the server's own lines begin with
// their code ("9 ", "15 ", ...), and text that other users make the
// server deliver always comes inside a line of its own code.  The steps
// are tried in a fixed order; the first that applies decides the result.
#include "server/interpreter.h"

#include <stdio.h>
#include <string.h>

#include "platform/text.h"
#include "server/template.h"

namespace {

const char kRequestTemplate[] =
    "9 Match [%dx%d] in %d minutes requested with %s as %s\n"
    "9 Use <match %s %s %d %d %d> or <decline %s> to respond.";
// The server names the game by its slot, which is 1 only on an idle
// server, so the game number is read as a field like any other.
const char kStartTemplate[] =
    "9 Match [%d] with %s in %d accepted.\n1 5\n"
    "9 Creating match [%d] with %s\n1 5\n"
    "15 Game %d I: %s (%d %d %d) vs %s (%d %d %d)\n\n";
const char kHeaderTemplate[] = "15 Game %d I: %s (%d %d %d) vs %s (%d %d %d)";
// A move line, whose move is the rest of the line, even when that is
// empty or no move; it must be the message's last line but for its
// prompt: a list of moves (the answer to "moves") is no move line.
const char kMoveTemplate[] = "\n15 %d(%c):";
const char kFirstMoveMarker[] = "\n15   0(B):";
const char kFirstMoveTemplate[] = "15   0(B): %s";
const char kScoreLine[] = "9 You can check your score with the score command";
const char kRemovalTemplate[] = "9 Removing @ %s\n1 7";
const char kDoneAgainTemplate[] =
    "9 %s was not finished removing stones. Please type \"done\" again.";
const char kResignMarker[] = "resigned the game";
const char kResignTemplate[] = "9 %s has resigned the game.";
const char kDeclineTemplate[] = "9 %s declines your request for a match.";
// The decline that comes with a counter-offer is the one server line
// without a code.
const char kBareDeclineTemplate[] = "%s declines your request for a match.";
const char kEndTemplate[] = "9 {Game %d: %s vs %s :";
// A user's arrival, told to those with "set pin TRUE".  It comes in the
// shouts' code, but a shout's line always begins with its sender's name.
const char kArrivalTemplate[] = "21 {%s [ %s ] has connected.}";
const char kClockPaused[] = "9 Game clock paused.";
const char kAdjourned[] = "has adjourned.";
// A player's line before a counted game's end: name, rank, captures,
// seconds left, byo-yomi stones, a flag, the komi and the handicap
// ("22 bob  NR  1 2398 -1 T 6.5 0").
const char kPlayerLineTemplate[] = "22 %s %s %d %d %d %s %s %d";

// The start of the line after the one at `line`, or null at the end.
const char* nextline(const char* line) {
  const char* feed = strchr(line, '\n');
  return feed == nullptr ? nullptr : feed + 1;
}

const char* skipblanklines(const char* text) {
  while (*text == '\r' || *text == '\n')
    ++text;
  return text;
}

bool startswith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Copies the rest of the line at `text` into `out` of `size` bytes, up
// to (not including) `stop` or the line end, without trailing blanks.
void copyrestofline(const char* text, char stop, char* out, size_t size) {
  while (*text == ' ')
    ++text;
  size_t length = 0;
  while (text[length] != '\0' && text[length] != '\n' && text[length] != '\r' &&
         text[length] != stop)
    ++length;
  while (length > 0 && text[length - 1] == ' ')
    --length;
  if (length > size - 1)
    length = size - 1;
  memcpy(out, text, length);
  out[length] = '\0';
}

bool readrequest(const char* line, MatchRequest* r) {
  char hintname[32];
  bool requestercut = false, replycut = false, hintcut = false;
  bool read = matchtemplate(
                  line, kRequestTemplate,
                  {numberfield(&r->width), numberfield(&r->height), numberfield(&r->minutes),
                   textfield(r->requester, sizeof r->requester, &requestercut),
                   textfield(r->requestercolor, sizeof r->requestercolor),
                   textfield(r->replyname, sizeof r->replyname, &replycut),
                   textfield(r->offeredcolor, sizeof r->offeredcolor), numberfield(&r->first),
                   numberfield(&r->second), numberfield(&r->third),
                   textfield(hintname, sizeof hintname, &hintcut)}) == 11;
  r->namecut = requestercut || replycut || hintcut;
  return read;
}

// The codes of the lines that carry other users' words.
bool isotherusersline(const char* line) {
  static const char* const kCodes[] = {"11 ", "14 ", "19 ", "21 ", "24 ",
                                       "32 ", "500 ", "501 "};
  for (const char* code : kCodes) {
    if (startswith(line, code))
      return true;
  }
  return false;
}

// Whether a line of the server's own, not another user's, holds `text`.
bool ownlinesay(const char* message, const char* text) {
  for (const char* line = message; line != nullptr; line = nextline(line)) {
    const char* found = strstr(line, text);
    const char* end = strchr(line, '\n');
    if (found != nullptr && (end == nullptr || found < end) && !isotherusersline(line))
      return true;
  }
  return false;
}

bool iserrorline(const char* line) { return startswith(line, "5 "); }

// Joins the lines that `select` picks, each without its code, with a
// blank between them.
void joinlines(const char* message, bool (*select)(const char* line), char* out, size_t size) {
  size_t length = 0;
  out[0] = '\0';
  for (const char* line = message; line != nullptr; line = nextline(line)) {
    if (!select(line))
      continue;
    char words[256];
    copyrestofline(strchr(line, ' ') + 1, '\0', words, sizeof words);
    if (length > 0 && length + 1 < size)
      out[length++] = ' ';
    platform::copytext(out + length, size - length, words);
    length = strlen(out);
  }
}

// A whole game header at `line`; the position after it, or null.
const char* readheader(const char* line, GameHeader* h) {
  int32_t whitecaptures, whitebyoyomi, blackcaptures, blackbyoyomi;
  return matchwhole(line, kHeaderTemplate,
                    {numberfield(&h->game), textfield(h->whitename, sizeof h->whitename),
                     numberfield(&whitecaptures), numberfield(&h->whitetime),
                     numberfield(&whitebyoyomi), textfield(h->blackname, sizeof h->blackname),
                     numberfield(&blackcaptures), numberfield(&h->blacktime),
                     numberfield(&blackbyoyomi)});
}

// Whether only white space and a prompt line ("1 6") follow.
bool onlypromptfollows(const char* text) {
  while (iswhitespace(static_cast<unsigned char>(*text)))
    ++text;
  if (text[0] == '1' && text[1] == ' ' && text[2] >= '0' && text[2] <= '9')
    text += 3;
  while (iswhitespace(static_cast<unsigned char>(*text)))
    ++text;
  return *text == '\0';
}

bool readmove(const char* text, ServerMove* m) {
  const char* after =
      matchwhole(text, kMoveTemplate, {numberfield(&m->number), characterfield(&m->color)});
  if (after == nullptr)
    return false;
  copyrestofline(after, '\0', m->text, sizeof m->text);
  const char* next = strchr(after, '\n');
  return onlypromptfollows(next == nullptr ? "" : next);
}

// The start of a game: our match was accepted, and the game's header
// follows with the prompt of a game in play.
bool readstart(const char* message, ServerMessage* parsed) {
  int32_t match, minutes, match2, whitecaptures, whitebyoyomi, blackcaptures, blackbyoyomi;
  char opponent[64], opponent2[64];
  GameHeader* h = &parsed->header;
  int count = matchtemplate(
      message, kStartTemplate,
      {numberfield(&match), textfield(opponent, sizeof opponent), numberfield(&minutes),
       numberfield(&match2), textfield(opponent2, sizeof opponent2), numberfield(&h->game),
       textfield(h->whitename, sizeof h->whitename), numberfield(&whitecaptures),
       numberfield(&h->whitetime), numberfield(&whitebyoyomi),
       textfield(h->blackname, sizeof h->blackname), numberfield(&blackcaptures),
       numberfield(&h->blacktime), numberfield(&blackbyoyomi)});
  if (count < 14 || strstr(message, "\n1 6") == nullptr)
    return false;
  parsed->hasheader = true;
  parsed->gamestart = true;
  const char* marker = strstr(message, kFirstMoveMarker);
  if (marker != nullptr &&
      matchtemplate(marker + 1, kFirstMoveTemplate,
                    {textfield(parsed->move.text, sizeof parsed->move.text)}) == 1) {
    parsed->hasmove = true;
    parsed->move.number = 0;
    parsed->move.color = 'B';
  }
  return true;
}

// The game's final line, "9 {Game N: white vs black : words}".
bool readend(const char* line, GameEnd* end) {
  const char* after =
      matchwhole(line, kEndTemplate,
                 {numberfield(&end->game), textfield(end->whitename, sizeof end->whitename),
                  textfield(end->blackname, sizeof end->blackname)});
  if (after == nullptr)
    return false;
  copyrestofline(after, '}', end->words, sizeof end->words);
  // "Black resigns. W 7.5 B 0.0", "White forfeits on time.", "has
  // adjourned."
  static const struct {
    const char* words;
    GameEnd::Reason reason;
  } kReasons[] = {{"resigns.", GameEnd::kResigns}, {"forfeits on time.", GameEnd::kTime}};
  end->reason = strcmp(end->words, kAdjourned) == 0 ? GameEnd::kAdjourned : GameEnd::kOther;
  end->loser = 0;
  end->scored = false;
  char colour[8];
  for (const auto& r : kReasons) {
    char pattern[32];
    snprintf(pattern, sizeof pattern, "%%s %s", r.words);
    const char* rest = matchwhole(end->words, pattern, {textfield(colour, sizeof colour)});
    if (rest == nullptr || (strcmp(colour, "Black") != 0 && strcmp(colour, "White") != 0))
      continue;
    end->reason = r.reason;
    end->loser = colour[0];
    end->scored = matchwhole(rest, " W %s B %s",
                             {textfield(end->whitescore, sizeof end->whitescore),
                              textfield(end->blackscore, sizeof end->blackscore)}) != nullptr;
  }
  return true;
}

// The komi the server names in the players' lines, when it does.
void readkomi(const char* message, char* komi, size_t size) {
  for (const char* line = message; line != nullptr; line = nextline(line)) {
    if (!startswith(line, "22 "))
      continue;
    char name[64], rank[16], flag[8], value[16];
    int32_t captures, seconds, byoyomi, handicap;
    if (matchwhole(line, kPlayerLineTemplate,
                   {textfield(name, sizeof name), textfield(rank, sizeof rank),
                    numberfield(&captures), numberfield(&seconds), numberfield(&byoyomi),
                    textfield(flag, sizeof flag), textfield(value, sizeof value),
                    numberfield(&handicap)}) == nullptr)
      continue;
    if (strspn(value, "-0123456789.") == strlen(value) && value[0] != '\0') {
      platform::copytext(komi, size, value);
      return;
    }
  }
}

}  // namespace

int parsemessage(const char* message, ServerMessage* parsed) {
  memset(parsed, 0, sizeof *parsed);
  for (const char* line = message; line != nullptr; line = nextline(line)) {
    char rating[16];
    if (matchwhole(line, kArrivalTemplate,
                   {textfield(parsed->name, sizeof parsed->name),
                    textfield(rating, sizeof rating)}) != nullptr)
      return kMessageArrival;
    parsed->clockpaused = parsed->clockpaused || startswith(line, kClockPaused);
  }
  parsed->name[0] = '\0';
  joinlines(message, isotherusersline, parsed->words, sizeof parsed->words);

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    if (readrequest(line, &parsed->request))
      return kMessageRequest;
  }

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    if (startswith(line, "9 Match [") && readstart(line, parsed))
      return parsed->hasmove ? kMessageMove : kMessageGameStart;
  }

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    const char* after = readheader(line, &parsed->header);
    if (after == nullptr)
      continue;
    parsed->hasheader = true;
    if (readmove(after, &parsed->move)) {
      parsed->hasmove = true;
      return kMessageMove;
    }
  }
  // Black's first move without a header of its own, right behind the
  // start of the game.
  if (readmove(skipblanklines(message), &parsed->move) && parsed->move.number == 0 &&
      parsed->move.color == 'B') {
    parsed->hasmove = true;
    return kMessageMove;
  }

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    if (startswith(line, kScoreLine))
      return kMessageScore;
  }

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    char marker[64];
    if (matchwhole(line, kDoneAgainTemplate, {textfield(marker, sizeof marker)}) != nullptr)
      return kMessageDoneAgain;
  }

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    char point[8];
    if (matchwhole(line, kRemovalTemplate, {textfield(point, sizeof point)}) != nullptr)
      return kMessageRemoval;
  }

  for (const char* line = message; line != nullptr; line = nextline(line))
    parsed->hasend = parsed->hasend || readend(line, &parsed->end);
  if (parsed->hasend)
    readkomi(message, parsed->end.komi, sizeof parsed->end.komi);

  if (ownlinesay(message, kResignMarker)) {
    for (const char* line = message; line != nullptr; line = nextline(line)) {
      if (matchwhole(line, kResignTemplate,
                     {textfield(parsed->resigner, sizeof parsed->resigner)}) != nullptr)
        break;
      parsed->resigner[0] = '\0';
    }
    return kMessageResignation;
  }

  for (const char* line = message; line != nullptr; line = nextline(line)) {
    if (matchwhole(line, kDeclineTemplate, {textfield(parsed->name, sizeof parsed->name)}) !=
            nullptr ||
        matchwhole(line, kBareDeclineTemplate,
                   {textfield(parsed->name, sizeof parsed->name)}) != nullptr)
      return kMessageDeclined;
    parsed->name[0] = '\0';
  }

  if (parsed->hasend)
    return parsed->end.reason == GameEnd::kAdjourned ? kMessageAdjourned : kMessageGameEnd;

  joinlines(message, iserrorline, parsed->error, sizeof parsed->error);
  if (parsed->error[0] != '\0')
    return kMessageError;

  return parsed->words[0] != '\0' ? kMessageWords : kMessageNone;
}

int readmovelines(const char* text, ServerMove* moves, int capacity, bool* prompt) {
  int count = 0;
  *prompt = false;
  for (const char* line = text; line != nullptr; line = nextline(line)) {
    ServerMove move;
    const char* after =
        matchwhole(line, "15 %d(%c):", {numberfield(&move.number), characterfield(&move.color)});
    if (after != nullptr) {
      copyrestofline(after, '\0', move.text, sizeof move.text);
      if (count < capacity)
        moves[count] = move;
      ++count;
      continue;
    }
    if (line[0] == '1' && line[1] == ' ' && line[2] >= '0' && line[2] <= '9' &&
        (line[3] == '\r' || line[3] == '\n' || line[3] == '\0'))
      *prompt = true;
  }
  return count;
}
