/*
 * Turns the server's final line, read into a GameEnd, into the operator's one-line result and the
 * game record's short result code. Both read a counted game's scores in tenths, so the margin is
 * exact integer arithmetic, and both fall back to resignation, time or the server's own words.
 */
#include "driver/gameresult.h"

#include <stdio.h>

namespace {

// Reads a score as the server writes it ("7.5", "63", "-0.5") in tenths
// of a point.  False for anything else.
bool readtenths(const char* text, long* tenths) {
  bool negative = *text == '-';
  if (negative)
    ++text;
  long whole = 0;
  int digits = 0;
  // At most nine digits are read; a tenth digit is left unread, so the end check refuses the text.
  for (; *text >= '0' && *text <= '9' && digits < 9; ++text, ++digits)
    whole = whole * 10 + (*text - '0');
  if (digits == 0)
    return false;
  long tenth = 0;
  if (*text == '.') {
    ++text;
    if (*text < '0' || *text > '9')
      return false;
    // Only one decimal is kept and trailing zeros skipped: "7.50" gives 75, "63" gives 630, "-0.5"
    // gives -5, but "7.25" fails.
    tenth = *text++ - '0';
    while (*text == '0')
      ++text;
  }
  if (*text != '\0')
    return false;
  *tenths = (negative ? -1 : 1) * (whole * 10 + tenth);
  return true;
}

const char* colourname(char colour) { return colour == 'B' ? "Black" : "White"; }

// A counted game's scores, in tenths; false when the game was not counted
// (or its scores cannot be read).
bool countedscores(const GameEnd& end, long* white, long* black) {
  // A counted game arrives as a resignation carrying scores; unreadable scores, such as "W x",
  // make it a plain resignation.
  return end.reason == GameEnd::kResigns && end.scored && readtenths(end.whitescore, white) &&
         readtenths(end.blackscore, black);
}

}  // namespace

void resultcode(const GameEnd& end, char* out, size_t size) {
  char winner = end.loser == 'B' ? 'W' : 'B';
  long white, black;
  if (countedscores(end, &white, &black)) {
    // For W 63.5 and B 70.0: 635 and 700 tenths, margin 65, written "B+6.5".
    long margin = white > black ? white - black : black - white;
    if (margin == 0)
      snprintf(out, size, "0");
    else
      snprintf(out, size, "%c+%ld.%ld", white > black ? 'W' : 'B', margin / 10, margin % 10);
  } else if (end.reason == GameEnd::kResigns) {
    snprintf(out, size, "%c+Resign", winner);
  } else if (end.reason == GameEnd::kTime) {
    snprintf(out, size, "%c+Time", winner);
  } else {
    snprintf(out, size, "?");
  }
}

void describeresult(const GameEnd& end, char* out, size_t size) {
  char winner = end.loser == 'B' ? 'W' : 'B';
  const char* winnername = winner == 'W' ? end.whitename : end.blackname;
  long white, black;
  if (countedscores(end, &white, &black)) {
    // A counted game: the server words it as the loser's resignation.
    if (white == black) {
      snprintf(out, size, "Result: a draw, W %s to B %s.", end.whitescore, end.blackscore);
      return;
    }
    // The scores decide the winner, whichever side the server named as resigning.
    winner = white > black ? 'W' : 'B';
    winnername = winner == 'W' ? end.whitename : end.blackname;
    long margin = white > black ? white - black : black - white;
    snprintf(out, size, "Result: %s (%s) wins by %ld.%ld points, W %s to B %s.",
             colourname(winner), winnername, margin / 10, margin % 10, end.whitescore,
             end.blackscore);
  } else if (end.reason == GameEnd::kResigns) {
    snprintf(out, size, "Result: %s (%s) wins by resignation.", colourname(winner), winnername);
  } else if (end.reason == GameEnd::kTime) {
    snprintf(out, size, "Result: %s (%s) wins on time.", colourname(winner), winnername);
  } else {
    snprintf(out, size, "Result: %s", end.words);
  }
}
