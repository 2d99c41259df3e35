// The engine seat's side of the conversation with the server: it logs in,
// turns on client mode, requests a match or accepts one with the request's
// own hint command, and then lets an engine play: the engine's moves go to
// the server, the opponent's moves go to the engine, and at the counting
// stage it says "done" (after marking stones dead, if told to).
//
// A game that is adjourned (our connection dropped, the opponent's
// dropped, or we left on purpose) can be resumed: the seat logs in again
// on a new connection and sends "load" itself or waits for the other
// side's, then asks for "moves" and sets the engine's board up from the
// server's list before it plays on.
#ifndef LOCALSERVER_SEAT_H_
#define LOCALSERVER_SEAT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "localserver/board.h"
#include "localserver/gtpengine.h"

namespace localserver {

struct SeatOptions {
  std::string name;
  std::string password;  // empty for a guest
  // Match requests to send, tried in order: the first, and on a decline
  // the next.  None means: wait for a request and accept it.
  struct Request {
    std::string opponent;
    char color = 'B';  // our own colour
    int size = 19;
    int minutes = 40;
    int byoyomi = 0;
  };
  std::vector<Request> requests;
  // Games to play, one after another: after a game's result the seat
  // sends its first request again `pause_ms` later, or waits for the next
  // request.  0 plays on until the server goes away.
  int games = 1;
  int64_t pause_ms = 2000;
  // Resign instead of the engine's next move after this many moves of
  // ours; 0 plays the game out.  Tests use it to keep games short.
  int max_moves = 0;
  // Resign on our first turn once the game has this many moves (the move
  // we would play is number `resign_at` or later); -1 never.  Tests use
  // it to end a game at a moment of their choosing, e.g. while the
  // opponent's connection is down.
  int resign_at = -1;
  double komi = 6.5;

  // How an adjourned game is resumed: not at all (the seat's game is
  // over), by our own "load", or by waiting for the opponent's.
  enum class Resume { kNone, kLoad, kWait };
  Resume resume = Resume::kNone;
  // Leave the server (close the connection) once the game has this many
  // moves, and connect again `away_ms` later; 0 never leaves.  Once in
  // each game.
  int leave_after_moves = 0;
  int64_t away_ms = 5000;
  // In the counting stage, answer the opponent's "done" this many times
  // with a stone of the opponent's marked dead, instead of our own "done"
  // at once; the opponent must then say "done" again.
  int marks_after_done = 0;

  // Lines sent to the server as they are at a moment of each game: once
  // it has `moves` moves (0: at its start), or at the counting stage
  // (`moves` < 0).  For tells and shouts in tests.
  struct Send {
    int moves;
    std::string line;
  };
  std::vector<Send> sends;
};

class Seat {
 public:
  // `send` takes each line for the server, with its line feed; `say`
  // takes each line of the seat's own log.
  Seat(SeatOptions options, Engine* engine, std::function<void(const std::string&)> send,
       std::function<void(const std::string&)> say);

  // Text the server sent, in pieces of any size.
  void OnText(const std::string& text, int64_t now_ms);
  // Time passing: a request to a user not yet logged in, or a "load" the
  // server refused, is sent again once a second.
  void Tick(int64_t now_ms);
  // The connection is gone (the server closed it, or we closed it to
  // leave).  The seat either gives up or logs in again on the next
  // connection, from `reconnect_at_ms()` on.
  void OnDisconnected(int64_t now_ms);

  // The seat wants its connection closed now, to leave on purpose.
  bool wants_to_leave() const { return leave_now_; }
  int64_t reconnect_at_ms() const { return reconnect_at_ms_; }

  // Every game played (or the server gone with --games 0), or given up.
  bool finished() const { return state_ == State::kFinished; }
  int games_played() const { return games_played_; }
  // False when the seat gave up: bad login, refused request, an engine
  // failure, a move the server refused, or a game it could not resume.
  bool succeeded() const { return succeeded_; }

 private:
  enum class State { kLogin, kPasswordOrWelcome, kWelcome, kReady, kResync, kPlaying, kFinished };

  void HandleLine(const std::string& line, int64_t now_ms);
  void HandleReady(const std::string& line, int64_t now_ms);
  void HandleResync(const std::string& line);
  void HandlePlaying(const std::string& line);
  void StartGame(const std::string& white, const std::string& black);
  bool SetUpEngine();
  void OnMove(int number, char color, const std::string& move);
  void PlayOwnMove();
  void OnOpponentDone();
  void SendDone();
  void SendAt(int moves);
  void Adjourned();
  void SendRequest();
  void SendLoad();
  void Fail(const std::string& why);
  void Finish(const std::string& why);
  void GameOver(const std::string& why);
  void ResetGame();

  SeatOptions options_;
  Engine* engine_;
  std::function<void(const std::string&)> send_;
  std::function<void(const std::string&)> say_;
  State state_ = State::kLogin;
  bool succeeded_ = true;
  std::string buffer_;
  int64_t now_ms_ = 0;  // the latest time we were given
  int64_t retry_at_ms_ = -1;
  size_t request_ = 0;  // the request of options_.requests being tried
  int games_played_ = 0;

  // The game, kept over an adjournment so that it can be resumed.
  bool in_game_ = false;
  bool resuming_ = false;  // adjourned: waiting for the load
  std::string white_, black_;
  char my_color_ = 0;
  int size_ = 19;  // the board's, from our request or the one we accepted
  std::vector<std::string> moves_;  // the game's moves as the server listed them
  Board board_{19};                 // the stones, for the marks at the counting stage
  bool counting_ = false;
  bool said_done_ = false;  // our "done" stands, as far as we were told
  int marks_left_ = 0;
  int moves_made_ = 0;  // moves the engine has played
  // Our latest move sent and the number it was to have; it is lost when
  // a resumed game's list ends before it.
  std::string sent_move_;
  int sent_move_number_ = -1;
  std::map<int, std::string> resync_;  // "moves" lines while resuming
  std::vector<bool> sent_;             // which of options_.sends have gone

  bool leave_now_ = false;
  bool has_left_ = false;
  int64_t reconnect_at_ms_ = 0;
};

}  // namespace localserver

#endif  // LOCALSERVER_SEAT_H_
