// The TCP connection to the NNGS server: start of the socket library,
// connecting, sending lines, receiving pieces, and closing.
#ifndef SERVER_CONNECTION_H_
#define SERVER_CONNECTION_H_

#include <stddef.h>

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

// How long a text without its end is held for the rest of it: TCP may cut
// the server's text anywhere, and the rest of a cut comes right behind it.
// The server's own pauses, between its answers, are far longer.
const int kMessageHoldMs = 300;

// An answer of the server, gathered from as many pieces as it takes.
struct ServerReply {
  char text[kReceiveBufferSize];  // what came, terminated; of a longer answer, its end
  size_t length;
  char head[12];                  // its first 11 bytes, kept when the text is not
};

// Whether a reply is complete, by what it must end with; called after
// each piece, and may note what it saw in `context`.
typedef bool (*ReplyComplete)(const ServerReply& reply, void* context);

enum GatherResult {
  kGathered,           // complete, or the server paused for kMessageHoldMs
  kGatherSilent,       // nothing came within `waitms`
  kGatherInterrupted,  // a stop signal arrived
  kGatherClosed,       // the connection closed or failed; `reply` holds what came before
};

// Reads the server's answer into `reply`: the first piece is awaited at
// most `waitms`, and further pieces are taken while they follow within
// kMessageHoldMs, until `complete` holds.  Each piece counts up to its
// first NUL byte.
GatherResult gatherreply(Socket sock, ServerReply* reply, ReplyComplete complete,
                         void* context, int waitms);

// Starts the socket library; prints "WSAStartup error \n" through the
// error printer on failure.
bool startsockets();

// Fills the 16-byte IPv4 address record: family 2, the port's low 16 bits
// in network byte order, the host address as stored, zeros.
void makeserveraddress(uint32_t hostaddress, int32_t port, platform::SocketAddress4* address);

// Resolves the server's name.  When it does not resolve, prints "can't
// find <name>: " and the resolver's reason as one line on standard error,
// and a line on what to check.
bool findserver(const char* servername, uint32_t* hostaddress);

// How connectserver ended.
enum ConnectResult {
  kConnected = 0,
  kConnectNoSocket,      // "can't open socket" printed
  kConnectNameNotFound,  // "can't find <name>: <reason>" printed
  kConnectFailed,        // "fail to connect to server socket: <host> port <n>: <reason>" printed
  kConnectSilent,        // no greeting within the wait; a notice printed
  kConnectLost,          // the connection closed or failed before the login prompt; said so
  kConnectInterrupted,   // a stop signal arrived while waiting
};

// The system's probes of a silent connection: after a minute without a
// byte, then every 10 s; after 6 unanswered the connection counts as lost.
const int kKeepAliveIdleSeconds = 60;
const int kKeepAliveIntervalSeconds = 10;
const int kKeepAliveProbes = 6;

// Connects to `servername` at `port` and reads the greeting (up to its
// login prompt), printing nothing; on failure the reason is in `reason`
// and the socket library stays started, for a try again.  The connection
// has the keep-alive probes above.
ConnectResult openconnection(const char* servername, int32_t port, Socket* sock, char* reason,
                             size_t size, int waitms = kServerReplyWaitMs);

// Prints "Initializing SOCKET...", connects to `servername` at `port`,
// reads the greeting (up to its login prompt) and prints "OK\n".  On kConnected the
// socket is in *sock; on failure the message has been printed and the
// socket library released.
ConnectResult connectserver(const char* servername, int32_t port, Socket* sock,
                            int waitms = kServerReplyWaitMs);

// Sends the whole text (terminator not included).  A short send is
// completed with further sends, waiting for the socket to take more when
// it is non-blocking; gives up only when the connection fails.
void sendtext(Socket sock, const char* text);

// Sends the text and one line feed as one line.  A text too long for the
// 256-byte line buffer is not sent at all (it is never cut into two
// lines); a notice says so on standard error.
void sendline(Socket sock, const char* text);

// What receivetext gives besides a byte count.
const int kReceiveClosed = 0;    // the server has closed the connection
const int kReceiveNothing = -1;  // nothing is waiting (non-blocking socket)
const int kReceiveFailed = -2;   // the receive failed: the connection is broken

// One receive into `buffer` (kReceiveBufferSize bytes, cleared first):
// the byte count, or one of the three results above.
int receivetext(Socket sock, char* buffer);

void setnonblocking(Socket sock);

// Closes a connection that is lost, keeping the socket library for the
// next one.  Prints nothing.
void dropconnection(Socket sock);

// Shuts the connection down in both directions ("fail to shutdwon\n"
// through the error printer when that fails), closes the socket and
// releases the socket library.
void closeserver(Socket sock);

#endif  // SERVER_CONNECTION_H_
