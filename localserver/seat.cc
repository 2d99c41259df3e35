#include "localserver/seat.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace localserver {

namespace {

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

// The five lines that put the server into client mode, as the bridge
// sends them.
const char* const kSettings[] = {"toggle client TRUE", "toggle bell FALSE",
                                 "toggle automail FALSE", "set pin FALSE", "set gin FALSE"};

}  // namespace

Seat::Seat(SeatOptions options, Engine* engine, std::function<void(const std::string&)> send,
           std::function<void(const std::string&)> say)
    : options_(std::move(options)), engine_(engine), send_(std::move(send)), say_(std::move(say)) {}

void Seat::OnText(const std::string& text, int64_t now_ms) {
  if (state_ == State::kFinished) return;
  buffer_ += text;
  // Until the login is through, the prompts end without a line feed, so
  // the markers are looked for in everything received so far.
  if (state_ == State::kLogin) {
    if (!Contains(buffer_, "Login: ")) return;
    buffer_.clear();
    send_(options_.name + "\n");
    state_ = State::kPasswordOrWelcome;
    return;
  }
  if (state_ == State::kPasswordOrWelcome || state_ == State::kWelcome) {
    if (Contains(buffer_, "Invalid password!") || Contains(buffer_, "Sorry, ")) {
      Fail("login refused: " + buffer_);
      return;
    }
    if (state_ == State::kPasswordOrWelcome &&
        (Contains(buffer_, "\n1 1\r\n") || Contains(buffer_, "Password:"))) {
      buffer_.clear();
      send_(options_.password + "\n");
      state_ = State::kWelcome;
      return;
    }
    if (!Contains(buffer_, "#>") && !Contains(buffer_, "\n1 5")) return;
    buffer_.clear();
    state_ = State::kReady;
    say_("logged in as " + options_.name);
    for (const char* line : kSettings) send_(std::string(line) + "\n");
    if (!options_.opponent.empty()) SendRequest();
    return;
  }
  size_t end;
  while (state_ != State::kFinished && (end = buffer_.find('\n')) != std::string::npos) {
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    HandleLine(line, now_ms);
  }
  // Keep the partial last line only; nothing valid is this long.
  if (buffer_.size() > 4096) buffer_.clear();
}

void Seat::Tick(int64_t now_ms) {
  if (state_ == State::kReady && retry_at_ms_ >= 0 && now_ms >= retry_at_ms_) {
    retry_at_ms_ = -1;
    SendRequest();
  }
}

void Seat::SendRequest() {
  std::ostringstream line;
  line << "match " << options_.opponent << " " << options_.color << " " << options_.size << " "
       << options_.minutes << " " << options_.byoyomi << "\n";
  send_(line.str());
}

void Seat::HandleLine(const std::string& line, int64_t now_ms) {
  if (state_ == State::kReady) {
    if (StartsWith(line, "5 No user named") && !options_.opponent.empty()) {
      retry_at_ms_ = now_ms + 1000;
      return;
    }
    if (Contains(line, "declines your request for a match")) {
      Fail("the opponent declined: " + line);
      return;
    }
    if (StartsWith(line, "9 Use <match ") && options_.opponent.empty()) {
      // Accept with the request's own hint command.
      size_t open = line.find('<'), close = line.find('>');
      std::string hint = line.substr(open + 1, close - open - 1);
      std::istringstream words(hint);
      std::string match, name, color;
      int size = 0;
      words >> match >> name >> color >> size;
      if (size < 2 || size > 19) {
        Fail("unusable request: " + line);
        return;
      }
      options_.size = size;
      say_("accepting: " + hint);
      send_(hint + "\n");
      return;
    }
    char white[64], black[64];
    if (std::sscanf(line.c_str(), "15 Game %*d I: %63s (%*d %*d %*d) vs %63s", white, black) == 2) {
      StartGame(white, black);
    }
    return;
  }
  if (state_ != State::kPlaying) return;
  int number = 0;
  char color = 0;
  char move[16];
  if (std::sscanf(line.c_str(), "15 %d(%c): %15s", &number, &color, move) == 3) {
    OnMove(number, color, move);
  } else if (Contains(line, "You can check your score with the score command")) {
    // Nothing is marked dead: the count takes the board as it stands.
    say_("counting: done");
    send_("done\n");
  } else if (StartsWith(line, "5 Your move is not valid") || StartsWith(line, "5 It is not your move")) {
    Fail("the server refused our move: " + line);
  } else if (Contains(line, "has resigned the game.") || StartsWith(line, "9 {Game") ||
             Contains(line, "has adjourned")) {
    Finish(line);
  }
}

void Seat::StartGame(const std::string& white, const std::string& black) {
  my_color_ = black == options_.name ? 'B' : 'W';
  say_("game start: " + white + " (W) vs " + black + " (B), we play " + std::string(1, my_color_));
  state_ = State::kPlaying;
  std::string answer;
  char komi[32];
  std::snprintf(komi, sizeof(komi), "komi %.1f", options_.komi);
  if (!engine_->Command("boardsize " + std::to_string(options_.size), &answer) ||
      !engine_->Command("clear_board", &answer) || !engine_->Command(komi, &answer)) {
    Fail("the engine refused the board setup: " + answer);
    return;
  }
  if (my_color_ == 'B') PlayOwnMove();
}

void Seat::OnMove(int number, char color, const std::string& move) {
  // Both players see every move line; each is acted on once.
  if (number < next_move_) return;
  next_move_ = number + 1;
  if (color == my_color_) return;
  say_("receives " + std::string(1, color) + " " + move);
  std::string answer;
  std::string gtp_move = move == "Pass" ? "pass" : move;
  if (!engine_->Command(std::string("play ") + color + " " + gtp_move, &answer)) {
    Fail("the engine refused " + move + ": " + answer);
    return;
  }
  PlayOwnMove();
}

void Seat::PlayOwnMove() {
  if (options_.max_moves > 0 && moves_made_ >= options_.max_moves) {
    say_("resigns after " + std::to_string(moves_made_) + " moves");
    send_("resign\n");
    return;
  }
  std::string answer;
  if (!engine_->Command(std::string("genmove ") + my_color_, &answer)) {
    Fail("the engine did not give a move: " + answer);
    return;
  }
  ++moves_made_;
  std::string lower;
  for (char c : answer) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "resign") {
    say_("resigns");
    send_("resign\n");
    return;
  }
  std::string move = lower == "pass" ? "pass" : answer;
  say_("plays " + std::string(1, my_color_) + " " + move);
  send_(move + "\n");
}

void Seat::Fail(const std::string& why) {
  say_("giving up: " + why);
  succeeded_ = false;
  state_ = State::kFinished;
}

void Seat::Finish(const std::string& why) {
  say_("game over: " + why);
  state_ = State::kFinished;
}

}  // namespace localserver
