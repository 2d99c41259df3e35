// The local NNGS-compatible server: accounts and guests, the client-mode
// settings, match offers, games with rule checks, counting, resignation,
// adjournment and resumption with "load", losses on time, the results of
// finished games ("results", "rresults"), other users' tells and shouts,
// for several clients at once on one thread with poll().
#ifndef LOCALSERVER_SERVER_H_
#define LOCALSERVER_SERVER_H_

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "localserver/game.h"
#include "localserver/messages.h"
#include "localserver/results.h"
#include "localserver/session.h"

namespace localserver {

struct Account {
  std::string name;
  std::string password;
  // The real server stores the client flag with the account: the first
  // login gets the "Password:"/"#>" form until a session turns client
  // mode on, and later logins get the "1 1"/"1 5" form.
  bool client = false;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 9696;
  std::vector<Account> accounts;
  std::string game_log;  // file for the move log; empty for none
  bool game_log_times = false;  // end each log line with the wall-clock time in microseconds
  double komi = 6.5;
  // A game loaded with a clock below this many seconds starts paused
  // until a player sends "unpause" (the real server pauses below 30); 0
  // never pauses.
  int pause_below_seconds = 0;
  // A logged-in user not in a game who sends nothing for this long is
  // logged out, as by "quit" (the real server waits 30 minutes); 0 never.
  int idle_logout_seconds = 0;
  // The fault of the public NNGS 1.1.22 source: "load" reads the Black
  // name with its dash, so no load succeeds ("No player named -alice is
  // logged in." to White, "You cannot load someone else's game." to
  // Black).
  bool stock_load_fault = false;
};

// The clock of a real run: milliseconds since the call, for the game
// clocks.
std::function<int64_t()> ElapsedMs();
// The wall clock of a real run, in seconds since the epoch, for the dates
// of the results.
std::function<int64_t()> UnixSeconds();

class Server {
 public:
  // `now_ms` gives the time for the game clocks, in milliseconds, and
  // `unix_seconds` the date of a finished game; tests pass clocks of
  // their own so that the clock values and dates are known.
  Server(ServerOptions options, std::function<int64_t()> now_ms,
         std::function<int64_t()> unix_seconds = UnixSeconds());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Start(std::string* error);
  int port() const { return port_; }

  // Waits up to `timeout_ms` for network events and handles them.
  void RunOnce(int timeout_ms);

 private:
  void Accept();
  void HandleLine(Session& s, const std::string& line);
  void HandleName(Session& s, const std::string& line);
  void HandlePassword(Session& s, const std::string& line);
  void HandleCommand(Session& s, const std::string& line);

  void CommandSet(Session& s, const std::vector<std::string>& words, bool toggle);
  void CommandMatch(Session& s, const std::vector<std::string>& words);
  void CommandDecline(Session& s, const std::vector<std::string>& words);
  void CommandMove(Session& s, Game& g, const std::string& move);
  void CommandDone(Session& s);
  void CommandResign(Session& s);
  void CommandQuit(Session& s);
  void CommandLoad(Session& s, const std::vector<std::string>& words);
  void CommandMoves(Session& s);
  void CommandStored(Session& s, const std::vector<std::string>& words);
  // "results [name]" (`own_file` false) and "rresults [name]" (true).
  void CommandResults(Session& s, const std::vector<std::string>& words, bool own_file);
  void CommandUnpause(Session& s);
  void CommandTell(Session& s, const std::string& line);
  void CommandShout(Session& s, const std::string& line);

  void StartGame(Session& requester, Session& acceptor, const Offer& offer);
  int FreeSlot();
  void FinishByCount(Session& actor, Game& g);
  // A game that ended with a winner: the log line and the results.
  void RecordResult(const Game& g, char winner, FinishedGame::How how, double margin);
  // Ends each game whose side to move has used up its time.
  void CheckClocks();
  void EndGame(Game& g);
  // Adjourns the game of `leaver` and stores it when it has enough moves;
  // the opponent is told, and so is the leaver when `tell_leaver`.
  void Adjourn(Session& leaver, bool tell_leaver);
  // A session that has logged in: the arrival notices.
  void Arrive(Session& s);
  // A logged-in session that goes (quit, drop, thrown out): its game
  // adjourned, its offers dropped, the departure notices.
  void Leave(Session& s, bool tell_leaver);
  void Disconnect(Session& s);
  void LogOutIdle();
  void FlushAll();

  std::string PromptFor(const Session& s) const;
  std::string PromptFor(const Session& s, PromptState state) const;
  Account* FindAccount(const std::string& name);
  Session* FindOnline(const std::string& name);
  // Case does not matter here: "load" names the players in lower case.
  Session* FindOnlineLogin(const std::string& login);
  // A name the real server finds for "results": someone logged in, or a
  // registered account; `login` in lower case.
  bool KnownPlayer(const std::string& login);
  bool Registered(const std::string& login);
  Game* GameOf(const Session& s);
  Session* Opponent(const Session& s, const Game& g);
  void DropOffersOf(const std::string& name);
  void Log(const std::string& line);

  ServerOptions options_;
  std::function<int64_t()> now_ms_;
  std::function<int64_t()> unix_seconds_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::vector<Offer> offers_;
  std::vector<std::unique_ptr<Game>> games_;  // slot i holds game i + 1
  std::vector<StoredGame> stored_;            // adjourned games, to be loaded
  ResultBook results_;                        // finished games
  std::ofstream log_;
};

}  // namespace localserver

#endif  // LOCALSERVER_SERVER_H_
