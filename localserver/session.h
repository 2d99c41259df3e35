// One client connection of the local server: its socket, the lines it has
// sent, the replies waiting to go out, and who it is logged in as.
#ifndef LOCALSERVER_SESSION_H_
#define LOCALSERVER_SESSION_H_

#include <cstdint>
#include <string>

#include "localserver/lineframer.h"

namespace localserver {

class Session {
 public:
  enum class State { kName, kPassword, kOnline };

  // Commands are short; anything longer than this is garbage and dropped.
  static const size_t kMaxLine = 1024;
  // A client that stops reading is cut off rather than buffered for.
  static const size_t kMaxPendingOutput = 1 << 20;

  explicit Session(int fd) : fd_(fd), input_(kMaxLine) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int fd() const { return fd_; }

  // Reads what the socket has.  False when the connection is gone.
  bool Read();
  bool NextLine(std::string* line) { return input_.Next(line); }

  // Replies are collected and go out with Flush, so that everything one
  // command produces for this client leaves in one send, as the real
  // server's replies do.
  void Queue(const std::string& text) { output_ += text; }
  // False when the connection is broken or the client reads too slowly.
  bool Flush();
  bool HasOutput() const { return !output_.empty(); }

  State state = State::kName;
  std::string name;          // the account, once known
  bool registered = false;
  bool client = false;       // client mode: "1 N" prompts instead of "#> "
  int game = 0;              // game number, 0 when not playing
  bool pin = false;          // told of arrivals and departures ("set pin")
  bool shout = true;         // hears shouts ("set shout")
  int64_t last_input_ms = 0; // for the idle logout
  bool closing = false;      // close once the output has gone
  bool gone = false;         // disconnected; to be removed

 private:
  int fd_;
  LineFramer input_;
  std::string output_;
};

}  // namespace localserver

#endif  // LOCALSERVER_SESSION_H_
