/*
 * Runs the match dialog as a loop, one pass per attempt. Each pass takes the style and, for style
 * 1, the opponent, time and byo-yomi through answer, using the answers given ahead for the
 * questions it skips. It then builds the match request line in game. A typed request is shown for
 * confirmation, and a "NO" sets again so that the next pass asks every question. The opponent,
 * time and byo-yomi are written back into the settings and the record only after the request is
 * confirmed or was wholly given ahead.
 */
#include "driver/matchconfig.h"

#include <stdio.h>
#include <string.h>

#include "driver/dialog.h"
#include "driver/settings.h"
#include "platform/console.h"
#include "platform/text.h"

namespace {

const char kStyleQuestion[] =
    "\n****** NNGS Match Configuration ******\n"
    "Please chose match style.\n"
    "1: COM PORT PROGRAM is BLACK and NNGS opponent is WHITE\n"
    "   (I log in the NNGS and send the match request)\n"
    "2: COM PORT PROGRAM is WHITE and NNGS opponent is BLACK\n"
    "   (I log in the NNGS and wait for the match request)\n";

// Asks one question, or takes the answer given ahead; false when the
// console gave no line.
template <size_t N>
bool answer(bool asked, const Answer<N>& given, const char* fallback, const char* prompt,
            char (&buffer)[N], GameRecord* record, int* failure) {
  // A skipped question takes the answer given ahead, or the fallback when nothing was given; the
  // console is not read.
  if (!asked) {
    platform::copytext(buffer, N, given.given ? given.text : fallback);
    return true;
  }
  switch (ask(record, prompt, buffer, N)) {
    case platform::kConsoleLine:
      // An empty line takes the fallback when there is one. For the style and the opponent the
      // fallback is empty, so an empty answer stays empty.
      if (buffer[0] == '\0' && fallback[0] != '\0')
        platform::copytext(buffer, N, fallback);
      return true;
    case platform::kConsoleEnd:
      *failure = kStyleNoInput;
      return false;
    case platform::kConsoleInterrupted:
      *failure = kStyleStopped;
      return false;
  }
  return false;
}

}  // namespace

int configurematch(Settings* given, GameState* game, GameRecord* record) {
  const Settings& settings = *given;
  // Set by answer only when the console gives no line; it is the result when a question fails.
  int failure = kStyleNoInput;
  // After a "NO" at the confirmation, every question is asked again,
  // whatever was given ahead.
  bool again = false;
  for (;;) {
    // Once again is true, even answers given ahead are asked for.
    bool askstyle = again || !settings.style.given;
    bool askopponent = again || !settings.opponent.given;
    char style[32];
    if (!answer(askstyle, settings.style, "", kStyleQuestion, style, record, &failure))
      return failure;
    platform::copytext(given->style.text, sizeof given->style.text, style);
    // Any answer but exactly "1", an empty line too, counts as style 2. No match request is built
    // then.
    if (strcmp(style, "1") != 0) {
      platform::copytext(game->mycolor, sizeof game->mycolor, "W");
      game->opponent[0] = '\0';
      return kStyleWait;
    }
    platform::copytext(game->mycolor, sizeof game->mycolor, "B");

    // The request typed at the console: the time and byo-yomi are asked
    // with it, and it is shown for confirmation.
    bool typed = askstyle || askopponent;
    char opponent[32], time[8], byoyomi[8], confirmation[8];
    // The || chain stops at the first question that fails. Time and byo-yomi are asked only when
    // something else was typed and they were not given, so a request given whole ahead uses the
    // given values or the defaults.
    if (!answer(askopponent, settings.opponent, "", "Please input Opponent User Name of NNGS\n",
                opponent, record, &failure) ||
        !answer(again || (typed && !settings.time.given), settings.time,
                settingspec("time")->fallback, "Please input the Time.(Default: 40)\n", time,
                record, &failure) ||
        !answer(again || (typed && !settings.byoyomi.given), settings.byoyomi,
                settingspec("byoyomi")->fallback, "Please input Byo-Yomi.(Default: 0)\n",
                byoyomi, record, &failure))
      return failure;

    // For opponent "bob", time "40" and byo-yomi "0" this gives "match bob B 19 40 0"; snprintf
    // cuts it to the field's size.
    snprintf(game->matchrequest, sizeof game->matchrequest, "match %s %s 19 %s %s", opponent,
             game->mycolor, time, byoyomi);
    if (typed) {
      // Room for the whole request plus the fixed words of the question.
      char question[sizeof game->matchrequest + 64];
      snprintf(question, sizeof question, "your match request is [%s]. Is it OK?\n1: OK 2: NO\n",
               game->matchrequest);
      switch (ask(record, question, confirmation, sizeof confirmation)) {
        case platform::kConsoleLine:
          break;
        case platform::kConsoleEnd:
          return kStyleNoInput;
        case platform::kConsoleInterrupted:
          return kStyleStopped;
      }
      // Anything but "1", an empty line too, counts as NO and starts the dialog again.
      if (strcmp(confirmation, "1") != 0) {
        again = true;
        continue;
      }
    }
    platform::copytext(game->opponent, sizeof game->opponent, opponent);
    platform::copytext(given->opponent.text, sizeof given->opponent.text, opponent);
    platform::copytext(given->time.text, sizeof given->time.text, time);
    platform::copytext(given->byoyomi.text, sizeof given->byoyomi.text, byoyomi);
    // The record gets the board size 19 and the byo-yomi as a number when it passes the setting
    // check, else -1.
    record->terms(19, settingproblem(*settingspec("byoyomi"), byoyomi) == nullptr
                          ? settingnumber(byoyomi)
                          : -1);
    return kStyleRequest;
  }
}
