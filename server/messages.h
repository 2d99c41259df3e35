// Telling apart the server's messages inside one received piece.
//
// The server ends each message with a prompt line ("1 5" idle, "1 6" in a
// game, "1 7" counting) and sends each as one write, but two of them can
// still arrive in one receive: our match request's acknowledgement and the
// opponent's instant acceptance, or the echo of our move and the
// opponent's instant answer.  The message interpreter reads only the
// message a piece begins with, so the relay loop hands it one message at
// a time.
#ifndef SERVER_MESSAGES_H_
#define SERVER_MESSAGES_H_

#include <stddef.h>

// The length of the first message of `piece`: up to and including its
// first prompt line, or the whole piece when it has none.  Two messages
// span prompt lines and are kept whole: the start of a game ("9 Match
// [..." up to its "1 6", with a first move that follows it), and a game
// line followed by a bare move line.
size_t firstmessagelength(const char* piece);

#endif  // SERVER_MESSAGES_H_
