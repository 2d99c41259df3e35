/*
 * Keeps one game's rule state: moves are parsed and played on the board, each colour's clock is
 * charged from the start of its turn, and two passes in a row switch to the counting stage. In
 * that stage, dead-stone removal and the done marks lead to Count. Resume replays a StoredGame's
 * moves at a single moment and then restores the used times. Pause and Unpause move turn_start_ms_
 * so that a paused span is never charged.
 */
#include "localserver/game.h"

#include <cctype>

namespace localserver {

namespace {

// The length check rejects anything but exactly four characters before lowering, so "Pass", "PASS"
// and "pass" all match.
bool IsPass(const std::string& text) {
  if (text.size() != 4) return false;
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "pass";
}

}  // namespace

Game::Game(int number, const std::string& white, const std::string& black, int size,
           int minutes, int byoyomi, int64_t now_ms)
    : number_(number),
      white_(white),
      black_(black),
      minutes_(minutes),
      byoyomi_(byoyomi),
      board_(size),
      turn_start_ms_(now_ms) {}

std::unique_ptr<Game> Game::Resume(int number, const StoredGame& stored, int64_t now_ms) {
  auto game = std::make_unique<Game>(number, stored.white, stored.black, stored.size,
                                     stored.minutes, stored.byoyomi, now_ms);
  // The moves were legal when they were played, and replaying them at one
  // moment charges no time; the clocks are then set as they were.
  for (const std::string& move : stored.moves) game->Play(move, now_ms);
  game->used_ms_black_ = stored.used_ms_black;
  game->used_ms_white_ = stored.used_ms_white;
  return game;
}

StoredGame Game::Store(int64_t now_ms) const {
  StoredGame stored;
  stored.white = white_;
  stored.black = black_;
  stored.size = board_.size();
  stored.minutes = minutes_;
  stored.byoyomi = byoyomi_;
  stored.moves = moves_;
  // In counting, the last move is the second pass; dropping it makes Resume end with one pass, so
  // passes_in_a_row_ is 1 and the game is back in play.
  if (phase_ == Phase::kScoring && !stored.moves.empty()) stored.moves.pop_back();
  stored.used_ms_black = used_ms_black_;
  stored.used_ms_white = used_ms_white_;
  // Store is const, so the running turn goes only into the copy; e.g. Black to move since 10000
  // ms, stored at 13500, adds 3500 ms to stored.used_ms_black.
  if (phase_ == Phase::kPlaying && !paused_ && now_ms > turn_start_ms_)
    (to_move_ == 'B' ? stored.used_ms_black : stored.used_ms_white) += now_ms - turn_start_ms_;
  return stored;
}

void Game::Pause(int64_t now_ms) {
  if (paused_) return;
  // The elapsed turn is charged before turn_start_ms_ moves, so nothing during the pause is
  // counted.
  if (phase_ == Phase::kPlaying && now_ms > turn_start_ms_)
    (to_move_ == 'B' ? used_ms_black_ : used_ms_white_) += now_ms - turn_start_ms_;
  turn_start_ms_ = now_ms;
  paused_ = true;
}

void Game::Unpause(int64_t now_ms) {
  if (!paused_) return;
  turn_start_ms_ = now_ms;
  paused_ = false;
}

char Game::ColorOf(const std::string& name) const {
  if (name == black_) return 'B';
  if (name == white_) return 'W';
  return 0;
}

Game::MoveOutcome Game::Play(const std::string& text, int64_t now_ms) {
  char color = to_move_;
  Stone stone = color == 'B' ? Stone::kBlack : Stone::kWhite;
  if (IsPass(text)) {
    board_.Pass();
    ++passes_in_a_row_;
    moves_.push_back("Pass");
  } else {
    int x = 0, y = 0, captured = 0;
    // An illegal move returns before clocks, turn or pass count change.
    if (!ParsePoint(text, board_.size(), &x, &y)) return MoveOutcome::kIllegal;
    if (board_.Play(stone, x, y, &captured) != PlayResult::kOk) return MoveOutcome::kIllegal;
    (color == 'B' ? captures_black_ : captures_white_) += captured;
    passes_in_a_row_ = 0;
    moves_.push_back(PointName(x, y));
  }
  // During Resume every move has the same now_ms, so spent is 0 for each replayed move.
  int64_t spent = !paused_ && now_ms > turn_start_ms_ ? now_ms - turn_start_ms_ : 0;
  (color == 'B' ? used_ms_black_ : used_ms_white_) += spent;
  turn_start_ms_ = now_ms;
  to_move_ = color == 'B' ? 'W' : 'B';
  if (passes_in_a_row_ == 0) return MoveOutcome::kMoved;
  // A second pass in a row returns kBothPassed and moves the game to kScoring.
  if (passes_in_a_row_ == 1) return MoveOutcome::kPassed;
  phase_ = Phase::kScoring;
  return MoveOutcome::kBothPassed;
}

bool Game::RemoveDead(const std::string& point) {
  int x = 0, y = 0;
  if (!ParsePoint(point, board_.size(), &x, &y)) return false;
  // The owner is read before RemoveChain empties the point.
  Stone owner = board_.At(x, y);
  int removed = board_.RemoveChain(x, y);
  if (removed == 0) return false;
  // Dead stones count as prisoners of the other side, as in the count of
  // the real server.
  (owner == Stone::kBlack ? captures_white_ : captures_black_) += removed;
  // Any change to the dead stones voids earlier agreement, so both sides must say done again.
  done_black_ = done_white_ = false;
  return true;
}

bool Game::Done(char color) {
  (color == 'B' ? done_black_ : done_white_) = true;
  return done_black_ && done_white_;
}

Side Game::side(char color, int64_t now_ms) const {
  int64_t used = color == 'B' ? used_ms_black_ : used_ms_white_;
  if (phase_ == Phase::kPlaying && !paused_ && color == to_move_ && now_ms > turn_start_ms_)
    used += now_ms - turn_start_ms_;
  // Seconds are truncated: 61999 ms used of 2 minutes leaves 120 - 61 = 59. A negative result is
  // shown as 0.
  int left = minutes_ * 60 - static_cast<int>(used / 1000);
  return Side{name(color), color == 'B' ? captures_black_ : captures_white_, left < 0 ? 0 : left};
}

Game::Result Game::Count(double komi) const {
  // Territory and prisoners, plus komi for White: the count the real
  // server reports at the end of a game.
  int black = 0, white = 0;
  std::vector<PointOwner> owners;
  board_.CountTerritory(&black, &white, &owners);
  Result r;
  r.white_score = white + captures_white_ + komi;
  r.black_score = black + captures_black_;
  // On an equal score White is the loser.
  r.loser = r.white_score > r.black_score ? 'B' : 'W';
  // One board line per column, from the top row down.
  int n = board_.size();
  for (int x = 0; x < n; ++x) {
    std::string row;
    // owners is indexed y*n+x, so each string is one column x read from row n-1 down to row 0.
    for (int y = n - 1; y >= 0; --y) row += static_cast<char>(owners[y * n + x]);
    r.rows.push_back(row);
  }
  return r;
}

}  // namespace localserver
