// The results of finished games as the server keeps them for the
// "results" and "rresults" commands: one line per game in every
// player's file and in the server-wide file, worded as NNGS writes them.
// A client that lost its connection while its game ended learns the
// result here.
#ifndef LOCALSERVER_RESULTS_H_
#define LOCALSERVER_RESULTS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace localserver {

// A finished game, as much of it as its result line shows.
struct FinishedGame {
  std::string white, black;  // the players' names as they logged in
  char winner = 'B';         // 'B' or 'W'
  // How it ended: the loser resigned, the loser's clock ran out, or the
  // game was counted and the winner won by `margin` points.
  enum class How { kResign, kTime, kCount };
  How how = How::kResign;
  double margin = 0;
  int size = 19;
  double komi = 6.5;
  int64_t unix_seconds = 0;  // when it ended
};

// The line NNGS writes for a game, without a line end, e.g.
// "alice      [ NR ](B) : bob        [ NR ](W) H 0 K 6.5 19x19 B+Resign 202406011230":
// winner first, names left-aligned in ten columns, every player unrated
// here ("NR"), the date in UTC.
std::string ResultLine(const FinishedGame& game);

class ResultBook {
 public:
  // The real server keeps at most this many lines in a player's file and
  // in the server-wide one; older lines go first.
  static constexpr size_t kPlayerLines = 23;
  static constexpr size_t kServerLines = 250;

  // Files the game's end opens: both players' and the server's.  The
  // line goes into them only when both players are registered; a game
  // with a guest leaves the files as they were, but they exist from then
  // on, and an existing empty file answers differently from none.
  void Record(const FinishedGame& game, bool both_registered);

  // The lines of a player's file (its name in any case), or null when
  // the player has no file.
  const std::vector<std::string>* Of(const std::string& name) const;
  // The server-wide file, or null before any game has ended.
  const std::vector<std::string>* All() const;

 private:
  std::map<std::string, std::vector<std::string>> players_;  // by lower-case name
  std::vector<std::string> all_;
  bool all_exists_ = false;
};

// A results file as the server shows it: in client mode its lines
// between two "25 File" lines, without the lines alone.  No prompt.
std::string ResultListing(bool client, const std::vector<std::string>& lines);

}  // namespace localserver

#endif  // LOCALSERVER_RESULTS_H_
