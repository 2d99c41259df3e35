// The TCP connection to the NNGS server: start of the socket library,
// connecting, sending lines, receiving pieces, and closing.
#ifndef SERVER_CONNECTION_H_
#define SERVER_CONNECTION_H_

#include "platform/sockets.h"

using platform::Socket;

// Size of every receive buffer: a piece is at most 1,023 bytes and always
// terminated.
const int kReceiveBufferSize = 1024;

// Size of every line buffer: a line to the server holds at most 254
// characters of text, its line feed and the terminating zero.
const int kLineBufferSize = 256;
const int kLineTextMax = kLineBufferSize - 2;

// How long the log-in phase waits for any one answer of the server.
const int kServerReplyWaitMs = 60 * 1000;

// Waits until the server has sent something (or closed or broken the
// connection), at most `waitms` milliseconds.  A stop signal ends the
// wait at once with kWaitInterrupted.  Prints nothing.
platform::WaitResult awaitserver(Socket sock, int waitms);

// Prints the one-line notice that the server did not answer within
// `waitms` milliseconds.
void reportsilentserver(int waitms);

// Starts the socket library; prints "WSAStartup error \n" through the
// error printer on failure.
bool startsockets();

// Fills the 16-byte IPv4 address record: family 2, the port's low 16 bits
// in network byte order, the host address as stored, zeros.
void makeserveraddress(uint32_t hostaddress, int32_t port, platform::SocketAddress4* address);

// Prints "Initializing SOCKET...", connects to `servername` at `port`,
// reads the greeting (one piece) and prints "OK\n".  Returns 0 with the
// socket in *sock, or a failure code with its message printed:
//   -2 (kExitNoSocket), -3 (kExitNameNotFound), -4 (kExitConnectFailed),
//   -7 (kExitServerSilent): no greeting within `waitms`,
//   kConnectInterrupted: a signal arrived while waiting.
const int kConnectInterrupted = 1;
int connectserver(const char* servername, int32_t port, Socket* sock,
                  int waitms = kServerReplyWaitMs);

// Sends the whole text (terminator not included).  A short send is
// completed with further sends, waiting for the socket to take more when
// it is non-blocking; gives up only when the connection fails.
void sendtext(Socket sock, const char* text);

// Sends the text and one line feed as one line.  A text too long for the
// 256-byte line buffer is not sent at all (it is never cut into two
// lines); a notice says so on standard error.
void sendline(Socket sock, const char* text);

// One receive into `buffer` (kReceiveBufferSize bytes, cleared first):
// the byte count, 0 when the server has closed the connection, -1 when
// nothing is waiting (non-blocking) or the receive failed.
int receivetext(Socket sock, char* buffer);

// After receivetext gave -1: true when the receive failed (the connection
// is broken), false when there was merely nothing waiting.
bool receivefailed();

void setnonblocking(Socket sock);

// Shuts the connection down in both directions ("fail to shutdwon\n"
// through the error printer when that fails), closes the socket and
// releases the socket library.
void closeserver(Socket sock);

#endif  // SERVER_CONNECTION_H_
