// One game on the local server: the two players, the board, whose move it
// is, the clocks, the passes and the counting stage.  No I/O: the server
// turns what happens here into messages and log lines.
#ifndef LOCALSERVER_GAME_H_
#define LOCALSERVER_GAME_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "localserver/board.h"
#include "localserver/messages.h"

namespace localserver {

// What the server keeps of an adjourned game, to be loaded again: the
// players, the terms, the moves and the time each side has used.
struct StoredGame {
  std::string white, black;
  int size = 19, minutes = 0, byoyomi = 0;
  std::vector<std::string> moves;  // "D4" or "Pass", Black's first
  int64_t used_ms_black = 0;
  int64_t used_ms_white = 0;
};

class Game {
 public:
  enum class Phase { kPlaying, kScoring };
  enum class MoveOutcome { kMoved, kPassed, kBothPassed, kIllegal };

  struct Result {
    double white_score, black_score;
    char loser;                      // 'B' or 'W'
    std::vector<std::string> rows;   // one text of point digits per board line
  };

  Game(int number, const std::string& white, const std::string& black, int size, int minutes,
       int byoyomi, int64_t now_ms);

  // A stored game played again from its moves, as game `number`; the
  // side to move has its clock running from `now_ms`.
  static std::unique_ptr<Game> Resume(int number, const StoredGame& stored, int64_t now_ms);

  int number() const { return number_; }
  const std::string& name(char color) const { return color == 'B' ? black_ : white_; }
  int size() const { return board_.size(); }
  int minutes() const { return minutes_; }
  int byoyomi() const { return byoyomi_; }
  Phase phase() const { return phase_; }
  char to_move() const { return to_move_; }
  // The number of moves (passes included) played so far, which is the
  // number the next move line carries.
  int move_count() const { return static_cast<int>(moves_.size()); }
  // The colour `name` plays in this game, or 0.
  char ColorOf(const std::string& name) const;
  // Every move so far ("D4", "Pass"), move number i at index i.
  const std::vector<std::string>& moves() const { return moves_; }

  // The game as an adjournment keeps it at `now_ms`: the time of the
  // running turn is charged, and a game in its counting stage goes back
  // to play one pass before the end (the second pass is not kept, and
  // neither are the stones marked dead).
  StoredGame Store(int64_t now_ms) const;

  // A paused clock does not run; moves wait for "unpause".
  bool paused() const { return paused_; }
  void Pause(int64_t now_ms);
  void Unpause(int64_t now_ms);

  // Plays `text` ("D4", "d4", "pass" in any case) for the side to move and
  // charges the time since the last move to its clock.
  MoveOutcome Play(const std::string& text, int64_t now_ms);

  // In the counting stage: removes the chain at `point` as dead.  False if
  // the text names no stone.  Clears both players' done marks.
  bool RemoveDead(const std::string& point);

  // Marks `color` as done; true once both are.
  bool Done(char color);
  bool done(char color) const { return color == 'B' ? done_black_ : done_white_; }

  // The side's name, captures and seconds left at `now_ms`, the running
  // turn included while the game is in play and not paused.
  Side side(char color, int64_t now_ms) const;
  Result Count(double komi) const;

 private:
  int number_;
  std::string white_, black_;
  int minutes_, byoyomi_;
  Board board_;
  Phase phase_ = Phase::kPlaying;
  char to_move_ = 'B';
  int passes_in_a_row_ = 0;
  int captures_black_ = 0;  // stones taken by Black
  int captures_white_ = 0;
  int64_t used_ms_black_ = 0;
  int64_t used_ms_white_ = 0;
  int64_t turn_start_ms_;
  bool paused_ = false;
  std::vector<std::string> moves_;
  bool done_black_ = false;
  bool done_white_ = false;
};

}  // namespace localserver

#endif  // LOCALSERVER_GAME_H_
