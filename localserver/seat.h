// The engine seat's side of the conversation with the server: it logs in,
// turns on client mode, requests a match or accepts one with the request's
// own hint command, and then lets an engine play: the engine's moves go to
// the server, the opponent's moves go to the engine, and at the counting
// stage it marks nothing dead and answers "done".
#ifndef LOCALSERVER_SEAT_H_
#define LOCALSERVER_SEAT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "localserver/gtpengine.h"

namespace localserver {

struct SeatOptions {
  std::string name;
  std::string password;  // empty for a guest
  // Match request to send; an empty opponent means: wait for a request.
  std::string opponent;
  char color = 'B';
  int size = 19;
  int minutes = 40;
  int byoyomi = 0;
  // Resign instead of the engine's next move after this many moves of
  // ours; 0 plays the game out.  Tests use it to keep games short.
  int max_moves = 0;
  double komi = 6.5;
};

class Seat {
 public:
  // `send` takes each line for the server, with its line feed; `say`
  // takes each line of the seat's own log.
  Seat(SeatOptions options, Engine* engine, std::function<void(const std::string&)> send,
       std::function<void(const std::string&)> say);

  // Text the server sent, in pieces of any size.
  void OnText(const std::string& text, int64_t now_ms);
  // Time passing: a request to a user not yet logged in is sent again
  // once a second.
  void Tick(int64_t now_ms);

  bool finished() const { return state_ == State::kFinished; }
  // False when the seat gave up: bad login, refused request, an engine
  // failure or a move the server refused.
  bool succeeded() const { return succeeded_; }

 private:
  enum class State { kLogin, kPasswordOrWelcome, kWelcome, kReady, kPlaying, kFinished };

  void HandleLine(const std::string& line, int64_t now_ms);
  void StartGame(const std::string& white, const std::string& black);
  void OnMove(int number, char color, const std::string& move);
  void PlayOwnMove();
  void SendRequest();
  void Fail(const std::string& why);
  void Finish(const std::string& why);

  SeatOptions options_;
  Engine* engine_;
  std::function<void(const std::string&)> send_;
  std::function<void(const std::string&)> say_;
  State state_ = State::kLogin;
  bool succeeded_ = true;
  std::string buffer_;
  int64_t retry_at_ms_ = -1;
  char my_color_ = 0;
  int next_move_ = 0;   // number of the next move line we act on
  int moves_made_ = 0;  // moves the engine has played
};

}  // namespace localserver

#endif  // LOCALSERVER_SEAT_H_
