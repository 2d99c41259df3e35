// Whole server messages out of the pieces the connection delivers.
//
// TCP may cut the server's text at any byte, and one receive may hold the
// end of one message and the start of the next, or several messages.  The
// server ends each message with a prompt line ("1 5" idle, "1 6" in a
// game, "1 7" counting, and "9 1 7", which a player gets while the other
// one counts), so the framer keeps what has arrived and hands on a
// message only once its prompt line is in.  The start of a game is one
// exception: the acceptance, the creation and the game's header are sent
// together with "1 5" prompts between them, and they make one message up
// to the prompt of the game in play.
//
// A text without a prompt line (a server that sends none, or a message
// that lost its end) is held until the caller lets it go with release(),
// after a pause of the server.  A message longer than one block (1,023
// bytes) goes on in blocks, cut at line ends where it can be.
#ifndef SERVER_MESSAGES_H_
#define SERVER_MESSAGES_H_

#include <stddef.h>

class MessageFramer {
 public:
  // The longest text handed on at once, as one receive could deliver it.
  static constexpr size_t kBlockSize = 1023;

  // Adds received bytes.  NUL bytes are dropped: the server's text never
  // holds one, and it would end the text for every reader after us.
  // Takes at most free() bytes and returns how many it took.
  size_t append(const char* data, size_t length);

  // Room for more bytes.  Once next() has handed on all it can, there is
  // always room for one more block.
  size_t free() const { return sizeof text_ - length_; }

  // Copies the next whole message, or the next block of a longer one,
  // into `message` (at least kBlockSize + 1 bytes), terminated, and
  // removes it.  False when no whole message is waiting.
  bool next(char* message, size_t size);

  // Whether the text of an unfinished message is held.
  bool holding() const { return length_ > 0; }

  // Lets the held text go as it is: next() hands it on.
  void release() { released_ = true; }

 private:
  // The length of the first whole message, 0 when none is complete.
  size_t messagelength() const;

  char text_[2 * (kBlockSize + 1)];
  size_t length_ = 0;
  bool released_ = false;
};

#endif  // SERVER_MESSAGES_H_
