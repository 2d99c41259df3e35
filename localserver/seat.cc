/*
 * Drives one client session through the server's text protocol, with a GTP engine choosing the
 * moves. OnText collects the received text and steps the login through kLogin, kPasswordOrWelcome
 * and kWelcome to kReady. After that, it splits whole lines and hands each to HandleReady,
 * HandleResync or HandlePlaying, depending on state_. Opponent moves are played into the engine
 * and board_, and the engine's genmove answer is sent back. Tick fires the single retry timer, and
 * OnDisconnected sends the seat back to login, marking a game in progress for resumption through
 * "load" and "moves". Fail, Finish and GameOver are the ways out, and kFinished stops all further
 * input.
 */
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
  // compare on a shorter text compares fewer characters and reports a difference, so a short line
  // is never taken as a match.
  return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The five lines that put the server into client mode, as the bridge
// sends them.
const char* const kSettings[] = {"toggle client TRUE", "toggle bell FALSE",
                                 "toggle automail FALSE", "set pin FALSE", "set gin FALSE"};

}  // namespace

// A seat set to leave after some moves with no resume mode is switched to kLoad. sent_ gets one
// flag per scripted send.
Seat::Seat(SeatOptions options, Engine* engine, std::function<void(const std::string&)> send,
           std::function<void(const std::string&)> say)
    : options_(std::move(options)), engine_(engine), send_(std::move(send)), say_(std::move(say)) {
  // Leaving on purpose means coming back: by our own load unless told.
  if (options_.leave_after_moves > 0 && options_.resume == SeatOptions::Resume::kNone)
    options_.resume = SeatOptions::Resume::kLoad;
  sent_.assign(options_.sends.size(), false);
}

void Seat::OnText(const std::string& text, int64_t now_ms) {
  // Text is dropped once the seat has finished, and while it is waiting for the connection to
  // close after deciding to leave.
  if (state_ == State::kFinished || leave_now_) return;
  now_ms_ = now_ms;
  buffer_ += text;
  // Until the login is through, the prompts end without a line feed, so
  // the markers are looked for in everything received so far.
  if (state_ == State::kLogin) {
    // "Login: " may arrive split across pieces, so the accumulated buffer is searched until it is
    // whole.
    if (!Contains(buffer_, "Login: ")) return;
    buffer_.clear();
    send_(options_.name + "\n");
    state_ = State::kPasswordOrWelcome;
    return;
  }
  if (state_ == State::kPasswordOrWelcome || state_ == State::kWelcome) {
    // Refusals are checked before the password step, so they are caught in both login states.
    if (Contains(buffer_, "Invalid password!") || Contains(buffer_, "Sorry, ")) {
      Fail("login refused: " + buffer_);
      return;
    }
    // Either the client-mode form "1 1" or the plain "Password:" prompt asks for the password.
    if (state_ == State::kPasswordOrWelcome &&
        (Contains(buffer_, "\n1 1\r\n") || Contains(buffer_, "Password:"))) {
      buffer_.clear();
      send_(options_.password + "\n");
      state_ = State::kWelcome;
      return;
    }
    // The welcome ends with the first prompt; what follows it in the same
    // piece (a match request sent the moment we arrived) is kept.
    size_t end = buffer_.find("#> "), length = 3;
    size_t client_end = buffer_.find("\n1 5\r\n");
    if (client_end != std::string::npos && (end == std::string::npos || client_end < end)) {
      end = client_end;
      length = 6;
    }
    if (end == std::string::npos) return;
    buffer_.erase(0, end + length);
    state_ = State::kReady;
    say_("logged in as " + options_.name);
    // The settings are sent after every login, reconnects included.
    for (const char* line : kSettings) send_(std::string(line) + "\n");
    // After a reconnect during a game, only a kLoad seat sends "load". Other seats wait for the
    // opponent's load to bring a game header.
    if (resuming_) {
      if (options_.resume == SeatOptions::Resume::kLoad) SendLoad();
    } else if (!options_.requests.empty()) {
      SendRequest();
    }
  }
  size_t end;
  // The loop stops in mid-buffer once the seat fails, finishes or decides to leave, so later lines
  // are not acted on.
  while (state_ != State::kFinished && !leave_now_ &&
         (end = buffer_.find('\n')) != std::string::npos) {
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    HandleLine(line, now_ms);
  }
  // Keep the partial last line only; nothing valid is this long.
  if (buffer_.size() > 4096) buffer_.clear();
}

// One timer serves both the resume retry and the match request retry; -1 means none is set. It
// fires only in kReady.
void Seat::Tick(int64_t now_ms) {
  now_ms_ = now_ms;
  if (state_ == State::kReady && retry_at_ms_ >= 0 && now_ms >= retry_at_ms_) {
    retry_at_ms_ = -1;
    if (resuming_) {
      SendLoad();
    } else {
      SendRequest();
    }
  }
}

void Seat::OnDisconnected(int64_t now_ms) {
  now_ms_ = now_ms;
  buffer_.clear();
  retry_at_ms_ = -1;
  if (state_ == State::kFinished) return;
  // With games set to 0, the seat plays until the server goes away. A close between games, after
  // at least one game, ends it as a success.
  if (options_.games == 0 && !in_game_ && games_played_ > 0) {
    // Games until the server goes away: it has, between games.
    Finish("the server went away after " + std::to_string(games_played_) + " games");
    return;
  }
  // A planned leave reconnects after away_ms. With no resume mode, any other close is a failure;
  // otherwise the seat reconnects at once.
  if (leave_now_) {
    leave_now_ = false;
    has_left_ = true;
    reconnect_at_ms_ = now_ms + options_.away_ms;
  } else if (options_.resume == SeatOptions::Resume::kNone) {
    Fail("the server closed the connection");
    return;
  } else {
    reconnect_at_ms_ = now_ms;
  }
  // Only a seat that was in a game resumes. Counting state is dropped because the game must be
  // reloaded.
  if (in_game_) resuming_ = true;
  counting_ = false;
  state_ = State::kLogin;
}

void Seat::SendRequest() {
  // request_ indexes options_.requests. Every caller reaches this only when requests is not empty.
  const SeatOptions::Request& r = options_.requests[request_];
  size_ = r.size;
  std::ostringstream line;
  // The line has the form "match OPPONENT COLOR SIZE MINUTES BYOYOMI". size_ keeps this board size
  // for SetUpEngine.
  line << "match " << r.opponent << " " << r.color << " " << r.size << " " << r.minutes << " "
       << r.byoyomi << "\n";
  send_(line.str());
}

void Seat::SendLoad() {
  // The stored game's name: the account names in lower case, White first.
  send_("load " + Lower(white_) + "-" + Lower(black_) + "\n");
}

void Seat::HandleLine(const std::string& line, int64_t now_ms) {
  // Tells are handled in every state. "24 *bob*: busy" becomes "tell from bob: busy".
  if (StartsWith(line, "24 *")) {
    // A user's tell, such as the reason a request of ours is declined.
    size_t end = line.find("*: ", 4);
    if (end != std::string::npos)
      say_("tell from " + line.substr(4, end - 4) + ": " + line.substr(end + 3));
    return;
  }
  switch (state_) {
    case State::kReady:
      HandleReady(line, now_ms);
      break;
    case State::kResync:
      HandleResync(line);
      break;
    case State::kPlaying:
      HandlePlaying(line);
      break;
    default:
      break;
  }
}

void Seat::HandleReady(const std::string& line, int64_t now_ms) {
  char white[64], black[64];
  // Each %63s fits its 64-byte buffer. The header is tested on every line in kReady.
  bool header =
      std::sscanf(line.c_str(), "15 Game %*d I: %63s (%*d %*d %*d) vs %63s", white, black) == 2;
  if (resuming_) {
    if (header) {
      // Loaded, by us or by the opponent: the header and the last move
      // only.  The whole game comes with "moves".
      say_("game resumed: " + line);
      state_ = State::kResync;
      resync_.clear();
      send_("moves\n");
      return;
    }
    // In load mode, a "5 " error other than a missing stored game schedules another load after one
    // second.
    if (options_.resume == SeatOptions::Resume::kLoad && StartsWith(line, "5 ")) {
      if (Contains(line, "There is no stored game")) {
        Fail("cannot resume: " + line);
        return;
      }
      retry_at_ms_ = now_ms + 1000;
    }
    return;
  }
  // The opponent is not logged in yet, so the same request is repeated after one second.
  if (StartsWith(line, "5 No user named") && !options_.requests.empty()) {
    retry_at_ms_ = now_ms + 1000;
    return;
  }
  if (Contains(line, "declines your request for a match")) {
    // A decline moves on to the next request; a decline of the last request fails the seat.
    if (request_ + 1 < options_.requests.size()) {
      ++request_;
      say_("the opponent declined; the next request follows: " + line);
      SendRequest();
      return;
    }
    Fail("the opponent declined: " + line);
    return;
  }
  // Only a seat with no requests of its own accepts offers. From "<match ann W 19 10 5>" it sends
  // the hint as written and takes size 19; a size outside 2 to 19, or none at all, fails the seat.
  if (StartsWith(line, "9 Use <match ") && options_.requests.empty()) {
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
    size_ = size;
    say_("accepting: " + hint);
    send_(hint + "\n");
    return;
  }
  // Outside resumption, any header starts the game, whether it came from our request or from our
  // acceptance.
  if (header) StartGame(white, black);
}

void Seat::HandleResync(const std::string& line) {
  int number = 0;
  char color = 0;
  char move[16];
  if (std::sscanf(line.c_str(), "15 %d(%c): %15s", &number, &color, move) == 3) {
    // resync_ is keyed by move number, so a repeated line overwrites its entry rather than adding
    // one.
    if (number >= 0) resync_[number] = move;
    return;
  }
  if (Contains(line, "Game clock paused")) {
    send_("unpause\n");
    return;
  }
  // Nothing below runs until a "1 6" or "1 7" line arrives.
  if (line != "1 6" && line != "1 7") return;
  // The list is whole once it runs from move 0 without a gap; the load's
  // own reply has only the last move, and a move the opponent makes
  // meanwhile only adds to the end.
  if (resync_.empty() || resync_.begin()->first != 0 ||
      resync_.rbegin()->first + 1 != static_cast<int>(resync_.size()))
    return;
  moves_.clear();
  for (const auto& m : resync_) moves_.push_back(m.second);
  resync_.clear();
  resuming_ = false;
  state_ = State::kPlaying;
  moves_made_ = 0;
  // Counts our own moves by parity. With 5 moves, Black has made 3 (indices 0, 2, 4) and White has
  // made 2.
  for (size_t i = my_color_ == 'B' ? 0 : 1; i < moves_.size(); i += 2) ++moves_made_;
  say_("resumes at move " + std::to_string(moves_.size()));
  // sent_move_number_ was the move count when our move was sent. If the server now has no more
  // moves than that, our move was never recorded.
  if (sent_move_number_ >= static_cast<int>(moves_.size())) {
    // Sent, but the game was adjourned before the server had it.
    say_("lost " + std::string(1, my_color_) + " " + sent_move_ + ": the server never had it");
  }
  sent_move_number_ = -1;
  if (!SetUpEngine()) return;
  // An odd move count means White is to play.
  char next = moves_.size() % 2 ? 'W' : 'B';
  if (next == my_color_) PlayOwnMove();
}

void Seat::HandlePlaying(const std::string& line) {
  int number = 0;
  char color = 0;
  char move[16];
  if (std::sscanf(line.c_str(), "15 %d(%c): %15s", &number, &color, move) == 3) {
    OnMove(number, color, move);
  } else if (Contains(line, "You can check your score with the score command")) {
    // Counting begins: sends scheduled for -1 fire now. A seat with marks still to make waits for
    // the opponent's done before its own.
    counting_ = true;
    said_done_ = false;
    SendAt(-1);
    if (marks_left_ > 0) {
      say_("counting: waits for the opponent's done");
    } else {
      say_("counting: done");
      SendDone();
    }
  } else if (counting_ && line == "9 1 7") {
    // The opponent's "done"; ours, if already sent, ends the game instead.
    if (!said_done_) OnOpponentDone();
  } else if (Contains(line, "was not finished removing stones")) {
    // The opponent marked a stone after our "done", which voided it.
    say_("counting: done again");
    SendDone();
  } else if (StartsWith(line, "9 Removing @ ")) {
    int x = 0, y = 0;
    // Mirrors the server's removal on board_, which OnOpponentDone reads to find a stone to mark.
    if (ParsePoint(line.substr(13), board_.size(), &x, &y)) board_.RemoveChain(x, y);
  } else if (StartsWith(line, "5 Mark a stone as dead")) {
    SendDone();
  } else if (Contains(line, "Game clock paused")) {
    send_("unpause\n");
  } else if (StartsWith(line, "5 Your move is not valid") || StartsWith(line, "5 It is not your move")) {
    Fail("the server refused our move: " + line);
  } else if (StartsWith(line, "9 Game has been adjourned")) {
    Adjourned();
  } else if (Contains(line, "has resigned the game.") || StartsWith(line, "9 {Game")) {
    GameOver(line);
  }
}

void Seat::Adjourned() {
  // With no resume mode, an adjournment counts as a finished game.
  if (options_.resume == SeatOptions::Resume::kNone) {
    GameOver("adjourned");
    return;
  }
  resuming_ = true;
  counting_ = false;
  state_ = State::kReady;
  if (options_.resume == SeatOptions::Resume::kLoad) {
    say_("game adjourned; loads it when the opponent is back");
    SendLoad();
  } else {
    say_("game adjourned; waits for the opponent's load");
  }
}

void Seat::StartGame(const std::string& white, const std::string& black) {
  white_ = white;
  black_ = black;
  // Colour comes from an exact, case-sensitive match of our name with Black's.
  my_color_ = black == options_.name ? 'B' : 'W';
  in_game_ = true;
  moves_.clear();
  marks_left_ = options_.marks_after_done;
  say_("game start: " + white + " (W) vs " + black + " (B), we play " + std::string(1, my_color_));
  state_ = State::kPlaying;
  if (!SetUpEngine()) return;
  // Sends scheduled for move 0 fire before the first move.
  SendAt(0);
  if (my_color_ == 'B') PlayOwnMove();
}

// Sets the board size from size_ and the komi with one decimal. It then replays moves_ into the
// engine with colours alternating from Black, so resumed games assume no handicap stones. Any
// refusal fails the seat and returns false, and callers stop there.
bool Seat::SetUpEngine() {
  std::string answer;
  char komi[32];
  std::snprintf(komi, sizeof(komi), "komi %.1f", options_.komi);
  if (!engine_->Command("boardsize " + std::to_string(size_), &answer) ||
      !engine_->Command("clear_board", &answer) || !engine_->Command(komi, &answer)) {
    Fail("the engine refused the board setup: " + answer);
    return false;
  }
  board_ = Board(size_);
  // A resumed game: the engine gets every move the server has.
  for (size_t i = 0; i < moves_.size(); ++i) {
    char color = i % 2 ? 'W' : 'B';
    int x = 0, y = 0, captured = 0;
    // A point that ParsePoint rejects, such as "Pass", leaves board_ unchanged, but the engine
    // still hears the move.
    if (ParsePoint(moves_[i], size_, &x, &y))
      board_.Play(color == 'B' ? Stone::kBlack : Stone::kWhite, x, y, &captured);
    std::string gtp_move = moves_[i] == "Pass" ? "pass" : moves_[i];
    if (!engine_->Command(std::string("play ") + color + " " + gtp_move, &answer)) {
      Fail("the engine refused " + moves_[i] + ": " + answer);
      return false;
    }
  }
  return true;
}

void Seat::OnMove(int number, char color, const std::string& move) {
  // Both players see every move line; each is acted on once.
  if (number < static_cast<int>(moves_.size())) return;
  if (number > static_cast<int>(moves_.size())) {
    Fail("move " + std::to_string(moves_.size()) + " never came, but " + std::to_string(number) +
         " did");
    return;
  }
  moves_.push_back(move);
  int x = 0, y = 0, captured = 0;
  if (ParsePoint(move, board_.size(), &x, &y))
    board_.Play(color == 'B' ? Stone::kBlack : Stone::kWhite, x, y, &captured);
  // Sends scheduled for N fire once N moves are on the board.
  SendAt(static_cast<int>(moves_.size()));
  // The leave test counts moves of both colours and runs before the engine hears the move.
  if (options_.leave_after_moves > 0 && !has_left_ &&
      static_cast<int>(moves_.size()) >= options_.leave_after_moves) {
    // The engine hears of this move when we are back, from "moves".
    say_("leaves the server after move " + std::to_string(number));
    leave_now_ = true;
    return;
  }
  // Our own moves come back from the server but are not replayed, because the engine already
  // placed them with genmove.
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

void Seat::OnOpponentDone() {
  if (marks_left_ > 0) {
    // The opponent's latest stone still on the board is the one to mark.
    Stone theirs = my_color_ == 'B' ? Stone::kWhite : Stone::kBlack;
    // Scans from the newest move back, and picks only the opponent's moves whose point still holds
    // their stone. If none is found, the remaining marks are dropped and done is sent.
    for (size_t i = moves_.size(); i-- > 0;) {
      int x = 0, y = 0;
      bool their_move = (i % 2 ? 'W' : 'B') != my_color_;
      if (their_move && ParsePoint(moves_[i], board_.size(), &x, &y) && board_.At(x, y) == theirs) {
        --marks_left_;
        say_("counting: marks " + PointName(x, y) + " dead after the opponent's done");
        send_(PointName(x, y) + "\n");
        // The last mark is followed at once by our done.
        if (marks_left_ == 0) SendDone();
        return;
      }
    }
    marks_left_ = 0;
  }
  say_("counting: done");
  SendDone();
}

void Seat::SendDone() {
  said_done_ = true;
  send_("done\n");
}

void Seat::SendAt(int moves) {
  for (size_t i = 0; i < options_.sends.size(); ++i) {
    // Each scripted send fires at most once per game; ResetGame clears the flags.
    if (sent_[i] || options_.sends[i].moves != moves) continue;
    sent_[i] = true;
    say_("sends: " + options_.sends[i].line);
    send_(options_.sends[i].line + "\n");
  }
}

void Seat::PlayOwnMove() {
  // resign_at is compared with all moves on the board, while max_moves counts only our own moves.
  if (options_.resign_at >= 0 && static_cast<int>(moves_.size()) >= options_.resign_at) {
    say_("resigns at move " + std::to_string(moves_.size()));
    send_("resign\n");
    return;
  }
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
  // Counted for every engine answer, including a resignation.
  ++moves_made_;
  std::string lower = Lower(answer);
  if (lower == "resign") {
    say_("resigns");
    send_("resign\n");
    return;
  }
  // A pass is sent in lower case, and any other answer is sent as the engine gave it.
  std::string move = lower == "pass" ? "pass" : answer;
  say_("plays " + std::string(1, my_color_) + " " + move);
  sent_move_ = move;
  // The move number is kept for HandleResync to detect a move lost to an adjournment.
  sent_move_number_ = static_cast<int>(moves_.size());
  send_(move + "\n");
}

void Seat::Fail(const std::string& why) {
  say_("giving up: " + why);
  succeeded_ = false;
  // Unlike Finish, this marks the seat as failed.
  state_ = State::kFinished;
}

void Seat::Finish(const std::string& why) {
  say_("finished: " + why);
  state_ = State::kFinished;
}

void Seat::GameOver(const std::string& why) {
  say_("game over: " + why);
  ++games_played_;
  ResetGame();
  // A games value of 0 means no limit.
  if (options_.games > 0 && games_played_ >= options_.games) {
    state_ = State::kFinished;
    return;
  }
  // The next game: the first request again after a pause, which gives
  // the opponent time to be ready for it, or the next request accepted.
  state_ = State::kReady;
  // Each new game starts again from the first request.
  request_ = 0;
  if (options_.requests.empty()) {
    say_("waits for the next request (game " + std::to_string(games_played_ + 1) + ")");
  } else {
    retry_at_ms_ = now_ms_ + options_.pause_ms;
    say_("requests game " + std::to_string(games_played_ + 1) + " in " +
         std::to_string(options_.pause_ms) + " ms");
  }
}

// Clears only the per-game state. games_played_, request_, the players' names and our colour stay
// as they are.
void Seat::ResetGame() {
  in_game_ = false;
  resuming_ = false;
  counting_ = false;
  said_done_ = false;
  moves_.clear();
  moves_made_ = 0;
  sent_move_.clear();
  sent_move_number_ = -1;
  resync_.clear();
  sent_.assign(options_.sends.size(), false);
  has_left_ = false;
}

}  // namespace localserver
