// Splits a byte stream into lines, for the server's clients and for the
// engine seat.  Lines end in "\n"; a "\r" before it is dropped, and so are
// telnet commands (IAC sequences), which a telnet client sends back after
// the server's echo negotiation around the password.  A line longer than
// the cap is thrown away whole, so a client sending garbage cannot make the
// buffer grow without bound.
#ifndef LOCALSERVER_LINEFRAMER_H_
#define LOCALSERVER_LINEFRAMER_H_

#include <cstddef>
#include <deque>
#include <string>

namespace localserver {

class LineFramer {
 public:
  explicit LineFramer(size_t max_line) : max_line_(max_line) {}

  void Append(const char* data, size_t size);

  // Takes the next complete line, without its line end.  False if none.
  bool Next(std::string* line);

  // Lines thrown away for being too long, for the caller to tell about.
  int dropped() const { return dropped_; }

 private:
  size_t max_line_;
  std::string partial_;
  std::deque<std::string> lines_;
  bool discarding_ = false;
  int telnet_skip_ = 0;  // bytes of a telnet command still to drop
  int dropped_ = 0;
};

}  // namespace localserver

#endif  // LOCALSERVER_LINEFRAMER_H_
