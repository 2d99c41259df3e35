/*
 * Recognises the server's lines and pulls their fields out. linekind tries each kind in a fixed
 * order, so an earlier test wins over a later one that would also match. The read functions match
 * a template from the line's first character with matchwhole or matchtemplate, then use withinline
 * to require that a one-line match ended inside the line, so text on the next line cannot complete
 * it. The local helpers measure a line up to its line end, leaving out a carriage return.
 * promptline and inputprompt work on byte spans with a length, so a reader can test text whose
 * line end has not come yet.
 */
#include "server/lines.h"

#include <stdio.h>
#include <string.h>

#include "platform/text.h"
#include "server/template.h"

namespace {

// Only the number and colour are in the template; readmoveline copies whatever follows the colon
// as the move's text.
const char kMoveTemplate[] = "15 %d(%c):";
const char kHeaderTemplate[] = "15 Game %d I: %s (%d %d %d) vs %s (%d %d %d)";
// Two lines joined by a line end; readrequest takes it only when all eleven fields matched, the
// hint's name included.
const char kRequestTemplate[] =
    "9 Match [%dx%d] in %d minutes requested with %s as %s\n"
    "9 Use <match %s %s %d %d %d> or <decline %s> to respond.";
// The server names the game by its slot, which is 1 only on an idle
// server, so the game number is read as a field like any other.
const char kStartTemplate[] =
    "9 Match [%d] with %s in %d accepted.\n1 5\n"
    "9 Creating match [%d] with %s\n1 5\n"
    "15 Game %d I: %s (%d %d %d) vs %s (%d %d %d)\n\n";
// Tested as a prefix, so whatever follows "command" on the line does not matter.
const char kScoreLine[] = "9 You can check your score with the score command";
const char kRemovalLine[] = "9 Removing @ ";
const char kDoneAgainTemplate[] =
    "9 %s was not finished removing stones. Please type \"done\" again.";
// Searched for anywhere in the line, not only at its start.
const char kResignMarker[] = "resigned the game";
const char kResignTemplate[] = "9 %s has resigned the game.";
const char kDeclineTemplate[] = "9 %s declines your request for a match.";
// The decline that comes with a counter-offer is the one server line
// without a code.
const char kBareDeclineTemplate[] = "%s declines your request for a match.";
// Ends at the colon after the names; readendline copies the rest, up to '}', as the game's words.
const char kEndTemplate[] = "9 {Game %d: %s vs %s :";
// A user's arrival, told to those with "set pin TRUE".  It comes in the
// shouts' code, but a shout's line always begins with its sender's name.
const char kArrivalTemplate[] = "21 {%s [ %s ] has connected.}";
const char kClockPaused[] = "9 Game clock paused.";
const char kAdjourned[] = "has adjourned.";
// A player's line before a counted game's end: name, rank, captures,
// seconds left, byo-yomi stones, a flag, the komi and the handicap.
const char kPlayerLineTemplate[] = "22 %s %s %d %d %d %s %s %d";
const char kInvalidPassword[] = "Invalid password";
const char kGuestAccount[] = "This is a guest account.";
const char kNotRegistered[] = "is not a registered name.";

// The codes of the lines that carry other users' words: kibitz, message,
// say, shout, tell, yell, and the emotes.
const char* const kWordsCodes[] = {"11 ", "14 ", "19 ", "21 ", "24 ", "32 ", "500 ", "501 "};

// The prompts for input, which end a line without a line end.
const struct {
  const char* text;
  InputPrompt prompt;
} kInputPrompts[] = {
    {"Login: ", kLoginPrompt}, {"Password: ", kPasswordPrompt}, {"#> ", kShellPrompt}};

// Telnet's commands: IAC, then a command; WILL, WONT, DO and DONT take an
// option after it.
const unsigned char kTelnetCommand = 0xFF;
const unsigned char kTelnetWill = 0xFB;
const unsigned char kTelnetDont = 0xFE;

// Compares only the prefix's length; a text shorter than the prefix fails at its terminator.
bool startswith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The length of the line at `line`, up to its line end (a carriage
// return before it excluded) or the end of the text.
size_t linelength(const char* line) {
  // strcspn stops at the terminator too, so a last line without a line end counts whole.
  size_t length = strcspn(line, "\n");
  // "ab\r\n" gives 3, then 2: the carriage return is no part of the line.
  if (length > 0 && line[length - 1] == '\r')
    --length;
  return length;
}

// Whether the line holds `text` before its end.
bool linecontains(const char* line, const char* text) {
  const char* found = strstr(line, text);
  // strstr searches on into later lines, so a hit counts only if it starts before this line's end.
  return found != nullptr && static_cast<size_t>(found - line) < linelength(line);
}

// Copies the rest of the line at `text` into `out` of `size` bytes, up
// to (not including) `stop` or the line end, without leading or trailing
// blanks.
void copyrestofline(const char* text, char stop, char* out, size_t size) {
  while (*text == ' ')
    ++text;
  size_t length = 0;
  while (text[length] != '\0' && text[length] != '\n' && text[length] != '\r' &&
         text[length] != stop)
    ++length;
  while (length > 0 && text[length - 1] == ' ')
    --length;
  // Cuts to leave room for the terminator: a move text of 8 bytes keeps at most 7 characters.
  if (length > size - 1)
    length = size - 1;
  memcpy(out, text, length);
  out[length] = '\0';
}

// A match of a one-line template: it ends within the line.
bool withinline(const char* line, const char* after) {
  // A match may end exactly at the line end, where `after` points at the carriage return, the line
  // feed or the terminator; a null `after` means no match.
  return after != nullptr && static_cast<size_t>(after - line) <= linelength(line);
}

// Each code carries its blank, so "110 ..." is not taken for "11 ".
bool iswords(const char* line) {
  for (const char* code : kWordsCodes) {
    if (startswith(line, code))
      return true;
  }
  return false;
}

// "1 " and a digit: the start of a prompt line.
bool promptstart(const char* line, size_t length) {
  return length >= 3 && line[0] == '1' && line[1] == ' ' && line[2] >= '0' && line[2] <= '9';
}

}  // namespace

// Example "1 5\r\n" of length 5: skip 0, p[3] is '\r', so at becomes 4, p[4] is '\n', *end is 5
// and '5' comes back. Example "9 1 7\n" of length 6: skip 2, left 4, p[3] is '\n', *end is 6 and
// '7' comes back. A span whose line end has not arrived gives 0, so the caller waits for more
// text.
char promptline(const char* line, size_t length, size_t* end) {
  size_t skip = 0;
  if (length >= 2 && line[0] == '9' && line[1] == ' ')
    skip = 2;  // "9 1 7"
  const char* p = line + skip;
  size_t left = length - skip;
  if (!promptstart(p, left) || left < 4)
    return 0;
  size_t at = 3;
  // A carriage return needs one more byte for its line feed.
  if (p[at] == '\r') {
    if (left < 5)
      return 0;
    ++at;
  }
  if (p[at] != '\n')
    return 0;
  // After "9 " only state 7 is a prompt; "9 1 5\n" gives 0.
  if (skip != 0 && p[2] != '7')
    return 0;
  *end = skip + at + 1;
  return p[2];
}

// The prompt must end right at the first telnet command byte, or at the span's end. After it only
// whole commands may follow: three bytes for WILL through DONT, two for any other. Example: "#> "
// then FF FB 01 gives end 3, one three-byte command reaching the span's end, and kShellPrompt. A
// cut command or any other byte gives kNoInputPrompt.
InputPrompt inputprompt(const char* line, size_t length) {
  // Telnet's commands behind the prompt (IAC WILL ECHO) are no part of
  // it, but they must have come whole.
  size_t end = length;
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(line[i]) == kTelnetCommand) {
      end = i;
      break;
    }
  }
  for (size_t i = end; i < length;) {
    if (static_cast<unsigned char>(line[i]) != kTelnetCommand || i + 1 >= length)
      return kNoInputPrompt;
    unsigned char command = static_cast<unsigned char>(line[i + 1]);
    size_t size = command >= kTelnetWill && command <= kTelnetDont ? 3 : 2;
    if (i + size > length)
      return kNoInputPrompt;
    i += size;
  }
  for (const auto& p : kInputPrompts) {
    size_t size = strlen(p.text);
    // The prompt must be the last text before the commands: "Login: x" does not match.
    if (end >= size && memcmp(line + end - size, p.text, size) == 0)
      return p.prompt;
  }
  return kNoInputPrompt;
}

// The order is meaningful. The header test comes before the move test because both lines begin
// with "15 ". The arrival test comes before the words test because "21 " is one of the words
// codes.
LineKind linekind(const char* line) {
  size_t length = linelength(line);
  if (length == 0)
    return kLineBlank;
  // Only a line with no line end after it, the text's last, can be an input prompt.
  if (line[length] == '\0' && inputprompt(line, length) != kNoInputPrompt)
    return kLineInputPrompt;
  // Exactly "1 " and a digit; "1 5" followed by more text on the line is not a prompt.
  if (promptstart(line, length) && length == 3)
    return kLinePrompt;
  if (length == 5 && startswith(line, "9 1 7"))
    return kLineOthersPrompt;
  char name[64];
  // `name` is only scratch here and is reused by the later tests.
  if (readarrival(line, name, sizeof name))
    return kLineArrival;
  if (iswords(line))
    return kLineWords;
  if (startswith(line, "15 Game "))
    return kLineHeader;
  ServerMove move;
  if (readmoveline(line, &move))
    return kLineMove;
  // After "[", digits and then 'x' mean a request ("[19x19]"), while digits and then ']' mean an
  // acceptance ("[1]"); anything else falls through.
  if (startswith(line, "9 Match [")) {
    const char* p = line + 9;
    while (*p >= '0' && *p <= '9')
      ++p;
    if (*p == 'x')
      return kLineRequest;
    if (*p == ']')
      return kLineAccepted;
  }
  if (startswith(line, kScoreLine))
    return kLineScore;
  if (startswith(line, kRemovalLine))
    return kLineRemoval;
  if (withinline(line, matchwhole(line, kDoneAgainTemplate, {textfield(name, sizeof name)})))
    return kLineDoneAgain;
  if (startswith(line, "9 {Game "))
    return kLineEnd;
  if (linecontains(line, kResignMarker))
    return kLineResigned;
  if (readdeclined(line, name, sizeof name))
    return kLineDeclined;
  if (startswith(line, kClockPaused))
    return kLineClockPaused;
  if (startswith(line, "5 "))
    return kLineError;
  if (startswith(line, "22 "))
    return kLinePlayer;
  if (startswith(line, "9 Stored games for "))
    return kLineStoredList;
  if (readstoredgame(line, name, sizeof name))
    return kLineStoredGame;
  if (length == 7 && startswith(line, "25 File"))
    return kLineFile;
  ResultLine result;
  if (readresultline(line, &result))
    return kLineResult;
  if (startswith(line, kInvalidPassword))
    return kLineInvalidPassword;
  if (startswith(line, kGuestAccount) || linecontains(line, kNotRegistered))
    return kLineGuest;
  return kLineOther;
}

// After a final line end this points at the terminator, not null; a caller's loop has to stop
// there too.
const char* nextline(const char* line) {
  const char* feed = strchr(line, '\n');
  return feed == nullptr ? nullptr : feed + 1;
}

// Sets only the number, colour and text; the clock fields are left as they were. The text is cut
// to fit move->text.
bool readmoveline(const char* line, ServerMove* move) {
  const char* after =
      matchwhole(line, kMoveTemplate, {numberfield(&move->number), characterfield(&move->color)});
  if (!withinline(line, after))
    return false;
  copyrestofline(after, '\0', move->text, sizeof move->text);
  return true;
}

// The captures and byo-yomi counts are read to get past them and then dropped.
bool readheaderline(const char* line, GameHeader* h) {
  int32_t whitecaptures, whitebyoyomi, blackcaptures, blackbyoyomi;
  return withinline(
      line, matchwhole(line, kHeaderTemplate,
                       {numberfield(&h->game), textfield(h->whitename, sizeof h->whitename),
                        numberfield(&whitecaptures), numberfield(&h->whitetime),
                        numberfield(&whitebyoyomi), textfield(h->blackname, sizeof h->blackname),
                        numberfield(&blackcaptures), numberfield(&h->blacktime),
                        numberfield(&blackbyoyomi)}));
}

// namecut is set from the three names whether or not the match succeeded.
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
  // A cut name would make the reply's match command name someone else, so the cut is reported.
  r->namecut = requestercut || replycut || hintcut;
  return read;
}

// Spans the acceptance, the creation, two prompt lines and the header. The match numbers and
// opponent names are read but never compared with each other.
bool readstart(const char* line, GameHeader* h) {
  int32_t match, minutes, match2, whitecaptures, whitebyoyomi, blackcaptures, blackbyoyomi;
  char opponent[64], opponent2[64];
  return matchtemplate(
             line, kStartTemplate,
             {numberfield(&match), textfield(opponent, sizeof opponent), numberfield(&minutes),
              numberfield(&match2), textfield(opponent2, sizeof opponent2),
              numberfield(&h->game), textfield(h->whitename, sizeof h->whitename),
              numberfield(&whitecaptures), numberfield(&h->whitetime),
              numberfield(&whitebyoyomi), textfield(h->blackname, sizeof h->blackname),
              numberfield(&blackcaptures), numberfield(&h->blacktime),
              numberfield(&blackbyoyomi)}) >= 14;
}

// Example "Black resigns. W 7.5 B 0.0": the pattern "%s resigns." gives colour "Black", loser 'B'
// and kResigns. The rest " W 7.5 B 0.0" then gives scored, with whitescore "7.5" and blackscore
// "0.0". The words "has adjourned." give kAdjourned with loser 0.
bool readendline(const char* line, GameEnd* end) {
  const char* after =
      matchwhole(line, kEndTemplate,
                 {numberfield(&end->game), textfield(end->whitename, sizeof end->whitename),
                  textfield(end->blackname, sizeof end->blackname)});
  if (!withinline(line, after))
    return false;
  copyrestofline(after, '}', end->words, sizeof end->words);
  // "Black resigns. W 7.5 B 0.0", "White forfeits on time.", "has
  // adjourned."
  static const struct {
    const char* words;
    GameEnd::Reason reason;
  } kReasons[] = {{"resigns.", GameEnd::kResigns}, {"forfeits on time.", GameEnd::kTime}};
  // Defaults that stand when no phrase in kReasons matches.
  end->reason = strcmp(end->words, kAdjourned) == 0 ? GameEnd::kAdjourned : GameEnd::kOther;
  end->loser = 0;
  end->scored = false;
  char colour[8];
  for (const auto& r : kReasons) {
    char pattern[32];
    // The doubled percent leaves a literal "%s", so the pattern reads "%s resigns." for
    // matchwhole.
    snprintf(pattern, sizeof pattern, "%%s %s", r.words);
    const char* rest = matchwhole(end->words, pattern, {textfield(colour, sizeof colour)});
    // Only "Black" or "White" before the phrase makes a loser.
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

bool readresigned(const char* line, char* name, size_t size) {
  return withinline(line, matchwhole(line, kResignTemplate, {textfield(name, size)}));
}

// The coded form is tried first, then the bare form that comes with a counter-offer.
bool readdeclined(const char* line, char* name, size_t size) {
  return withinline(line, matchwhole(line, kDeclineTemplate, {textfield(name, size)})) ||
         withinline(line, matchwhole(line, kBareDeclineTemplate, {textfield(name, size)}));
}

bool readarrival(const char* line, char* name, size_t size) {
  char rating[16];
  return withinline(line, matchwhole(line, kArrivalTemplate,
                                     {textfield(name, size), textfield(rating, sizeof rating)}));
}

bool readkomi(const char* line, char* komi, size_t size) {
  char name[64], rank[16], flag[8], value[16];
  int32_t captures, seconds, byoyomi, handicap;
  if (!withinline(line, matchwhole(line, kPlayerLineTemplate,
                                   {textfield(name, sizeof name), textfield(rank, sizeof rank),
                                    numberfield(&captures), numberfield(&seconds),
                                    numberfield(&byoyomi), textfield(flag, sizeof flag),
                                    textfield(value, sizeof value), numberfield(&handicap)})))
    return false;
  // The komi must be non-empty and made only of digits, '-' and '.': "6.5" passes, "T" does not.
  if (value[0] == '\0' || strspn(value, "-0123456789.") != strlen(value))
    return false;
  platform::copytext(komi, size, value);
  return true;
}

bool readstoredgame(const char* line, char* names, size_t size) {
  if (!startswith(line, "23 "))
    return false;
  // The names must contain a '-' ("bob-alice"), which sets a stored game apart from other "23 "
  // lines.
  return withinline(line, matchwhole(line, "23 %s", {textfield(names, size)})) &&
         strchr(names, '-') != nullptr;
}

// The player of a result line, "alice      [ NR ](B)" or "bob [10k*](W)":
// the name, then the rank in brackets, then the colour.
static const char* readresultplayer(const char* p, char* name, size_t size, char* color) {
  while (*p == ' ')
    ++p;
  // The name ends at a blank or '[' and must be followed by a blank, so "bob[10k*](W)" fails.
  size_t length = strcspn(p, " [\r\n");
  if (length == 0 || length >= size || p[length] != ' ')
    return nullptr;
  memcpy(name, p, length);
  name[length] = '\0';
  p += length;
  while (*p == ' ')
    ++p;
  if (*p != '[')
    return nullptr;
  const char* close = strchr(p, ']');
  // The bracket may span at most 8 characters from '[' to ']' ("[ NR ]" spans 5). It must be
  // followed directly by "(B)" or "(W)", and the pointer returned is just past the ')'.
  if (close == nullptr || close - p > 8 || close[1] != '(' || (close[2] != 'B' && close[2] != 'W') ||
      close[3] != ')')
    return nullptr;
  *color = close[2];
  return close + 4;
}

// Example from the header's comment: winner "alice" as 'B', " : ", loser "bob" as 'W', then
// handicap 0, komi "6.5", 19x19 giving size 19, result "B+Resign" and the date. A board that is
// not square, or a result not starting "B+" or "W+", fails the match.
bool readresultline(const char* line, ResultLine* r) {
  const char* p = readresultplayer(line, r->winner, sizeof r->winner, &r->winnercolor);
  if (p == nullptr || strncmp(p, " : ", 3) != 0)
    return false;
  p = readresultplayer(p + 3, r->loser, sizeof r->loser, &r->losercolor);
  if (p == nullptr)
    return false;
  int32_t handicap, width;
  char komi[16];
  return withinline(line, matchwhole(p, " H %d K %s %dx%d %s %s",
                                     {numberfield(&handicap), textfield(komi, sizeof komi),
                                      numberfield(&width), numberfield(&r->size),
                                      textfield(r->result, sizeof r->result),
                                      textfield(r->date, sizeof r->date)})) &&
         width == r->size && (r->result[0] == 'B' || r->result[0] == 'W') && r->result[1] == '+';
}

// Example "5 No user" gives "No user". With no blank inside the line, copying starts at the line
// end and gives an empty text.
void linewords(const char* line, char* out, size_t size) {
  const char* blank = strchr(line, ' ');
  if (blank == nullptr || static_cast<size_t>(blank - line) > linelength(line))
    blank = line + linelength(line) - 1;
  copyrestofline(blank + 1, '\0', out, size);
}
