#include "localserver/game.h"

#include <cctype>

namespace localserver {

namespace {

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
  } else {
    int x = 0, y = 0, captured = 0;
    if (!ParsePoint(text, board_.size(), &x, &y)) return MoveOutcome::kIllegal;
    if (board_.Play(stone, x, y, &captured) != PlayResult::kOk) return MoveOutcome::kIllegal;
    (color == 'B' ? captures_black_ : captures_white_) += captured;
    passes_in_a_row_ = 0;
  }
  int64_t spent = now_ms > turn_start_ms_ ? now_ms - turn_start_ms_ : 0;
  (color == 'B' ? used_ms_black_ : used_ms_white_) += spent;
  turn_start_ms_ = now_ms;
  ++move_count_;
  to_move_ = color == 'B' ? 'W' : 'B';
  if (passes_in_a_row_ == 0) return MoveOutcome::kMoved;
  if (passes_in_a_row_ == 1) return MoveOutcome::kPassed;
  phase_ = Phase::kScoring;
  return MoveOutcome::kBothPassed;
}

bool Game::RemoveDead(const std::string& point) {
  int x = 0, y = 0;
  if (!ParsePoint(point, board_.size(), &x, &y)) return false;
  Stone owner = board_.At(x, y);
  int removed = board_.RemoveChain(x, y);
  if (removed == 0) return false;
  // Dead stones count as prisoners of the other side, as in the count of
  // the real server.
  (owner == Stone::kBlack ? captures_white_ : captures_black_) += removed;
  done_black_ = done_white_ = false;
  return true;
}

bool Game::Done(char color) {
  (color == 'B' ? done_black_ : done_white_) = true;
  return done_black_ && done_white_;
}

Side Game::side(char color) const {
  int64_t used = color == 'B' ? used_ms_black_ : used_ms_white_;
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
  r.loser = r.white_score > r.black_score ? 'B' : 'W';
  // One board line per column, from the top row down.
  int n = board_.size();
  for (int x = 0; x < n; ++x) {
    std::string row;
    for (int y = n - 1; y >= 0; --y) row += static_cast<char>(owners[y * n + x]);
    r.rows.push_back(row);
  }
  return r;
}

}  // namespace localserver
