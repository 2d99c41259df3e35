// The local NNGS-compatible server: accounts and guests, the client-mode
// settings, match offers, games with rule checks, counting, resignation
// and adjournment, for several clients at once on one thread with poll().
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
};

class Server {
 public:
  // `now_ms` gives the time for the game clocks, in milliseconds; tests
  // pass a clock of their own so that the clock values are known.
  Server(ServerOptions options, std::function<int64_t()> now_ms);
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

  void StartGame(Session& requester, Session& acceptor, const Offer& offer);
  void FinishByCount(Session& actor, Game& g);
  void EndGame(Game& g);
  void Adjourn(Session& leaver);
  void Disconnect(Session& s);
  void FlushAll();

  std::string PromptFor(const Session& s) const;
  std::string PromptFor(const Session& s, PromptState state) const;
  Account* FindAccount(const std::string& name);
  Session* FindOnline(const std::string& name);
  Game* GameOf(const Session& s);
  Session* Opponent(const Session& s, const Game& g);
  void DropOffersOf(const std::string& name);
  void Log(const std::string& line);

  ServerOptions options_;
  std::function<int64_t()> now_ms_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::vector<Offer> offers_;
  std::vector<std::unique_ptr<Game>> games_;  // slot i holds game i + 1
  std::ofstream log_;
};

}  // namespace localserver

#endif  // LOCALSERVER_SERVER_H_
