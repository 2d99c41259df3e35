// A scriptable stand-in for the NNGS server, for tests of the bridge.
//
// It listens on 127.0.0.1 on a free port, accepts ONE client and then
// runs its script on a thread of its own, step by step: pieces to send,
// bytes the client must send, silences, pauses and the way the connection
// ends.  Everything the client sends is recorded, also after the script
// has run out.  Steps may be added before or after the client connects;
// the server idles (reading) while it has none.
//
//   ScriptedServer server;
//   server.scriptsession("alice", "alicepw");   // greeting, login, settings
//   server.sendafter("match bob B 19 40 0\n", "9 Requesting match ...");
//   ... run the bridge against server.port() ...
//   EXPECT_TRUE(server.waitdone(10000));
//   EXPECT_THAT(server.failures(), testing::IsEmpty());
//
// Every wait is bounded: an expect gives up after its time-out, and a
// failed step ends the script and closes the connection's sending side,
// so that a client blocked on a read sees the end of the stream instead
// of hanging.
#ifndef TESTS_HARNESS_SCRIPTED_SERVER_H_
#define TESTS_HARNESS_SCRIPTED_SERVER_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/nngs_texts.h"

class ScriptedServer {
 public:
  // Default time-out of expect steps.
  static const int kExpectTimeoutMs = 10000;

  // Starts listening at once; the script thread starts with the first
  // client.  Listening failures show in failures().
  ScriptedServer();
  // Stops the script, closes everything and joins the thread.
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }

  // ---- Steps, run in the order added.  Each returns *this for chaining.
  // Sends the piece with one send() call (NUL and 0xFF bytes are fine).
  ScriptedServer& send(const std::string& piece);
  // Waits until the client's next bytes equal `bytes` and consumes them.
  // A mismatch, the client's end of stream or the time-out is a failure.
  ScriptedServer& expect(const std::string& bytes, int timeout_ms = kExpectTimeoutMs);
  // The client must send nothing for `ms` milliseconds (bytes not yet
  // consumed by an expect count as sent).
  ScriptedServer& expectquiet(int ms);
  // expect(bytes) followed by send(piece).
  ScriptedServer& sendafter(const std::string& bytes, const std::string& piece);
  // Waits `ms` milliseconds (still recording what the client sends).
  ScriptedServer& pause(int ms);
  // Orderly close: a FIN to the client, whose reads then give 0.  What the
  // client sends afterwards is still recorded.
  ScriptedServer& close();
  // Abortive close (SO_LINGER 0): the client's connection is reset.
  ScriptedServer& reset();
  // Waits for the client's next connection (the current one, closed first
  // when still open) and goes on with it: the steps after this one are
  // the new connection's.  What the client sent is still all in
  // received().  No connection within the time-out is a failure.
  ScriptedServer& acceptnext(int timeout_ms = kExpectTimeoutMs);
  // Ends the script with the connection open: the server stays silent
  // (but keeps recording) until destroyed.  Later steps are not run.
  ScriptedServer& silent();

  // ---- A whole exchange with real server text.
  // The greeting, ending in "Login: ".
  ScriptedServer& scriptgreeting();
  // The account and password of a registered player.  With
  // `clientflagstored` the server answers as it does once the account has
  // been in client mode ("1 1" / "1 5"), otherwise as on a first login
  // ("Password:" / "#>").
  ScriptedServer& scriptlogin(const std::string& account, const std::string& password,
                              bool clientflagstored = false);
  // A guest: no password prompt.
  ScriptedServer& scriptguestlogin(const std::string& account);
  // A wrong password: "Invalid password!" and the login prompt again.
  ScriptedServer& scriptwrongpassword(const std::string& account, const std::string& password);
  // The five setting lines, each answered as the real server does.
  ScriptedServer& scriptsettings();
  // scriptgreeting + scriptlogin + scriptsettings.
  ScriptedServer& scriptsession(const std::string& account, const std::string& password);

  // ---- Observation; all thread-safe.
  // Every byte the client has sent so far.
  std::string received() const;
  // Waits until every step added so far has run (or the script ended by
  // a failure or silent()).  False on time-out.
  bool waitdone(int timeout_ms);
  // Waits until received() contains `bytes`.  False on time-out.
  bool waitreceived(const std::string& bytes, int timeout_ms);
  // Waits until the client has closed its end (or reset it).
  bool waitclientclosed(int timeout_ms);
  // Whether a client has connected.
  bool accepted() const;
  // What went wrong, one message per failure; empty when all went well.
  std::vector<std::string> failures() const;

  // Shows bytes readably: printable ASCII as is, others as \r, \n, \xff.
  static std::string escape(const std::string& bytes);

 private:
  enum StepKind { kSend, kExpect, kExpectQuiet, kPause, kClose, kReset, kSilent, kAccept };
  struct Step {
    StepKind kind;
    std::string bytes;
    int ms;
  };

  ScriptedServer& addstep(StepKind kind, const std::string& bytes, int ms);
  void run();
  // Waits for a connection, at most `timeout_ms` (-1: no limit).
  bool acceptclient(int timeout_ms = -1);
  bool runstep(const Step& step);
  // Waits up to `timeout_ms` (-1: until woken) for the client's bytes or a
  // wake-up, and records whatever the client sent.
  void pump(int timeout_ms);
  void fail(const std::string& message);
  void wake();

  int port_ = 0;
  int listenfd_ = -1;
  int clientfd_ = -1;  // -1 once reset
  int wakepipe_[2] = {-1, -1};
  bool writeclosed_ = false;  // thread only
  std::string pending_;       // thread only: received, not yet consumed by expect

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Step> steps_;
  bool busy_ = false;       // a step is running
  bool ended_ = false;      // the script has ended (failure or silent)
  bool stopping_ = false;   // the destructor runs
  bool accepted_ = false;
  bool clientclosed_ = false;
  std::string received_;
  std::vector<std::string> failures_;

  std::thread thread_;
};

// A socket bound to 127.0.0.1 on a free port (not yet listening), and the
// port; -1 on failure.
int bindloopback(int* port);

// A port on 127.0.0.1 on which nothing listens: the socket is bound but
// not listening, so connections to it are refused, and no other program
// can take the port while this object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

#endif  // TESTS_HARNESS_SCRIPTED_SERVER_H_
