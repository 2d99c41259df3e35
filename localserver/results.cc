/*
 * Words finished games as NNGS result lines and keeps them in bounded per-player and server-wide
 * lists. ResultBook::Record creates both players' entries and marks the server file as existing on
 * every call, but it appends the line from ResultLine only for games between registered players.
 * Of and All return null for a file that was never created, which callers use to tell it from an
 * empty one. ResultListing wraps lines for client mode.
 */
#include "localserver/results.h"

#include <time.h>

#include <cctype>
#include <cstdio>

namespace localserver {

namespace {

std::string Lower(std::string text) {
  // Lowers byte by byte, passing each byte through unsigned char so that tolower is defined for
  // high bytes.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps the newest `limit` lines, as the server's file truncation does.
void Append(std::vector<std::string>* lines, const std::string& line, size_t limit) {
  lines->push_back(line);
  // With limit 23, a 24th line erases the oldest one, so the list keeps the newest 23 in order.
  if (lines->size() > limit) lines->erase(lines->begin(), lines->end() - static_cast<long>(limit));
}

}  // namespace

std::string ResultLine(const FinishedGame& game) {
  // Any winner other than 'W' is treated as a Black win.
  const std::string& winner = game.winner == 'W' ? game.white : game.black;
  const std::string& loser = game.winner == 'W' ? game.black : game.white;
  char loser_color = game.winner == 'W' ? 'B' : 'W';
  char how[32];
  if (game.how == FinishedGame::How::kResign) {
    std::snprintf(how, sizeof(how), "Resign");
  } else if (game.how == FinishedGame::How::kTime) {
    std::snprintf(how, sizeof(how), "Time");
  } else {
    // The margin is shown with one decimal, so 7.5 gives "W+7.5" and 12.5 gives "B+12.5".
    std::snprintf(how, sizeof(how), "%.1f", game.margin);
  }
  // The date is the minute of the game's end in UTC, as the server's
  // file dates are.
  time_t when = static_cast<time_t>(game.unix_seconds);
  tm utc;
  // gmtime_r fills the caller's tm. The format drops the seconds, so 12:30:59 shows as 1230.
  gmtime_r(&when, &utc);
  char line[256];
  // "%3.3s" pads "NR" to " NR", and the extra " " closes it as "[ NR ]". The handicap is written
  // as 0 in every line. A name longer than ten columns pushes the rest of the line along, and
  // snprintf cuts anything past 255 characters.
  std::snprintf(line, sizeof(line),
                "%-10s [%3.3s%s](%c) : %-10s [%3.3s%s](%c) H %d K %.1f %dx%d %c+%s "
                "%04d%02d%02d%02d%02d",
                winner.c_str(), "NR", " ", game.winner, loser.c_str(), "NR", " ", loser_color, 0,
                game.komi, game.size, game.size, game.winner, how, utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
  return line;
}

void ResultBook::Record(const FinishedGame& game, bool both_registered) {
  // operator[] creates both entries before the registered test, so a guest game still opens the
  // files. Lower-case keys merge names that differ only in case.
  std::vector<std::string>& white = players_[Lower(game.white)];
  std::vector<std::string>& black = players_[Lower(game.black)];
  all_exists_ = true;
  if (!both_registered) return;
  std::string line = ResultLine(game);
  Append(&white, line, kPlayerLines);
  // When both names map to one entry, the line is appended to it once.
  if (&black != &white) Append(&black, line, kPlayerLines);
  Append(&all_, line, kServerLines);
}

const std::vector<std::string>* ResultBook::Of(const std::string& name) const {
  auto it = players_.find(Lower(name));
  return it == players_.end() ? nullptr : &it->second;
}

const std::vector<std::string>* ResultBook::All() const { return all_exists_ ? &all_ : nullptr; }

// Lines end with CRLF. In client mode, an empty list still gives the two "25 File" marks.
std::string ResultListing(bool client, const std::vector<std::string>& lines) {
  std::string text = client ? "25 File\r\n" : "";
  for (const std::string& line : lines) text += line + "\r\n";
  if (client) text += "25 File\r\n";
  return text;
}

}  // namespace localserver
