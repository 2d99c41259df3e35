// The one reader of the server's text: whole messages out of the pieces
// the connection delivers.
//
// TCP may cut the server's text at any byte and stall it there for
// seconds (a segment lost and sent again), and one receive may hold the
// end of one message and the start of the next, or several messages.  The
// reader keeps what has arrived and hands on only complete lines: a line
// is whole once its line end is in, however long that takes, and no timer
// ever cuts one.  A message ends at its prompt line ("1 5" idle, "1 6" in
// a game, "1 7" counting, and "9 1 7", which a player gets while the other
// one counts).  The start of a game is one exception: the acceptance, the
// creation and the game's header come with "1 5" prompts between them,
// and they make one message up to the prompt of the game in play.
//
// Complete lines that nothing follows (a server that sends no prompts)
// are held until the caller lets them go with release(), after a pause of
// the server.  While a line is still coming after them, they wait for it:
// the message is still coming too (a request's second line, the rest of
// an answer in the login).  In the login the server asks for
// input with a prompt that ends no line ("Login: ", "Password: ", "#> "):
// with inputprompts on, such a prompt ends its message too.  A message
// longer than one block (1,023 bytes) goes on in blocks, cut at line ends;
// only a line longer than a block is cut, by its length.
#ifndef SERVER_READER_H_
#define SERVER_READER_H_

#include <stddef.h>

// How a text handed on ended.
enum MessageEnd {
  kMessageWhole,     // at its prompt line (or a prompt for input)
  kMessageBlock,     // a block of a longer message: more of it follows
  kMessageReleased,  // complete lines let go without a prompt
};

class ServerReader {
 public:
  // The longest text handed on at once, as one receive could deliver it.
  static constexpr size_t kBlockSize = 1023;

  // Adds received bytes.  NUL bytes are dropped: the server's text never
  // holds one, and it would end the text for every reader after us.
  // Takes at most room() bytes and returns how many it took.
  size_t append(const char* data, size_t length);

  // Room for more bytes.  Once next() has handed on all it can, there is
  // always room for one more block.
  size_t room() const { return sizeof text_ - length_; }

  // Copies the next whole message, or the next block of a longer one,
  // into `message` (at least kBlockSize + 1 bytes), terminated, and
  // removes it; *how, when given, tells how it ended.  False when no
  // whole message is waiting.
  bool next(char* message, size_t size, MessageEnd* how = nullptr);

  // Whether complete lines are held that no prompt has ended yet, and
  // nothing after them: a pause of the server lets them go (release).
  bool holdinglines() const;
  // How many bytes are held, a line still coming included.
  size_t held() const { return length_; }

  // Lets the complete lines held go as they are, when nothing follows
  // them: next() hands them on.
  void release() { released_ = true; }
  // The stream has ended: the complete lines held go on, and a line that
  // the end cut is dropped, never taken for a whole one.
  void end();

  // Whether a prompt for input ends a message (in the login).
  void inputprompts(bool on) { inputprompts_ = on; }

  // Drops everything held: what the server sent before our next line
  // belongs to its answer to the line before.
  void discard() {
    length_ = 0;
    released_ = false;
  }

 private:
  // The length of the first whole message, 0 when none is complete;
  // *prompted tells whether a prompt that ended none came before.
  size_t messagelength(bool* prompted = nullptr) const;
  // The length of the complete lines held.
  size_t completelength() const;

  char text_[2 * (kBlockSize + 1)];
  size_t length_ = 0;
  bool released_ = false;
  bool inputprompts_ = false;
};

#endif  // SERVER_READER_H_
